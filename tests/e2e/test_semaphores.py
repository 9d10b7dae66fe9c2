"""Semaphore files: FD exit semaphores end the program at the next scan;
configured semaphores schedule an exit after their waiting time."""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (Clock, Clocks, Event, FdWorld, Run, Text, assert_fires_at, banner, dos,  # noqa: E402
                     fake_epoch, hms, match_output, require_programs, run_to_end, seconds)

WAITING = dos("Waiting for semaphore or event\r\n")
NOTHING = dos("Next event: -1, errorlevel  10, at 700101 00:00\r\n")
START_LINES = [banner(1), Clock(), NOTHING, Clock(), WAITING]


def setUpModule():
    require_programs()


def touch(path, when=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w"):
        pass
    if when is not None:
        os.utime(path, (when, when))


def world(test, settings=(), semaphore_dir=""):
    w = FdWorld(test)
    w.write_setup(semaphore_dir=semaphore_dir)
    w.write_settings(list(settings))
    w.write_events("EVENT1.FD", [])
    return w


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
                w = world(self, semaphore_dir=sem_dir)
                other_task = w.path(os.path.dirname(host), "FDXIT2.5")
                touch(w.path(host))
                touch(other_task)
                code, out, _ = run_to_end(self, w, tty=False)
                match_output(self, out, START_LINES + [
                    Clock(), dos("Semaphore %s, exiting with errorlevel %d\r\n" % (shown, level))])
                self.assertEqual(code, status)
                self.assertFalse(os.path.exists(w.path(host)), "the semaphore is deleted")
                self.assertTrue(os.path.exists(other_task), "another task's semaphore stays")

    def test_appearing_while_waiting(self):
        # The first scan runs at the first pass; the file, made just after
        # it, is found by the next one, ten seconds later.
        w = world(self)
        run = Run(self, w, tty=False)
        run.wait_for(WAITING)
        run.wait_clocks(2)  # the first scan is over
        touch(w.fd("FDXIT1.9"))
        self.assertEqual(run.wait(), 9)
        r = match_output(self, run.output, START_LINES + [
            Clock(), Clocks(), Clock(), dos("Semaphore FDXIT1.9, exiting with errorlevel 9\r\n")])
        first_scan = r[5]
        assert_fires_at(self, r[6], r[7], first_scan + 10)
        self.assertFalse(os.path.exists(w.fd("FDXIT1.9")))


class ConfiguredSemaphores(unittest.TestCase):
    def test_wait_time_after_the_scan_that_finds_it(self):
        w = world(self, settings=[
            "/semaphore=DONE.FLG /errorlevel=30 /waittime=2 /deletesemaphore",
            # Out of force while HOLD.FLG exists; due at once otherwise.
            "/semaphore=OTHER.FLG /errorlevel=31 /ifnotexist=HOLD.FLG",
        ])
        for name in ("done.flg", "OTHER.FLG", "hold.flg"):
            touch(w.fd(name))
        code, out, _ = run_to_end(self, w, tty=False)
        r = match_output(self, out, START_LINES + [
            Clock(), Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 (\d\d:\d\d:\d\d)\r\r\n"),
            Clock(), Clocks(optional=True), Clock(), dos("Semaphore C:\\FD\\DONE.FLG, exiting with errorlevel 30\r\n")])
        scan, (due,), again, running, exit_clock = r[5], r[6], r[7], r[8], r[9]
        self.assertEqual(due, hms(scan + 2))
        self.assertEqual(again, scan)
        assert_fires_at(self, running, exit_clock, scan + 2)
        self.assertEqual(code, 30)
        self.assertFalse(os.path.exists(w.fd("done.flg")), "deleted at the exit")
        self.assertTrue(os.path.exists(w.fd("OTHER.FLG")))

    def test_found_at_a_later_scan(self):
        w = world(self, settings=["/semaphore=DONE.FLG /errorlevel=30 /waittime=2"])
        run = Run(self, w, tty=False)
        run.wait_for(WAITING)
        run.wait_clocks(2)  # the first scan is over
        touch(w.fd("DONE.FLG"))
        self.assertEqual(run.wait(), 30)
        r = match_output(self, run.output, START_LINES + [
            Clock(), Clocks(), Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 (\d\d:\d\d:\d\d)\r\r\n"),
            Clock(), Clocks(optional=True), Clock(), dos("Semaphore C:\\FD\\DONE.FLG, exiting with errorlevel 30\r\n")])
        first_scan, running = r[5], r[6]
        scan = running[-1]
        assert_fires_at(self, running[:-1], scan, first_scan + 10)
        self.assertEqual(r[7][0], hms(scan + 2))
        assert_fires_at(self, r[9], r[10], scan + 2)
        self.assertTrue(os.path.exists(w.fd("DONE.FLG")), "kept without /deletesemaphore")

    def test_since_time_of_a_file_with_drive_and_directory(self):
        # The file was written ten minutes before the start: due at once, at
        # its time stamp plus 300 seconds; the errorlevel comes from its
        # extension; the full path from the pattern's drive and directory.
        w = world(self, settings=["/semaphore=c:\\flags\\result.* /sincetime=300 /waittime=99"])
        written = "2025-06-19 14:19:56"
        touch(w.path("c", "FLAGS", "result.7"), fake_epoch(written))
        code, out, _ = run_to_end(self, w, tty=False)
        match_output(self, out, START_LINES + [
            Clock(), dos("Semaphore RESULT.7 found, errorlevel 7, at 250619 14:24:56\r\n"), Clock(),
            Clock(), dos("Semaphore C:\\FLAGS\\RESULT.7, exiting with errorlevel 7\r\n")])
        self.assertEqual(code, 7)
        self.assertTrue(os.path.exists(w.path("c", "FLAGS", "result.7")))

    def test_event_due_first_is_not_displaced(self):
        # The event at 14:30 comes before the semaphore's exit: nothing is
        # printed for the semaphore, and the event fires.
        w = FdWorld(self)
        w.write_setup()
        w.write_settings(["/semaphore=DONE.FLG /errorlevel=30 /waittime=60"])
        w.write_events("EVENT1.FD", [Event("@"), Event("X", hour=14, minute=30, errorlevel=40)])
        touch(w.fd("DONE.FLG"))
        code, out, _ = run_to_end(self, w, tty=False)
        r = match_output(self, out, [
            banner(1), Clock(), dos("Next event: 1, errorlevel  40, at 250619 14:30\r\n"), Clock(), WAITING,
            Clocks(), Clock(), dos("Event 1, exiting with errorlevel 40\r\n")])
        assert_fires_at(self, r[5], r[6], seconds("14:30:00"))
        self.assertEqual(code, 40)


if __name__ == "__main__":
    unittest.main()
