"""Semaphore files: FD exit semaphores end the program at the next scan;
configured semaphores schedule an exit after their waiting time."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import fake_epoch  # noqa: E402
from harness.files import Event, touch  # noqa: E402
from harness.output import (Clock, Clocks, Text, assert_fires_at, clocks_after_waiting, dos,  # noqa: E402
                            event_exit, hms, match_output, next_event, seconds, semaphore_exit, start_lines)
from harness.output import WAITING  # noqa: E402
from harness.process import Run, run_to_end, wait_until, waiting_run  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402

START_LINES = start_lines()
FOUND_DONE = Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 (?P<due>\d\d:\d\d:\d\d)\r\r\n")
DONE_EXIT = semaphore_exit("C:\\FD\\DONE.FLG", 30)


def setUpModule():
    require_programs()


class ExitSemaphores(unittest.TestCase):
    def test_present_at_start(self):
        # (host file, semaphore directory, name shown, errorlevel shown, exit code)
        cases = [
            ("c/fd/FDXIT1.5", "", "FDXIT1.5", 5, 5),
            ("c/fd/fdxit1.7", "", "FDXIT1.7", 7, 7),
            ("c/fd/FDXIT1.300", "", "FDXIT1.300", 300, 44),
            ("c/fd/FDXIT1.ABC", "", "FDXIT1.ABC", 0, 0),
            ("c/sem/FDXIT1.3", "C:\\SEM\\", "FDXIT1.3", 3, 3),
        ]
        for host, sem_dir, shown, level, status in cases:
            with self.subTest(host=host):
                w = FdWorld.with_files(self, semaphore_dir=sem_dir)
                other_task = w.path(os.path.dirname(host), "FDXIT2.5")
                touch(w.path(host))
                touch(other_task)
                run = run_to_end(self, w, tty=False)
                match_output(self, run.output, START_LINES + [Clock(), semaphore_exit(shown, level)])
                self.assertEqual(run.returncode, status)
                self.assertFalse(os.path.exists(w.path(host)), "the semaphore is deleted")
                self.assertTrue(os.path.exists(other_task), "another task's semaphore stays")

    def test_appearing_while_waiting(self):
        # The first scan runs at the first pass; the file, made just after
        # it, is found by the next one, ten seconds later.
        w = FdWorld.with_files(self)
        run = waiting_run(self, w, tty=False)  # the first scan is over
        touch(w.fd("FDXIT1.9"))
        self.assertEqual(run.wait(), 9)
        r = match_output(self, run.output, START_LINES + [
            Clock(name="first_scan"), Clocks(name="running"), Clock(name="exit"), semaphore_exit("FDXIT1.9", 9)])
        assert_fires_at(self, r.running, r.exit, r.first_scan + 10)
        self.assertFalse(os.path.exists(w.fd("FDXIT1.9")))


    def test_one_taker_among_instances_started_together(self):
        # The semaphore is there at the start of all of them: the first
        # scans run at once, and exactly one instance takes it.
        for count in (2, 4, 8):
            with self.subTest(count=count):
                w = FdWorld.with_files(self)
                touch(w.fd("FDXIT1.4"))
                runs = [Run(self, w, tty=False) for _ in range(count)]
                for run in runs:
                    self.assertTrue(wait_until(lambda: run.proc.poll() is not None or
                                               clocks_after_waiting(run.output) >= 2, 10), run.output)
                taken = [run for run in runs if run.proc.poll() is not None]
                self.assertEqual([r.wait() for r in taken], [4], [r.output for r in runs])
                self.assertEqual([r for r in runs if b"FDXIT1.4" in r.output], taken, "the others said nothing")
                self.assertEqual(sorted(os.listdir(w.fd_dir)), ["EVENT1.FD", "SETUP.FD"], "nothing left behind")


class ConfiguredSemaphores(unittest.TestCase):
    def test_wait_time_after_the_scan_that_finds_it(self):
        w = FdWorld.with_files(self, settings=[
            "/semaphore=DONE.FLG /errorlevel=30 /waittime=2 /deletesemaphore",
            # Out of force while HOLD.FLG exists; due at once otherwise.
            "/semaphore=OTHER.FLG /errorlevel=31 /ifnotexist=HOLD.FLG",
        ])
        for name in ("done.flg", "OTHER.FLG", "hold.flg"):
            touch(w.fd(name))
        run = run_to_end(self, w, tty=False)
        r = match_output(self, run.output, START_LINES + [
            Clock(name="scan"), FOUND_DONE, Clock(name="again"), Clocks(optional=True, name="running"),
            Clock(name="exit"), DONE_EXIT])
        self.assertEqual(r.due, hms(r.scan + 2))
        self.assertEqual(r.again, r.scan)
        assert_fires_at(self, r.running, r.exit, r.scan + 2)
        self.assertEqual(run.returncode, 30)
        self.assertFalse(os.path.exists(w.fd("done.flg")), "deleted at the exit")
        self.assertTrue(os.path.exists(w.fd("OTHER.FLG")))

    def test_found_at_a_later_scan(self):
        w = FdWorld.with_files(self, settings=["/semaphore=DONE.FLG /errorlevel=30 /waittime=2"])
        run = waiting_run(self, w, tty=False)  # the first scan is over
        touch(w.fd("DONE.FLG"))
        self.assertEqual(run.wait(), 30)
        r = match_output(self, run.output, START_LINES + [
            Clock(name="first_scan"), Clocks(name="until_found"), FOUND_DONE,
            Clock(), Clocks(optional=True, name="running"), Clock(name="exit"), DONE_EXIT])
        scan = r.until_found[-1]
        assert_fires_at(self, r.until_found[:-1], scan, r.first_scan + 10)
        self.assertEqual(r.due, hms(scan + 2))
        assert_fires_at(self, r.running, r.exit, scan + 2)
        self.assertTrue(os.path.exists(w.fd("DONE.FLG")), "kept without /deletesemaphore")

    def test_since_time_of_a_file_with_drive_and_directory(self):
        # The file was written ten minutes before the start: due at once, at
        # its time stamp plus 300 seconds; the errorlevel comes from its
        # extension; the full path from the pattern's drive and directory.
        w = FdWorld.with_files(self, settings=["/semaphore=c:\\flags\\result.* /sincetime=300 /waittime=99"])
        written = "2025-06-19 14:19:56"
        touch(w.path("c", "FLAGS", "result.7"), fake_epoch(written))
        run = run_to_end(self, w, tty=False)
        match_output(self, run.output, START_LINES + [
            Clock(), dos("Semaphore RESULT.7 found, errorlevel 7, at 250619 14:24:56\r\n"), Clock(),
            Clock(), semaphore_exit("C:\\FLAGS\\RESULT.7", 7)])
        self.assertEqual(run.returncode, 7)
        self.assertTrue(os.path.exists(w.path("c", "FLAGS", "result.7")))

    def test_event_due_first_is_not_displaced(self):
        # The event at 14:30 comes before the semaphore's exit: nothing is
        # printed for the semaphore, and the event fires.
        w = FdWorld.with_files(self, settings=["/semaphore=DONE.FLG /errorlevel=30 /waittime=60"],
                               events=[Event("@"), Event("X", hour=14, minute=30, errorlevel=40)])
        touch(w.fd("DONE.FLG"))
        run = run_to_end(self, w, tty=False)
        r = match_output(self, run.output, start_lines(next_event(1, 40, "250619 14:30")) + [
            Clocks(name="running"), Clock(name="exit"), event_exit(1, 40)])
        assert_fires_at(self, r.running, r.exit, seconds("14:30:00"))
        self.assertEqual(run.returncode, 40)


class Notices(unittest.TestCase):
    """TARVIK_NOTIFY=on: a change in the semaphore directory brings a scan at
    once; the scan decides, as every scan does."""

    def test_a_semaphore_is_seen_when_it_arrives(self):
        # Made just after the first scan: seen before the next 10-second
        # scan would have come, behind the clock of the second it came in.
        w = FdWorld.with_files(self)
        run = waiting_run(self, w, tty=False, env=w.env(TARVIK_NOTIFY="on"))
        touch(w.fd("FDXIT1.9"))
        self.assertEqual(run.wait(), 9)
        r = match_output(self, run.output, START_LINES + [
            Clock(name="first_scan"), Clocks(name="running"), Clock(name="exit"), semaphore_exit("FDXIT1.9", 9)])
        self.assertLess(r.exit, r.first_scan + 10, "seen at the next 10-second scan, not when it came")
        self.assertFalse(os.path.exists(w.fd("FDXIT1.9")))

    def test_without_the_clock_line(self):
        # TARVIK_CLOCK=off sleeps to the next scan; the notice ends the
        # sleep. Without it the semaphore would wait for the scan 10 s on.
        w = FdWorld.with_files(self)
        run = Run(self, w, env=w.env(TARVIK_NOTIFY="on", TARVIK_CLOCK="off"), tty=False)
        run.wait_for(WAITING)
        time.sleep(0.5)  # the first scan, at the first pass, is over
        touch(w.fd("FDXIT1.9"))
        self.assertEqual(run.wait(5), 9)
        self.assertTrue(run.output.endswith(WAITING + semaphore_exit("FDXIT1.9", 9)), run.output)

    def test_the_scan_decides(self):
        # A notice of a file no entry looks for changes nothing; a file
        # found by the scan it brought schedules its exit from that scan.
        w = FdWorld.with_files(self, settings=["/semaphore=DONE.FLG /errorlevel=30 /waittime=2"])
        run = waiting_run(self, w, tty=False, env=w.env(TARVIK_NOTIFY="on"))
        touch(w.fd("OTHER.TMP"))
        touch(w.fd("DONE.FLG"))
        self.assertEqual(run.wait(), 30)
        match_output(self, run.output, START_LINES + [Clocks(), FOUND_DONE, Clocks(), DONE_EXIT])


if __name__ == "__main__":
    unittest.main()
