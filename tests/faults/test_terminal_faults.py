"""The terminal going away and signals arriving at any moment: the process
ends by the signal (as its caller expects) with the terminal's modes put
back, and every file is whole: the event file holds its old bytes or the
one mark of a completed firing, nothing else."""

import os
import random
import signal
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from faults_support import WAITING, at, cpu_seconds, wait_until  # noqa: E402
from harness import (KEY_ALT_K, KEY_ALT_Q, KEY_ALT_Z, Clock, Clocks, Event, FdWorld, Run, banner, dos,  # noqa: E402
                     match_output, packed_date, require_programs)

THURSDAY = packed_date(2025, 6, 19)
RECORDS = [Event("@", fill=0x10), Event("X", hour=14, minute=31, errorlevel=40, fill=0x20)]


def setUpModule():
    require_programs()


def world(test):
    w = FdWorld(test)
    w.write_setup()
    w.write_settings(["/scancode=3b00 /key=F1 /errorlevel=20"])
    path = w.write_events("EVENT1.FD", RECORDS)
    return w, path


def marked(data, number):
    b = bytearray(data)
    b[number * 22 + 14:number * 22 + 16] = THURSDAY.to_bytes(2, "little")
    return bytes(b)


class TerminalFaults(unittest.TestCase):
    def waiting_run(self, **kwargs):
        w, path = world(self)
        run = Run(self, w, env=w.env(FAKETIME=at("10:00:00")), **kwargs)
        run.wait_for(WAITING)
        run.wait_clocks(2)
        self.assertNotEqual(run.modes(), run.modes_before, "the wait loop reads keys without line editing")
        return w, run

    def test_sighup(self):
        _, run = self.waiting_run()
        run.signal(signal.SIGHUP)
        self.assertEqual(run.wait(), -signal.SIGHUP)
        self.assertEqual(run.modes(), run.modes_before)

    def test_terminal_hangs_up(self):
        # The other side of the terminal closes: the kernel sends SIGHUP to
        # the program, which controls the terminal, and it ends by it.
        _, run = self.waiting_run()
        os.close(run.master)
        run.master = None
        self.assertEqual(run.wait(), -signal.SIGHUP)

    def test_hang_up_while_sighup_is_ignored(self):
        # Started with SIGHUP ignored (nohup): the program keeps running
        # after the terminal is gone, without spinning on the dead terminal,
        # and still ends by an exit semaphore with its errorlevel.
        old = signal.signal(signal.SIGHUP, signal.SIG_IGN)  # inherited by the child
        try:
            w, run = self.waiting_run()
        finally:
            signal.signal(signal.SIGHUP, old)
        os.close(run.master)
        run.master = None
        time.sleep(0.5)
        self.assertIsNone(run.proc.poll(), "ended although SIGHUP is ignored")
        used = cpu_seconds(run.proc.pid)
        time.sleep(3)
        self.assertIsNone(run.proc.poll())
        self.assertLess(cpu_seconds(run.proc.pid) - used, 0.75, "the program spins on the hung-up terminal")
        open(w.fd("FDXIT1.6"), "w").close()
        self.assertEqual(run.wait(), 6)

    def test_signals_at_any_point(self):
        # The event falls due 0.2 s after the start: a signal lands in
        # start-up, in the wait, in the firing or after the exit.
        # How long a run takes here, signal or not, sets the range.
        w, _ = world(self)
        started = time.monotonic()
        self.assertEqual(Run(self, w, env=w.env(FAKETIME=at("14:30:58"))).wait(), 40)
        span = 1.5 * (time.monotonic() - started)
        rnd = random.Random(1)
        sigs = [signal.SIGTERM, signal.SIGINT, signal.SIGQUIT, signal.SIGHUP]
        outcomes = set()
        for n in range(32):
            sig = sigs[n % len(sigs)]
            delay = rnd.uniform(0, span)
            with self.subTest(run=n, signal=sig.name, delay=round(delay, 4)):
                w, path = world(self)
                before = w.read(path)
                run = Run(self, w, env=w.env(FAKETIME=at("14:30:58")))
                time.sleep(delay)
                try:
                    run.signal(sig)
                except ProcessLookupError:
                    pass
                code = run.wait()
                self.assertIn(code, (40, -sig), run.output)
                outcomes.add(code == 40)
                self.assertEqual(run.modes(), run.modes_before)
                after = w.read(path)
                # Whole either way, and marked exactly when the exit came:
                # a signal during the firing waits for the exit.
                self.assertEqual(after, marked(before, 1) if code == 40 else before)
                self.assertEqual(sorted(os.listdir(w.fd_dir)), ["EVENT1.FD", "SETUP.FD"])
        self.assertEqual(outcomes, {True, False}, "the signals all fell on one side of the exit")


NEXT_EVENT = dos("Next event: 1, errorlevel  40, at 250619 14:31\r\n")
EXITING = dos("Exiting ...\r\n")


def job_script(w, lines):
    """A shell with job control around the program, as an operator's
    interactive shell runs it: the program is a job of its own."""
    script = w.path("job.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nset -m\n%s\n" % "\n".join(line.replace("PROGRAM", "'%s'" % w.program) for line in lines))
    os.chmod(script, 0o755)
    return script


def is_programs(modes, before, output_taken=True):
    """Whether the terminal is in the program's modes: no line editing, no
    echo, and output processing off exactly when the program writes to the
    terminal; no other output flag changed."""
    oflag = before[1] & ~termios.OPOST if output_taken else before[1]
    return not modes[3] & (termios.ICANON | termios.ECHO) and modes[1] == oflag


class TerminalOutput(unittest.TestCase):
    """The terminal's output processing (ONLCR) on, as on a real terminal:
    the bytes the program writes reach the device as they are (CR CR LF for
    a line end), and the modes found at start come back on every way out."""

    def waiting_run(self, video="BIOS", **kwargs):
        w, _ = world(self)
        kwargs.setdefault("env", w.env(FAKETIME=at("10:00:00"), VIDEO=video))
        run = Run(self, w, opost=True, **kwargs)
        # The text alone: how its line end arrives is what the tests check.
        screen = "stdout" if video == "DOS" and "stdout" not in kwargs else "tty"
        run.wait_for(b"Waiting for semaphore or event", stream=screen)
        run.wait_keyboard()
        self.assertTrue(run.modes_before[1] & termios.OPOST and run.modes_before[1] & termios.ONLCR)
        return w, run

    def test_bytes_reach_the_device_as_written(self):
        # Standard output that is the terminal counts as the screen too.
        for video, stdout in (("BIOS", None), ("INT29", None), ("DOS", "tty")):
            with self.subTest(video=video):
                _, run = self.waiting_run(video, stdout=stdout)
                self.assertTrue(is_programs(run.modes(), run.modes_before))
                run.send(KEY_ALT_K)
                run.wait_for(" F1          : \r\n", stream="tty")
                run.send(KEY_ALT_Q)
                self.assertEqual(run.wait(), 10)
                self.assertEqual(run.modes(), run.modes_before)
                match_output(self, run.tty_output, [
                    banner(1), Clock(), NEXT_EVENT, Clock(), WAITING, Clocks(),
                    dos("\r\n"), Clock(), dos(" F1          : \r\n"), Clock(), dos("\r\n"), Clock(),
                    Clocks(), EXITING], start="2025-06-19 10:00:00")

    def test_modes_come_back_on_every_way_out(self):
        # With standard output a pipe (VIDEO=DOS) the program writes nothing
        # to the terminal, and its output side is left as it is.
        ends = [("Alt-Q", KEY_ALT_Q, 10), ("Ctrl-C", b"\x03", -signal.SIGINT),
                ("SIGTERM", signal.SIGTERM, -signal.SIGTERM), ("SIGHUP", signal.SIGHUP, -signal.SIGHUP)]
        for video in ("BIOS", "DOS"):
            for how, end, status in ends:
                with self.subTest(video=video, end=how):
                    _, run = self.waiting_run(video)
                    self.assertTrue(is_programs(run.modes(), run.modes_before, output_taken=video != "DOS"))
                    if isinstance(end, bytes):
                        run.send(end)
                    else:
                        run.signal(end)
                    self.assertEqual(run.wait(), status)
                    self.assertEqual(run.modes(), run.modes_before)

    def test_shell_runs_with_the_modes_found_at_start(self):
        w, _ = world(self)
        report = w.path("shell-modes")
        shell = w.path("shell.sh")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\nstty -g > '%s'\n" % report)
        os.chmod(shell, 0o755)
        _, run = self.waiting_run(env=w.env(FAKETIME=at("10:00:00"), VIDEO="BIOS", COMSPEC=shell))
        run.send(KEY_ALT_Z)
        run.wait_for("Returning ...\r\n", stream="tty")
        self.assertTrue(is_programs(run.modes(), run.modes_before), "the wait's modes again")
        run.send(KEY_ALT_Q)
        self.assertEqual(run.wait(), 10)
        self.assertEqual(run.modes(), run.modes_before)
        expected = subprocess.run(["stty", "-g"], stdin=run.slave, capture_output=True, check=True).stdout
        with open(report, "rb") as f:
            self.assertEqual(f.read(), expected)

    def test_stop_and_continue(self):
        # Ctrl-Z stops the job with the modes found at start; the shell's fg
        # gives the terminal back to the program, which takes it again.
        w, _ = world(self)
        script = job_script(w, ["PROGRAM", "echo stopped $? >&2", "read line", "fg >/dev/null"])
        _, run = self.waiting_run(executable=script)
        run.send(b"\x1a")
        run.wait_for(b"stopped 148\n", stream="stderr")
        self.assertEqual(run.modes(), run.modes_before)
        run.send(b"\n")
        self.assertTrue(wait_until(lambda: is_programs(run.modes(), run.modes_before), 10), run.modes())
        run.send(KEY_ALT_Q)
        self.assertEqual(run.wait(), 10)
        self.assertEqual(run.modes(), run.modes_before)

    def test_background_job_leaves_the_modes_alone(self):
        # A job that is not in the terminal's foreground writes to it (the
        # terminal allows that) but changes none of its modes.
        w, _ = world(self)
        script = job_script(w, ["PROGRAM &", "wait $!"])
        run = Run(self, w, env=w.env(FAKETIME=at("10:00:00"), VIDEO="BIOS"), opost=True, executable=script)
        run.wait_for(b"Waiting for semaphore or event", stream="tty")
        before = len(run.tty_output)
        self.assertTrue(wait_until(lambda: len(run.tty_output) > before, 10), "the clock stopped")
        self.assertEqual(run.modes(), run.modes_before)
        open(w.fd("FDXIT1.5"), "w").close()
        self.assertEqual(run.wait(), 5)
        self.assertEqual(run.modes(), run.modes_before)


if __name__ == "__main__":
    unittest.main()
