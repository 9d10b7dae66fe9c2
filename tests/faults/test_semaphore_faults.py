"""The semaphore directory missing, unreadable or replaced by a file, and a
semaphore file removed by someone else before the exit it scheduled. The
program keeps waiting through a broken directory (a failed search is no
match) and recovers as soon as the directory is usable again."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from faults_support import WAITING, unprivileged_env, unprivileged_wrapper  # noqa: E402
from harness import (Clock, Clocks, FdWorld, Run, Text, banner, dos, match_output,  # noqa: E402
                     require_programs)

NOTHING = dos("Next event: -1, errorlevel  10, at 700101 00:00\r\n")
START = [banner(1), Clock(), NOTHING, Clock(), WAITING]


def setUpModule():
    require_programs()


def world(test, settings=("/semaphore=DONE.FLG /errorlevel=30",)):
    w = FdWorld(test)
    w.write_setup(semaphore_dir="C:\\SEM\\")
    w.write_settings(list(settings))
    w.write_events("EVENT1.FD", [])
    return w


class SemaphoreDirectoryFaults(unittest.TestCase):
    def keeps_waiting(self, run, scans=3):
        # Ten fake seconds a real one: 30 clocks span three scans.
        run.wait_clocks(scans * 10, timeout=15)
        self.assertIsNone(run.proc.poll(), "the program ended on a broken directory")

    def recover(self, w, run, level):
        """The directory usable again with an exit semaphore in it: found at
        the next scan, deleted, and its errorlevel is the exit code."""
        sem = os.path.join(w.drive_c, "sem")
        flag = os.path.join(sem, "FDXIT1.%d" % level)
        if not os.path.isdir(sem):
            os.mkdir(sem)
        open(flag, "w").close()
        self.assertEqual(run.wait(), level)
        self.assertFalse(os.path.exists(flag))
        match_output(self, run.output, START + [Clocks(), dos("Semaphore FDXIT1.%d, exiting with errorlevel %d\r\n"
                                                             % (level, level))])

    def test_missing(self):
        w = world(self)
        run = Run(self, w, tty=False)
        run.wait_for(WAITING)
        self.keeps_waiting(run)
        self.recover(w, run, 5)

    def test_replaced_by_a_file(self):
        w = world(self)
        sem = os.path.join(w.drive_c, "sem")
        with open(sem, "w") as f:
            f.write("not a directory\n")
        run = Run(self, w, tty=False)
        run.wait_for(WAITING)
        self.keeps_waiting(run)
        os.unlink(sem)
        self.recover(w, run, 6)

    def test_unreadable(self):
        # Root reads any directory, so the program runs as an unprivileged
        # user here (the test skips where that can't be done).
        w = world(self)
        sem = os.path.join(w.drive_c, "sem")
        os.mkdir(sem)
        for name in ("FDXIT1.7", "DONE.FLG"):
            open(os.path.join(sem, name), "w").close()
        wrapper = unprivileged_wrapper(self, w)
        os.chmod(sem, 0o000)
        self.addCleanup(os.chmod, sem, 0o755)
        env = unprivileged_env(w) if wrapper else w.env()
        run = Run(self, w, tty=False, executable=wrapper, env=env)
        run.wait_for(WAITING)
        self.keeps_waiting(run)
        self.assertTrue(os.path.exists(os.path.join(sem, "FDXIT1.7")))
        os.chmod(sem, 0o777)
        self.assertEqual(run.wait(), 7)
        self.assertFalse(os.path.exists(os.path.join(sem, "FDXIT1.7")))
        match_output(self, run.output, START + [Clocks(), dos("Semaphore FDXIT1.7, exiting with errorlevel 7\r\n")])

    def test_removed_while_waiting(self):
        # The directory goes away after start-up, then comes back.
        w = world(self)
        sem = os.path.join(w.drive_c, "sem")
        os.mkdir(sem)
        run = Run(self, w, tty=False)
        run.wait_for(WAITING)
        run.wait_clocks(12, timeout=15)
        shutil.rmtree(sem)
        self.keeps_waiting(run)
        self.recover(w, run, 8)


class SemaphoreFileFaults(unittest.TestCase):
    def test_deleted_by_someone_else_before_its_exit(self):
        # The scheduled exit stands: it comes at its due time with the
        # entry's errorlevel, and the deletion that fails finds nothing to do.
        w = world(self, ["/semaphore=DONE.FLG /waittime=30 /errorlevel=30 /deletesemaphore"])
        flag = os.path.join(w.drive_c, "sem", "DONE.FLG")
        os.mkdir(os.path.dirname(flag))
        open(flag, "w").close()
        run = Run(self, w, tty=False)
        run.wait_for(b"Semaphore DONE.FLG found")
        os.unlink(flag)
        self.assertEqual(run.wait(), 30)
        match_output(self, run.output, START + [
            Clocks(), Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 \d\d:\d\d:\d\d\r\r\n"),
            Clocks(), dos("Semaphore C:\\SEM\\DONE.FLG, exiting with errorlevel 30\r\n")])
        self.assertFalse(os.path.exists(flag))


if __name__ == "__main__":
    unittest.main()
