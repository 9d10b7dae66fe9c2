"""The program short of resources: few file descriptors (a low ulimit -n)
and allocations that fail. Whatever the start-up lets through, the event
still fires; a shortage shows its one report and exit code, never an abort."""

import os
import resource
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import DAY, THURSDAY, at  # noqa: E402
from harness.files import DUE_AT_14_31, marked  # noqa: E402
from harness.output import (Clocks, banner, clocks_after_waiting, dos, event_exit, match_output,  # noqa: E402
                            next_event, start_lines)
from harness.process import Run, run_to_end  # noqa: E402
from harness.programs import TOP, require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402

START = "14:30:45"
FIRED = event_exit(1, 40)


def setUpModule():
    require_programs()


def descriptor_limit(limit):
    """What gives the program RLIMIT_NOFILE `limit`, in the child after the
    run's own preparations (the terminal), just before the exec."""
    return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))


class DescriptorLimit(unittest.TestCase):
    def world(self):
        w = FdWorld.with_files(self, events=DUE_AT_14_31)
        return w, w.event_file

    def start(self, w, limit):
        """A run with its terminal and `limit` descriptors, the event due
        1.5 s later; returns it once it waits in its loop (two seconds of the
        running clock shown), or None when it ended before."""
        run = Run(self, w, env=w.env(FAKETIME=at(START)), tty=True, preexec_fn=descriptor_limit(limit))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            ended = run.proc.poll() is not None
            running = clocks_after_waiting(run.output)
            if running >= 2 and not ended:
                return run
            if ended:
                self.assertEqual(run.wait(), 2, "a start-up short of descriptors ends with 2: %r" % run.output)
                self.assertEqual(running, 0, "the failure comes before the wait: %r" % run.output)
                return None
            time.sleep(0.01)
        self.fail("neither waiting nor ended: %r" % run.output)

    def expect_fired(self, w, path, run):
        before = w.read(path)
        self.assertEqual(run.wait(), 40, run.output)
        match_output(self, run.output, start_lines(next_event(1, 40, "250619 14:31")) + [Clocks(), FIRED],
                     start=DAY + " " + START)
        self.assertEqual(w.read(path), marked(before, 1, THURSDAY), "record 1 marked, nothing else changed")

    def test_event_fires_whenever_the_start_succeeds(self):
        # The lowest limit at which the start-up succeeds leaves only what
        # the semaphore watch and the keyboard need free once it has run;
        # one of them is taken by the terminal of the keyboard at its first
        # poll. Either way the event file must still open for the mark when
        # the event falls due.
        w, path = self.world()
        lowest = None
        for limit in range(4, 64):
            run = self.start(w, limit)
            if run is not None:
                lowest = limit
                self.expect_fired(w, path, run)
                break
        self.assertIsNotNone(lowest, "the start-up never succeeded")
        w, path = self.world()
        run = self.start(w, lowest + 1)
        self.assertIsNotNone(run, "started with one descriptor fewer")
        run.wait_keyboard()
        self.expect_fired(w, path, run)


    def test_semaphores_are_taken_whenever_the_start_succeeds(self):
        # The semaphore watch's directory reads and deletions need
        # descriptors of their own: at the lowest limit that lets the
        # start-up through, an FD exit semaphore and a configured one that is
        # deleted at its exit are still seen and taken.
        cases = [("FDXIT1.5", [], 5), ("DONE.FLG", ["/semaphore=DONE.FLG /errorlevel=30 /del"], 30)]
        for name, settings, code in cases:
            with self.subTest(name):
                w = FdWorld.with_files(self, settings=settings, events=[])
                for limit in range(4, 64):
                    run = self.start(w, limit)
                    if run is not None:
                        break
                self.assertIsNotNone(run, "the start-up never succeeded")
                semaphore = w.fd(name)
                with open(semaphore, "w"):
                    pass
                self.assertEqual(run.wait(), code, "at %d descriptors: %r" % (limit, run.output))
                self.assertFalse(os.path.exists(semaphore), "deleted at its exit")


    def test_a_shortfall_names_what_it_cannot_have(self):
        # Below the lowest limit that starts, the event file opens (it is
        # read); what is short is the room for the watch (six descriptors)
        # or, one lower, the two held back for the mark. --check says the same.
        w, _ = self.world()
        lowest = None
        for limit in range(4, 64):
            run = self.start(w, limit)
            if run is not None:
                lowest = limit
                self.assertEqual(run.wait(), 40, run.output)
                break
        self.assertIsNotNone(lowest, "the start-up never succeeded")
        watch = "Unable to watch 'C:\\FD\\FDXIT1.*' : Too many open files"
        hold = "Unable to hold handles for 'C:\\FD\\EVENT1.FD' : Too many open files"
        cases = [(lowest - n, watch) for n in range(1, 7)] + [(lowest - 7, hold)]
        for limit, report in cases:
            with self.subTest(limit=limit):
                w, _ = self.world()
                run = Run(self, w, env=w.env(FAKETIME=at(START)), tty=True, preexec_fn=descriptor_limit(limit))
                self.assertEqual(run.wait(), 2, run.output)
                self.assertIn(dos(report + "\r\n"), run.output)
                r = subprocess.run(w.command() + ["--check"], capture_output=True, env=w.env(FAKETIME=at(START)),
                                   cwd=w.root, timeout=30, preexec_fn=descriptor_limit(limit))
                self.assertEqual(r.returncode, 2, r.stdout)
                self.assertIn(("  FAILED:         %s\n" % report).encode(), r.stdout)


class AllocationFailure(unittest.TestCase):
    def setUp(self):
        self.library = os.environ.get("TARVIK_ALLOC_LIMIT_LIB", os.path.join(
            TOP, "build", "default", "tests", "faults", "libtarvik_alloc_limit.so"))
        if not os.path.exists(self.library):
            self.skipTest("the allocation-failure preload library is not built: %s" % self.library)

    def test_large_allocations_fail(self):
        # Every allocation of 256 bytes or more fails. The system file's
        # block is the first one the program needs when it has no exit
        # entries; with one, the entry's allocation comes first. Names are
        # still found (FD's directory is lower case on disk, so it takes a
        # directory read) and nothing aborts.
        cases = [
            ([], 2, "Unable to allocate sufficient memory (fd_ctl_read)\r\n"),
            (["/semaphore=DONE.FLG /errorlevel=30"], 1, "Not enough memory\r\n"),
        ]
        for lines, status, report in cases:
            with self.subTest(lines=lines):
                w = FdWorld.with_files(self, settings=lines, events=DUE_AT_14_31)
                env = w.env(TARVIK_ALLOC_LIMIT="256")
                env["LD_PRELOAD"] = self.library + ":" + env["LD_PRELOAD"]
                run = run_to_end(self, w, tty=False, env=env)
                self.assertEqual(run.output, banner(1) + dos(report), "stderr: %r" % run.stderr)
                self.assertEqual(run.returncode, status)
                self.assertEqual(run.stderr, b"")


if __name__ == "__main__":
    unittest.main()
