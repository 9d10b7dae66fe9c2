"""The program short of resources: few file descriptors (a low ulimit -n)
and allocations that fail. Whatever the start-up lets through, the event
still fires; a shortage shows its one report and exit code, never an abort."""

import contextlib
import os
import re
import resource
import subprocess
import sys
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from faults_support import WAITING, at  # noqa: E402
import harness  # noqa: E402
from harness import (CLOCK_RE, Clock, Clocks, Event, FdWorld, Run, banner, dos, match_output,  # noqa: E402
                     packed_date, require_programs, run_to_end)

THURSDAY = packed_date(2025, 6, 19)
RECORDS = [Event("@", fill=0x10), Event("X", hour=14, minute=31, errorlevel=40, fill=0x20)]
START = "14:30:45"
FIRED = dos("Event 1, exiting with errorlevel 40\r\n")


def setUpModule():
    require_programs()


@contextlib.contextmanager
def descriptor_limit(limit):
    """Runs started inside get RLIMIT_NOFILE `limit`, set in the child after
    the harness's own preparations (the terminal), just before the exec."""
    real = subprocess.Popen

    def popen(*args, preexec_fn=None, **kwargs):
        def preexec():
            if preexec_fn:
                preexec_fn()
            resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
        return real(*args, preexec_fn=preexec, **kwargs)
    with mock.patch.object(subprocess, "Popen", popen):
        yield


class DescriptorLimit(unittest.TestCase):
    def world(self):
        w = FdWorld(self)
        w.write_setup()
        w.write_settings([])
        return w, w.write_events("EVENT1.FD", RECORDS)

    def start(self, w, limit):
        """A run with its terminal and `limit` descriptors, the event due
        1.5 s later; returns it once it waits in its loop (two seconds of the
        running clock shown), or None when it ended before."""
        with descriptor_limit(limit):
            run = Run(self, w, env=w.env(FAKETIME=at(START)), tty=True)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            ended = run.proc.poll() is not None
            running = len(re.findall(CLOCK_RE, run.output.partition(WAITING)[2]))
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
        match_output(self, run.output, [
            banner(1), Clock(), dos("Next event: 1, errorlevel  40, at 250619 14:31\r\n"), Clock(), WAITING,
            Clocks(), FIRED], start="2025-06-19 " + START)
        marked = bytearray(before)
        marked[22 + 14:22 + 16] = THURSDAY.to_bytes(2, "little")
        self.assertEqual(w.read(path), bytes(marked), "record 1 marked, nothing else changed")

    def test_event_fires_whenever_the_start_succeeds(self):
        # The lowest limit at which the start-up succeeds leaves no
        # descriptor free once it has run; one more is taken by the terminal
        # of the keyboard at its first poll. Either way the event file must
        # still open for the mark when the event falls due.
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


class AllocationFailure(unittest.TestCase):
    def setUp(self):
        self.library = os.environ.get("TARVIK_ALLOC_LIMIT_LIB", os.path.join(
            harness.TOP, "build", "default", "tests", "faults", "libtarvik_alloc_limit.so"))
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
                w = FdWorld(self)
                w.write_setup()
                w.write_settings(lines)
                w.write_events("EVENT1.FD", RECORDS)
                env = w.env(TARVIK_ALLOC_LIMIT="256")
                env["LD_PRELOAD"] = self.library + ":" + env["LD_PRELOAD"]
                code, out, run = run_to_end(self, w, tty=False, env=env)
                self.assertEqual(out, banner(1) + dos(report), "stderr: %r" % bytes(run.buffers["stderr"]))
                self.assertEqual(code, status)
                self.assertEqual(bytes(run.buffers["stderr"]), b"")


if __name__ == "__main__":
    unittest.main()
