"""Standard output closed, on a full disk, a dead pipe or one nobody reads:
every write fails or is never taken, and the program neither loops on that,
nor crashes, nor waits for it. It waits as usual (without spinning) and ends
with the exit code of what ended it."""

import fcntl
import os
import signal
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import DAY, THURSDAY, at  # noqa: E402
from harness.files import DUE_AT_14_31, marked, settings_name  # noqa: E402
from harness.output import Clock, Clocks, banner, clock_lines, match_output, semaphore_exit  # noqa: E402
from harness.process import Run, wait_until  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402


def setUpModule():
    require_programs()


# Room for the banner and one clock line, not for the line after them.
FEW_BYTES = 40


def stalled_pipe(room):
    """A pipe whose reader hangs: one page, full of dots but for `room`
    bytes. Returns (read end, write end); the write end is blocking, as a
    shell hands it over."""
    r, w = os.pipe()
    page = os.sysconf("SC_PAGE_SIZE")
    fcntl.fcntl(w, fcntl.F_SETPIPE_SZ, page)
    size = fcntl.fcntl(w, fcntl.F_GETPIPE_SZ)
    os.set_blocking(w, False)
    filled = 0
    while filled < size - room:
        filled += os.write(w, b"." * min(page, size - room - filled))
    os.set_blocking(w, True)
    return r, w


def waiting_for_output(pid):
    """Whether the process waits for room on its output: in a pipe write,
    or in a poll (the wait loop itself sleeps, and its keyboard peeks)."""
    with open("/proc/%d/wchan" % pid) as f:
        where = f.read()
    return "pipe_write" in where or "poll" in where


def read_to_end(fd, data=None):
    """Everything a pipe holds until its last writer closes it, added to
    `data` as it comes."""
    data = bytearray() if data is None else data
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            return bytes(data)
        data += chunk


class BrokenOutput:
    """Standard output of one kind of broken; `open` gives what Run takes."""

    def __init__(self, name):
        self.name = name
        self.keep = []

    def open(self):
        if self.name == "closed":
            return "closed"
        if self.name == "full disk":
            f = open("/dev/full", "wb")
            self.keep.append(f)
            return f
        if self.name.startswith("stalled"):
            r, w = stalled_pipe(FEW_BYTES if self.name.endswith("few bytes free") else 0)
            self.keep += [r, w]
            return w
        r, w = os.pipe()
        os.close(r)  # a pipe nobody reads: EPIPE (SIGPIPE is ignored by the program)
        self.keep.append(w)
        return w

    def close(self):
        for k in self.keep:
            k.close() if hasattr(k, "close") else os.close(k)


KINDS = ["closed", "full disk", "broken pipe", "stalled pipe", "stalled pipe, few bytes free"]


class OutputFaults(unittest.TestCase):
    def world(self):
        w = FdWorld.with_files(self, settings=["/scancode=3b00 /key=F1 /errorlevel=20 /description=Mail"],
                               events=DUE_AT_14_31)
        return w, w.event_file

    def test_event_fires_with_output_failing(self):
        # The event was missed earlier today: it fires at the first pass,
        # its mark is written, and its errorlevel is the exit code.
        for kind in KINDS:
            for video in ("DOS", "BIOS"):
                with self.subTest(output=kind, video=video):
                    w, path = self.world()
                    before = w.read(path)
                    out = BrokenOutput(kind)
                    self.addCleanup(out.close)
                    run = Run(self, w, env=w.env(FAKETIME=at("14:31:05"), VIDEO=video), tty=False, stdout=out.open())
                    self.assertEqual(run.wait(20), 40)
                    self.assertEqual(w.read(path), marked(before, 1, THURSDAY))
                    self.assertEqual(run.stderr, b"")

    def test_waits_without_spinning(self):
        # Three seconds of a running clock that can't be written cost far
        # less than a second of processor time; then an exit semaphore ends
        # the program with its errorlevel.
        for kind in KINDS:
            with self.subTest(output=kind):
                w, _ = self.world()
                out = BrokenOutput(kind)
                self.addCleanup(out.close)
                run = Run(self, w, env=w.env(FAKETIME=at("10:00:00")), tty=False, stdout=out.open())
                run.assert_idle("ended at start-up", "the program spins while output fails")
                open(w.fd("FDXIT1.5"), "w").close()
                self.assertEqual(run.wait(20), 5)
                self.assertFalse(os.path.exists(w.fd("FDXIT1.5")))

    def test_all_standard_handles_closed(self):
        # Files the program opens take the free low descriptors; text meant
        # for standard output must never land in one of them.
        w, path = self.world()
        before = w.read(path)
        settings = w.read(settings_name(w.program))
        setup = w.read(w.fd("SETUP.FD"))

        def close_all():
            os.close(0)
            os.close(2)
        run = Run(self, w, env=w.env(FAKETIME=at("14:31:05")), tty=False, stdout="closed", preexec_fn=close_all)
        self.assertEqual(run.wait(20), 40)
        self.assertEqual(w.read(path), marked(before, 1, THURSDAY))
        self.assertEqual(w.read(w.fd("SETUP.FD")), setup)
        self.assertEqual(w.read(settings_name(w.program)), settings)


    def test_inherited_alarm_still_fires(self):
        # A script's guard: an alarm armed before the program started. Each
        # write to a device other than the terminal is bounded by a timer of
        # the program's own, so the alarm keeps its time and its default
        # action ends the program.
        for video in ("DOS", "BIOS"):
            with self.subTest(video=video):
                w, path = self.world()
                before = w.read(path)
                null = open(os.devnull, "wb")
                self.addCleanup(null.close)

                def arm_alarm():
                    signal.signal(signal.SIGALRM, signal.SIG_DFL)
                    signal.setitimer(signal.ITIMER_REAL, 3.0)
                run = Run(self, w, env=w.env(FAKETIME=at("10:00:00"), VIDEO=video), tty=False, stdout=null,
                          preexec_fn=arm_alarm)
                self.assertEqual(run.wait(15), -signal.SIGALRM, "the alarm armed before the start was lost")
                self.assertGreaterEqual(run.elapsed(), 2.5)
                self.assertEqual(w.read(path), before)


class StalledOutput(unittest.TestCase):
    """A display nobody reads (a hung log reader, a stalled ssh session or
    serial line) holds up no write for long: what it does not take is
    dropped, and events, semaphores and signals work as usual."""

    def world(self):
        w = FdWorld.with_files(self, events=DUE_AT_14_31)
        return w, w.event_file

    def stalled_stdout(self):
        r, w = stalled_pipe(0)
        self.addCleanup(os.close, r)
        self.addCleanup(os.close, w)
        return r, w

    def test_ending_signal_during_a_stalled_write(self):
        # At the real speed of the clock, so that every write waits its
        # whole bound. While the program waits, SIGTERM ends it at once; once
        # the event is marked it waits for the exit, which the stalled
        # "Event ..." line holds up no longer than its bound.
        cases = [("waiting", "10:00:00", -signal.SIGTERM, False), ("firing", "14:30:58", 40, True)]
        for name, start, status, fires in cases:
            with self.subTest(name):
                w, path = self.world()
                before = w.read(path)
                _, out = self.stalled_stdout()
                run = Run(self, w, env=w.env(FAKETIME=at(start, speed=1)), stdout=out)
                if fires:
                    self.assertTrue(wait_until(lambda: w.read(path) != before, 10), "the event was not marked")
                else:
                    run.wait_keyboard()  # the terminal is the program's: its modes must come back
                self.assertTrue(wait_until(lambda: waiting_for_output(run.proc.pid), 10), "no write waits")
                run.signal(signal.SIGTERM)
                self.assertEqual(run.wait(3), status)
                self.assertEqual(w.read(path), marked(before, 1, THURSDAY) if fires else before)
                self.assertEqual(run.modes(), run.modes_before)

    def test_pipe_with_a_few_bytes_free(self):
        # What fits goes in whole: the banner and one clock line; the lines
        # after them fit nowhere and are dropped whole, for every channel.
        for video in ("DOS", "BIOS"):
            with self.subTest(video=video):
                w, path = self.world()
                before = w.read(path)
                r, out = stalled_pipe(FEW_BYTES)
                self.addCleanup(os.close, r)
                run = Run(self, w, env=w.env(FAKETIME=at("14:31:05"), VIDEO=video), tty=False, stdout=out)
                os.close(out)
                self.assertEqual(run.wait(10), 40)
                self.assertEqual(w.read(path), marked(before, 1, THURSDAY))
                got = read_to_end(r)
                filler = os.sysconf("SC_PAGE_SIZE") - FEW_BYTES
                self.assertEqual(got[:filler], b"." * filler)
                match_output(self, got[filler:], [banner(1), Clock()], start=DAY + " 14:31:05")

    def test_output_goes_on_whole_after_a_stall(self):
        # The reader hangs through the start-up, then reads again: the lines
        # it missed are gone, not written late, and the clock comes back.
        w, _ = self.world()
        r, out = stalled_pipe(0)
        self.addCleanup(os.close, r)
        run = Run(self, w, env=w.env(FAKETIME=at("10:00:00")), tty=False, stdout=out)
        os.close(out)
        time.sleep(2)  # five start-up lines, each given up within its bound
        self.assertIsNone(run.proc.poll())
        got = bytearray()
        reader = threading.Thread(target=read_to_end, args=(r, got), daemon=True)
        reader.start()
        self.assertTrue(wait_until(lambda: len(clock_lines(bytes(got))) >= 2, 10), bytes(got))
        open(w.fd("FDXIT1.5"), "w").close()
        self.assertEqual(run.wait(20), 5)
        reader.join(5)
        filler = os.sysconf("SC_PAGE_SIZE")
        self.assertEqual(bytes(got[:filler]), b"." * filler)
        match_output(self, bytes(got[filler:]), [Clocks(), semaphore_exit("FDXIT1.5", 5)], start=DAY + " 10:00:00")

    def test_terminal_that_takes_nothing(self):
        # The screen channels write to the terminal: a session whose other
        # side reads nothing stalls them, and the event fires all the same.
        for video in ("BIOS", "INT29"):
            with self.subTest(video=video):
                w, path = self.world()
                before = w.read(path)
                run = Run(self, w, env=w.env(FAKETIME=at("14:30:57"), VIDEO=video), read_tty=False)
                filler = os.open(os.ttyname(run.slave), os.O_WRONLY | os.O_NOCTTY | os.O_NONBLOCK)
                self.addCleanup(os.close, filler)

                def fill():
                    try:
                        while True:
                            os.write(filler, b"." * 1024)
                    except BlockingIOError:
                        pass
                fill()
                time.sleep(0.05)  # the terminal moves what it holds on
                fill()
                self.assertEqual(run.wait(10), 40)
                self.assertEqual(w.read(path), marked(before, 1, THURSDAY))
                self.assertEqual(run.modes(), run.modes_before)


if __name__ == "__main__":
    unittest.main()
