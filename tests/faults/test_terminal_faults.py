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

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import DAY, THURSDAY, at  # noqa: E402
from harness.files import DUE_AT_14_31, marked  # noqa: E402
from harness.output import (EXITING, WAITING_TEXT, Clock, Clocks, dos, match_output,  # noqa: E402
                            next_event, start_lines)
from harness.process import Run, wait_until, waiting_run  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.terminal import KEY_ALT_K, KEY_ALT_Q, KEY_ALT_Z, shell_reporting_modes  # noqa: E402
from harness.world import FdWorld  # noqa: E402


def setUpModule():
    require_programs()


def world(test):
    return FdWorld.with_files(test, settings=["/scancode=3b00 /key=F1 /errorlevel=20"], events=DUE_AT_14_31)


class TerminalFaults(unittest.TestCase):
    def waiting_run(self, **kwargs):
        w = world(self)
        run = waiting_run(self, w, env=w.env(FAKETIME=at("10:00:00")), **kwargs)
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
        run.assert_idle("ended although SIGHUP is ignored", "the program spins on the hung-up terminal")
        open(w.fd("FDXIT1.6"), "w").close()
        self.assertEqual(run.wait(), 6)

    def test_flood_of_input_that_is_no_key(self):
        # 32 KiB of mouse reports, terminal answers, paste markers and bytes
        # that are no UTF-8, more than the terminal's buffer holds: the
        # program reads through it without a "Key pressed" line, and the
        # Alt-Q behind it ends the program soon after.
        rnd = random.Random(7)
        pieces = [lambda: b"\x1b[M" + bytes(rnd.randrange(0x20, 0x100) for _ in range(3)),
                  lambda: b"\x1b[<%d;%d;%dM" % (rnd.randrange(64), rnd.randrange(1, 300), rnd.randrange(1, 100)),
                  lambda: b"\x1b[?62;22c", lambda: b"\x1b[>41;390;0c", lambda: b"\x1b[200~", lambda: b"\x1b[201~",
                  lambda: b"\x1b]11;rgb:%04x/0000/ffff\x1b\\" % rnd.randrange(0x10000),
                  lambda: b"\x1bP1$r0m\x1b\\", lambda: bytes(rnd.randrange(0xf8, 0x100) for _ in range(40))]
        flood = b""
        while len(flood) < 32768:
            flood += rnd.choice(pieces)()
        _, run = self.waiting_run()
        run.send(flood + KEY_ALT_Q)
        self.assertEqual(run.wait(timeout=10), 10)
        self.assertNotIn(b"Key pressed", run.output)
        self.assertEqual(run.modes(), run.modes_before)

    def test_signals_at_any_point(self):
        # The event falls due 0.2 s after the start: a signal lands in
        # start-up, in the wait, in the firing or after the exit.
        # How long a run takes here, signal or not, sets the range.
        w = world(self)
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
                w = world(self)
                before = w.read(w.event_file)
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
                after = w.read(w.event_file)
                # Whole either way, and marked exactly when the exit came:
                # a signal during the firing waits for the exit.
                self.assertEqual(after, marked(before, 1, THURSDAY) if code == 40 else before)
                self.assertEqual(sorted(os.listdir(w.fd_dir)), ["EVENT1.FD", "SETUP.FD"])
        self.assertEqual(outcomes, {True, False}, "the signals all fell on one side of the exit")


NEXT_EVENT = next_event(1, 40, "250619 14:31")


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
    oflag = before.oflag & ~termios.OPOST if output_taken else before.oflag
    return not modes.lflag & (termios.ICANON | termios.ECHO) and modes.oflag == oflag


class TerminalOutput(unittest.TestCase):
    """The terminal's output processing (ONLCR) on, as on a real terminal:
    the bytes the program writes reach the device as they are (CR CR LF for
    a line end), and the modes found at start come back on every way out."""

    def waiting_run(self, video="BIOS", **kwargs):
        w = world(self)
        kwargs.setdefault("env", w.env(FAKETIME=at("10:00:00"), VIDEO=video))
        run = Run(self, w, opost=True, **kwargs)
        # The text alone: how its line end arrives is what the tests check.
        screen = "stdout" if video == "DOS" and "stdout" not in kwargs else "tty"
        run.wait_for(WAITING_TEXT, stream=screen)
        run.wait_keyboard()
        self.assertTrue(run.modes_before.oflag & termios.OPOST and run.modes_before.oflag & termios.ONLCR)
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
                match_output(self, run.tty_output, start_lines(NEXT_EVENT) + [
                    Clocks(), dos("\r\n"), Clock(), dos(" F1          : \r\n"), Clock(), dos("\r\n"), Clock(),
                    Clocks(), EXITING], start=DAY + " 10:00:00")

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
        w = world(self)
        shell = shell_reporting_modes(w)
        _, run = self.waiting_run(env=w.env(FAKETIME=at("10:00:00"), VIDEO="BIOS", COMSPEC=shell.path))
        run.send(KEY_ALT_Z)
        run.wait_for("Returning ...\r\n", stream="tty")
        self.assertTrue(is_programs(run.modes(), run.modes_before), "the wait's modes again")
        run.send(KEY_ALT_Q)
        self.assertEqual(run.wait(), 10)
        self.assertEqual(run.modes(), run.modes_before)
        expected = subprocess.run(["stty", "-g"], stdin=run.slave, capture_output=True, check=True).stdout
        with open(shell.report, "rb") as f:
            self.assertEqual(f.read(), expected)

    def test_stop_and_continue(self):
        # Ctrl-Z stops the job with the modes found at start; the shell's fg
        # gives the terminal back to the program, which takes it again.
        w = world(self)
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
        w = world(self)
        script = job_script(w, ["PROGRAM &", "wait $!"])
        run = Run(self, w, env=w.env(FAKETIME=at("10:00:00"), VIDEO="BIOS"), opost=True, executable=script)
        run.wait_for(WAITING_TEXT, stream="tty")
        before = len(run.tty_output)
        self.assertTrue(wait_until(lambda: len(run.tty_output) > before, 10), "the clock stopped")
        self.assertEqual(run.modes(), run.modes_before)
        open(w.fd("FDXIT1.5"), "w").close()
        self.assertEqual(run.wait(), 5)
        self.assertEqual(run.modes(), run.modes_before)


if __name__ == "__main__":
    unittest.main()
