"""The take of an exit semaphore in a directory whose renames and deletions
stop answering (a FUSE file system, tarvik-stalling-fs, that holds them):
from the moment the take starts until its outcome is known nothing else
ends the program. The clock goes on; an event that falls due and a key
pressed meanwhile wait for the outcome: taken, the semaphore's errorlevel;
not taken (someone else had it), the event or the key as if nothing had
happened."""

import os
import signal
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness.clock import THURSDAY, at  # noqa: E402
from harness.files import Event, last_run  # noqa: E402
from harness.output import (EXITING, WAITING, Clocks, Text, clock_lines, dos, event_exit, match_output,  # noqa: E402
                            next_event, seconds, semaphore_exit, start_lines)
from harness.process import Run, wait_until  # noqa: E402
from harness.programs import TOP  # noqa: E402
from harness.terminal import KEY_ALT_Q  # noqa: E402
from harness.world import FdWorld  # noqa: E402
from test_stalled_directory_faults import StallingFs, left_in_session, setUpModule  # noqa: E402,F401

NOT_RESPONDING = dos("C:\\SEM\\ : Not responding\r\n")
SPEED = 4


class StalledTake(unittest.TestCase):
    def test_nothing_comes_between_a_take_and_its_outcome(self):
        # (what waits for the outcome, whether the take finds the file, the
        # exit code, the last line)
        cases = [
            ("event", True, 5, semaphore_exit("FDXIT1.5", 5)),
            ("event", False, 40, event_exit(0, 40)),
            ("Alt-Q", True, 5, semaphore_exit("FDXIT1.5", 5)),
            ("Alt-Q", False, 10, EXITING),
        ]
        for waits, found, code, last in cases:
            with self.subTest(waits=waits, found=found):
                self.check_take(waits == "Alt-Q", "FDXIT1.5", (), found, code, [NOT_RESPONDING, Clocks(), last])

    def test_a_deleted_semaphore_is_taken_at_its_exit_in_one_step(self):
        # Its exit falls due at once; the deletion hangs past the event's
        # time. Found gone, the exit is dropped, and the event, due by then,
        # runs.
        found_line = Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 \d\d:\d\d:\d\d\r\r\n")
        for found in (True, False):
            with self.subTest(found=found):
                after = ([semaphore_exit("C:\\SEM\\DONE.FLG", 30)] if found else
                         [next_event(0, 40, "250619 14:31"), Clocks(), event_exit(0, 40)])
                self.check_take(False, "DONE.FLG", ["/semaphore=DONE.FLG /errorlevel=30 /deletesemaphore"], found,
                                30 if found else 40, [found_line, Clocks(), NOT_RESPONDING, Clocks()] + after)

    def check_take(self, key, name, settings, found, code, expected):
        w = FdWorld.with_files(self, settings=settings, events=[Event("X", hour=14, minute=31, errorlevel=40)],
                               semaphore_dir="C:\\SEM\\")
        fs = StallingFs(self, os.path.join(w.drive_c, "sem"))
        self.addCleanup(fs.answer)
        run = Run(self, w, tty=key, env=w.env(FAKETIME=at("14:30:20", speed=SPEED)))
        run.wait_for(WAITING)
        if key:
            run.wait_keyboard()
        run.wait_clocks(12, timeout=20)  # a scan that the directory answered
        fs.command("stall changes")
        fs.command("add " + name)
        fs.wait_stalled()  # the take has started
        if key:
            run.send(KEY_ALT_Q)
        # The event's time passes (and the key waits) with the take out.
        self.assertTrue(wait_until(lambda: self.shown(run) >= seconds("14:31:05"), 30), run.output)
        self.assertIsNone(run.proc.poll(), "the program ended while a take was out")
        self.assertNotIn(b"exiting", run.output)
        if not found:
            fs.command("remove " + name)
        fs.answer()
        self.assertEqual(run.wait(), code)
        match_output(self, run.output, start_lines(next_event(0, 40, "250619 14:31")) + [Clocks()] + expected)
        self.assertFalse(os.path.exists(os.path.join(fs.mountpoint, name)))
        self.assertEqual(os.listdir(fs.mountpoint), [], "a hidden name was left")
        marked = last_run(w.read(w.event_file), 0) == THURSDAY
        self.assertEqual(marked, code == 40, "the event is marked only when it ran")
        # The clock went past the event's time with the take out (above); on
        # a pipe every second of it is shown. (A terminal under the sped-up
        # test clock may skip one now and then, take or no take.)
        times = [c.seconds for c in clock_lines(run.output.partition(b"Waiting")[2])] if not key else []
        for before, after in zip(times, times[1:]):
            self.assertIn(after - before, (0, 1), "the clock missed a second while the take was out: %r" % times)
        fs.unmount()

    def test_a_helper_killed_between_the_rename_and_the_deletion_loses_nothing(self):
        # The take is the helper's (the directory is on FUSE); the helper is
        # killed with the semaphore under its hidden name. The program waits
        # on, the next scan gives the leftover back, and takes it.
        library = os.environ.get("TARVIK_TAKE_FAULTS_LIB", os.path.join(
            TOP, "build", "default", "tests", "faults", "libtarvik_take_faults.so"))
        if not os.path.exists(library):
            self.skipTest("the take-fault preload library is not built: %s" % library)
        w = FdWorld.with_files(self, events=[Event("X", hour=16, minute=0, errorlevel=40)],
                               semaphore_dir="C:\\SEM\\")
        fs = StallingFs(self, os.path.join(w.drive_c, "sem"))
        once = os.path.join(w.root, "killed")
        env = w.env(FAKETIME=at("14:30:20", speed=SPEED), TARVIK_FAULT="kill-once", TARVIK_FAULT_ARG=once)
        env["LD_PRELOAD"] = library + ":" + env["LD_PRELOAD"]
        run = Run(self, w, tty=False, env=env)
        run.wait_for(WAITING)
        fs.command("add FDXIT1.5")
        self.assertTrue(wait_until(lambda: os.path.exists(once), 20), "the helper was never killed: %r" % run.output)
        self.assertEqual(run.wait(), 5)
        match_output(self, run.output, start_lines(next_event(0, 40, "250619 16:00")) + [
            Clocks(), semaphore_exit("FDXIT1.5", 5)])
        self.assertEqual(os.listdir(fs.mountpoint), [], "the semaphore was not taken whole")
        fs.unmount()

    def test_a_program_killed_while_its_take_hangs_loses_nothing(self):
        # Killed while the helper's rename waits on the server: when the
        # server answers, the helper ends before the deletion, so the hidden
        # name stays, and the next start gives it back and takes it.
        w = FdWorld.with_files(self, events=[Event("X", hour=16, minute=0, errorlevel=40)],
                               semaphore_dir="C:\\SEM\\")
        fs = StallingFs(self, os.path.join(w.drive_c, "sem"))
        self.addCleanup(fs.answer)
        run = Run(self, w, tty=False, env=w.env(FAKETIME=at("14:30:20", speed=SPEED)))
        run.wait_for(WAITING)
        fs.command("stall changes")
        fs.command("add FDXIT1.5")
        fs.wait_stalled()
        self.assertTrue(left_in_session(run), "no helper takes it")
        run.signal(signal.SIGKILL)
        self.assertEqual(run.wait(), -signal.SIGKILL)
        fs.answer()
        self.assertTrue(wait_until(lambda: not left_in_session(run), 10), "the helper outlived the program")
        left = os.listdir(fs.mountpoint)
        self.assertEqual(len(left), 1, left)
        self.assertTrue(left[0].startswith(".tarvik-taken-") and left[0].endswith("-FDXIT1.5"), left)
        again = Run(self, w, tty=False, env=w.env(FAKETIME=at("14:40:00", speed=SPEED)))
        self.assertEqual(again.wait(), 5, again.output)
        self.assertEqual(os.listdir(fs.mountpoint), [])
        fs.unmount()

    @staticmethod
    def shown(run):
        clocks = clock_lines(run.output)
        return clocks[-1].seconds if clocks else 0


if __name__ == "__main__":
    unittest.main()
