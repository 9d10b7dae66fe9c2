"""A directory that the program found in another letter case (`sem` for
C:\\SEM\\, `fd` for C:\\FD\\) and keeps using, with the spelling as written
made beside it while the program waits. A restart would take the one as
written; so does the waiting program from its next scan or open on: it takes
the exit semaphore found there, and it marks the event file a restart would
read, so that no occurrence runs twice."""

import os
import re
import shutil
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import DAY, THURSDAY, at  # noqa: E402
from harness.files import DUE_AT_14_31, marked  # noqa: E402
from harness.output import (WAITING, Clocks, event_exit, match_output, next_event, semaphore_exit,  # noqa: E402
                            start_lines)
from harness.process import Run, run_once  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402


def setUpModule():
    require_programs()


def make_beside(drive, made, fill):
    """Makes the directory `made` (a path below the drive) whole and at
    once: from its first component that is not there on, it is built under
    another name, `fill` puts its files in, and one rename puts it in place,
    so that no scan sees it half made."""
    parts = made.split("/")
    new = next(i for i in range(len(parts)) if not os.path.exists(os.path.join(drive, *parts[:i + 1])))
    building = os.path.join(drive, "building")
    inner = os.path.join(building, *parts[new + 1:])
    os.makedirs(inner)
    fill(inner)
    os.rename(building, os.path.join(drive, *parts[:new + 1]))


class SpellingAsWritten(unittest.TestCase):
    def test_exit_semaphore_in_the_directory_made_as_written_is_taken(self):
        # (the semaphore directory, where it is on disk at the start, the one
        # made as written while the program waits, with FDXIT1.5 in it)
        cases = [
            ("C:\\SEM\\", "sem", "SEM"),
            ("C:\\FD\\SEM\\", "fd/sem", "fd/SEM"),
            ("C:\\FD\\SEM\\", "fd/sem", "FD/SEM"),
        ]
        for directory, kept, made in cases:
            with self.subTest(made=made):
                w = FdWorld.with_files(self, semaphore_dir=directory)
                os.makedirs(os.path.join(w.drive_c, kept))
                run = Run(self, w, tty=False)
                run.wait_for(WAITING)
                # Ten fake seconds a real one: a scan or two of the kept one.
                run.wait_clocks(12, timeout=15)
                made_flag = os.path.join(w.drive_c, made, "FDXIT1.5")
                make_beside(w.drive_c, made, lambda d: open(os.path.join(d, "FDXIT1.5"), "w").close())
                # The kept one is read no more: its exit semaphore stays.
                kept_flag = os.path.join(w.drive_c, kept, "FDXIT1.6")
                open(kept_flag, "w").close()
                self.assertEqual(run.wait(), 5)
                self.assertFalse(os.path.exists(made_flag))
                self.assertTrue(os.path.exists(kept_flag))
                match_output(self, run.output, start_lines() + [Clocks(), semaphore_exit("FDXIT1.5", 5)])

    def test_the_event_file_marked_is_the_one_a_restart_reads(self):
        # FD made beside fd, a copy of all it holds: the program, waiting for
        # record 1 of fd's event file, marks FD's, and a start after it
        # reads FD's and waits for tomorrow's occurrence.
        w = FdWorld.with_files(self, events=DUE_AT_14_31)
        run = Run(self, w, env=w.env(FAKETIME=at("14:30:20")), tty=False)
        run.wait_for(WAITING)

        def copy_fd(target):
            for name in os.listdir(w.fd_dir):
                shutil.copy(os.path.join(w.fd_dir, name), target)
        make_beside(w.drive_c, "FD", copy_fd)
        kept_before = w.read(w.event_file)
        self.assertEqual(run.wait(), 40)
        match_output(self, run.output, start_lines(next_event(1, 40, "250619 14:31")) + [Clocks(), event_exit(1, 40)],
                     start=DAY + " 14:30:20")
        self.assertEqual(w.read(os.path.join(w.drive_c, "FD", "EVENT1.FD")), marked(kept_before, 1, THURSDAY))
        self.assertEqual(w.read(w.event_file), kept_before)

        check = run_once(w, "--check", env=w.env(FAKETIME=at("14:32:00")))
        self.assertEqual(check.returncode, 0, check.stdout)
        used = os.path.join(w.drive_c, "FD", "EVENT1.FD")
        self.assertIn(("C:\\FD\\EVENT1.FD (%s): opened" % used).encode(), check.stdout)
        first = re.search(rb"next 7 days:.*\n +(\w+ [\d-]+ [\d:]+) +record (\d+)", check.stdout)
        self.assertIsNotNone(first, check.stdout)
        self.assertEqual(first.groups(), (b"Fri 2025-06-20 14:31", b"1"))


if __name__ == "__main__":
    unittest.main()
