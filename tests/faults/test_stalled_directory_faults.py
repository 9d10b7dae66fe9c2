"""The semaphore directory on a file system that stops answering, as a
server gone away under a hard mount: a FUSE file system (tarvik-stalling-fs)
whose requests wait unanswered. The wait goes on meanwhile: the clock each
second, an event on the local disk on time, Alt-Q; the program says once
that the directory does not answer, and takes up the scan's result when it
comes back. A request that the FUSE server holds keeps what made it in the
kernel, beyond the reach of any signal: the scan waits there in a process of
its own, so the program's end is seen at once while the request is held, and
that process ends once the request is answered."""

import os
import select
import shutil
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import THURSDAY, at  # noqa: E402
from harness.files import Event, last_run  # noqa: E402
from harness.output import (EXITING, WAITING, Clocks, Text, clock_lines, dos, event_exit,  # noqa: E402
                            match_output, next_event, seconds, semaphore_exit, start_lines)
from harness.process import Run, wait_until  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.terminal import KEY_ALT_Q  # noqa: E402
from harness.world import FdWorld  # noqa: E402

NOT_RESPONDING = dos("C:\\SEM\\ : Not responding\r\n")
# Four fake seconds a real one: the tests count the clock's every second,
# which a busy machine must not make them miss.
SPEED = 4


def setUpModule():
    require_programs()
    if not os.environ.get("TARVIK_STALLING_FS"):
        raise unittest.SkipTest("no FUSE file system helper (libfuse3 was not found at the build)")
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        raise unittest.SkipTest("/dev/fuse can't be opened here")


class StallingFs:
    """The helper's file system mounted on `mountpoint`, driven by its
    commands; unmounted by the test's clean-up."""

    def __init__(self, test, mountpoint):
        self.mountpoint = mountpoint
        os.makedirs(mountpoint)
        self.proc = subprocess.Popen([os.environ["TARVIK_STALLING_FS"], mountpoint], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        test.addCleanup(self.unmount)
        if not wait_until(lambda: os.path.ismount(mountpoint) or self.proc.poll() is not None, 10):
            test.fail("the FUSE file system was not mounted")
        if not os.path.ismount(mountpoint):
            test.skipTest("FUSE can't mount here: %r" % self.proc.stderr.read())

    def command(self, line):
        if self.proc.poll() is None:
            self.proc.stdin.write(line.encode() + b"\n")
            self.proc.stdin.flush()

    def stall(self):
        self.command("stall")

    def answer(self):
        self.command("answer")

    def wait_stalled(self, timeout=10):
        """Until a request waits unanswered (the helper says so once)."""
        line = self.proc.stdout.readline() if wait_readable(self.proc.stdout, timeout) else b""
        if line != b"stalled\n":
            raise AssertionError("no request reached the stalled file system (%r)" % line)

    def unmount(self):
        self.answer()
        if self.proc.poll() is None:
            self.proc.stdin.close()  # the end of its input unmounts it
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if os.path.ismount(self.mountpoint):
            subprocess.run([shutil.which("fusermount3") or "fusermount3", "-u", "-z", self.mountpoint],
                           capture_output=True)
        self.proc.stdout.close()
        self.proc.stderr.close()


def wait_readable(stream, timeout):
    ready, _, _ = select.select([stream], [], [], timeout)
    return bool(ready)


def left_in_session(run):
    """The live processes of the program's session (a run starts one) but
    the program: where a scan still waits, its helper."""
    left = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == run.proc.pid:
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                state, _ppid, _group, session = f.read().rsplit(")", 1)[1].split()[:4]
        except (OSError, ValueError):
            continue
        if int(session) == run.proc.pid and state != "Z":
            left.append(int(name))
    return left


class StalledSemaphoreDirectory(unittest.TestCase):
    def start(self, events=(), tty=False, settings=(), stalled="sem", when="14:30:20"):
        """A run waiting, whose directory C:\\<stalled>\\ (the semaphore
        directory C:\\SEM\\ unless said) answered a scan and then stops
        answering; the test then waits at the next scan."""
        w = FdWorld.with_files(self, settings=settings, events=events, semaphore_dir="C:\\SEM\\")
        if stalled != "sem":
            os.makedirs(os.path.join(w.drive_c, "sem"))
        self.fs = StallingFs(self, os.path.join(w.drive_c, stalled))
        run = Run(self, w, tty=tty, env=w.env(FAKETIME=at(when, speed=SPEED)))
        # Answered whatever the test's outcome, so that no scan is left
        # waiting in the kernel.
        self.addCleanup(self.fs.answer)
        run.wait_for(WAITING)
        run.wait_clocks(12, timeout=20)  # a scan that the directory answered
        self.fs.stall()
        self.fs.wait_stalled()
        return w, run

    def assert_ends_while_stalled(self, run):
        """The program's end, just shown, is seen at once (its exit status
        collected) while the file system still holds the scan's request;
        what waits there ends once it is answered."""
        self.assertTrue(wait_until(lambda: run.proc.poll() is not None, 2),
                        "the program did not end while its directory does not answer")
        self.assertTrue(left_in_session(run), "nothing waited on the file system: the test made no hang")
        self.fs.answer()
        self.assertTrue(wait_until(lambda: not left_in_session(run), 10), "the scan's helper outlived the answer")

    def assert_clock_runs(self, output):
        """Every clock line after the start is the same second as the one
        before it or the next."""
        times = [c.seconds for c in clock_lines(output.partition(b"Waiting")[2])]
        self.assertGreater(len(times), 15)
        for before, after in zip(times, times[1:]):
            self.assertIn(after - before, (0, 1), "the clock missed a second or went back: %r" % times)

    def test_event_falls_due_on_time_and_the_directory_is_reported_once(self):
        # Start 14:30:20, the event at 14:31: about 25 seconds of it with the
        # scan out, more than two scan spacings.
        w, run = self.start(events=[Event("X", hour=14, minute=31, errorlevel=40)])
        run.wait_for(event_exit(0, 40), timeout=30)
        self.assert_ends_while_stalled(run)
        self.assertEqual(run.wait(), 40)
        match_output(self, run.output, start_lines(next_event(0, 40, "250619 14:31")) + [
            Clocks(), NOT_RESPONDING, Clocks(), event_exit(0, 40)])
        self.assertEqual(run.output.count(b"Not responding"), 1)
        self.assert_clock_runs(run.output)
        exit_clock = clock_lines(run.output)[-1]
        self.assertEqual(exit_clock.seconds, seconds("14:31:00"), "the event fired late")
        self.assertEqual(last_run(w.read(w.event_file), 0), THURSDAY)

    def test_alt_q_exits(self):
        _, run = self.start(tty=True)
        run.wait_keyboard()
        run.wait_for(NOT_RESPONDING, timeout=10)
        run.send(KEY_ALT_Q)
        run.wait_for(EXITING, timeout=3)
        self.assert_ends_while_stalled(run)
        self.assertEqual(run.wait(), 10)

    def test_the_scan_that_comes_back_is_acted_on(self):
        # An exit semaphore appears while the scan waits: the scan finds it
        # when the directory answers, and it is taken (deleted) at once.
        _, run = self.start(settings=["/semaphore=DONE.FLG /errorlevel=30"])
        self.fs.command("add FDXIT1.6")
        run.wait_for(NOT_RESPONDING, timeout=10)
        self.assertIsNone(run.proc.poll())
        answered = time.monotonic()
        self.fs.answer()
        self.assertEqual(run.wait(), 6)
        self.assertLess(time.monotonic() - answered, 3, "the answer of the directory was not acted on")
        self.assertFalse(os.path.exists(os.path.join(self.fs.mountpoint, "FDXIT1.6")))
        match_output(self, run.output, start_lines() + [Clocks(), NOT_RESPONDING, Clocks(),
                                                         semaphore_exit("FDXIT1.6", 6)])
        self.assert_clock_runs(run.output)

    def test_a_configured_directory_that_does_not_answer_is_the_one_named(self):
        _, run = self.start(settings=["/semaphore=C:\\FLAGS\\DONE.FLG /errorlevel=30"], stalled="flags")
        self.fs.command("add DONE.FLG")
        flags = dos("C:\\FLAGS\\ : Not responding\r\n")
        run.wait_for(flags, timeout=10)
        self.fs.answer()
        self.assertEqual(run.wait(), 30)
        found = Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 \d\d:\d\d:\d\d\r\r\n")
        match_output(self, run.output, start_lines() + [
            Clocks(), flags, Clocks(), found, Clocks(), semaphore_exit("C:\\FLAGS\\DONE.FLG", 30)])


if __name__ == "__main__":
    unittest.main()
