"""The operator's keys, typed on a real terminal, and the terminal the
program leaves behind."""

import os
import signal
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.output import EXITING, WAITING, Clock, Clocks, dos, key_exit, match_output, start_lines  # noqa: E402
from harness.process import Run  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.terminal import (KEY_ALT_K, KEY_ALT_Q, KEY_ALT_Z, KEY_F1, KEY_F2, KEY_F3, KEY_UP,  # noqa: E402
                              shell_reporting_modes)
from harness.world import FdWorld  # noqa: E402

KEY_F11 = b"\x1b[23~"
START_LINES = start_lines()

SETTINGS = [
    "scancode=3b00 /key=F1 /errorlevel=20 /description=Mail   ; the first switch needs no slash",
    '/scancode=3c00 /key=F2 /errorlevel=300 /description="Fax, urgent; now"',
    "/scancode=3b00 /key=Other /errorlevel=21     ; F1 again: the first entry wins",
    "/scancode=3d00 /key=F3 /errorlevel=0 /description=Unbound",
    "/scancode=1000 /key=AltQ /errorlevel=99",
    "/scancode=3e00 /key=VeryLongKeyName1 /errorlevel=22 /description=Four",
    "/semaphore=NEVER.FLG /errorlevel=5",
]


def setUpModule():
    require_programs()


def world(test, enhanced=False):
    return FdWorld.with_files(test, settings=SETTINGS, enhanced=enhanced)


def waiting(test, w, stream="stdout", **kwargs):
    """A run that waits for keys."""
    run = Run(test, w, **kwargs)
    run.wait_for(WAITING, stream=stream)
    run.wait_keyboard()
    return run


class Keys(unittest.TestCase):
    def test_keys_that_end_the_program(self):
        cases = [
            (KEY_F1, key_exit("F1", 20), 20),
            (KEY_F2, key_exit("F2", 300), 44),
            (b"\x1bOS", key_exit("VeryLongKeyName", 22), 22),
            (KEY_ALT_Q, EXITING, 10),
            (b"\x1bQ", EXITING, 10),  # Alt-Shift-Q is Alt-Q to the BIOS
        ]
        for keys, message, status in cases:
            with self.subTest(keys=keys):
                run = waiting(self, world(self))
                run.send(keys)
                self.assertEqual(run.wait(), status)
                match_output(self, run.output, START_LINES + [Clocks(), message])
                self.assertEqual(run.modes(), run.modes_before, "terminal modes restored")

    def test_key_list(self):
        run = waiting(self, world(self))
        run.send(KEY_ALT_K)
        run.wait_for(" VeryLongKeyN: Four\r\n")
        run.send(KEY_ALT_Q)
        self.assertEqual(run.wait(), 10)
        match_output(self, run.output, START_LINES + [
            Clocks(), dos("\r\n"), Clock(),
            dos(" F1          : Mail\r\n"), Clock(),
            dos(" F2          : Fax, urgent; now\r\n"), Clock(),
            dos(" Other       : \r\n"), Clock(),
            dos(" AltQ        : \r\n"), Clock(),
            dos(" VeryLongKeyN: Four\r\n"), Clock(),
            dos("\r\n"), Clock(), Clocks(), EXITING])

    def test_unbound_keys_one_per_second(self):
        # Typed at once, they are taken one a second, in order.
        run = waiting(self, world(self))
        run.send(b"a" + KEY_F3 + KEY_UP + b"\x1bx")
        run.wait_for("Key pressed: 2d00h\r\n")
        run.send(KEY_ALT_Q)
        self.assertEqual(run.wait(), 10)
        pieces = list(START_LINES)
        for word in ("1e61", "3d00", "4800", "2d00"):
            pieces += [Clocks(name="before"), dos("Key pressed: %sh\r\n" % word)]
        r = match_output(self, run.output, pieces + [Clocks(), EXITING])
        for earlier, later in zip(r.before, r.before[1:]):
            self.assertGreater(later[-1], earlier[-1], "one key per second")

    def test_what_a_terminal_answers_is_no_key(self):
        # Mouse reports, device attributes, OSC and DCS answers, paste
        # markers and bytes that are no UTF-8: no "Key pressed" line, and an
        # Alt-Q behind them ends the program within a few seconds, not after
        # a key a second for each.
        burst = b"".join([b"\x1b[M !!", b"\x1b[<0;10;20M", b"\x1b[<0;10;20m"] * 6)
        burst += b"\x1b[?62;22c\x1b[>41;390;0c\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b]10;rgb:0/0/0\x07"
        burst += b"\x1bP1$r0m\x1b\\\x1b[200~\x1b[201~\x1b[1;\x01P" + b"\xf1\xe9" * 64
        run = waiting(self, world(self))
        run.send(burst + KEY_ALT_Q)
        self.assertEqual(run.wait(), 10)
        r = match_output(self, run.output, START_LINES + [Clocks(name="before"), EXITING])
        self.assertLessEqual(len(r.before), 5, "Alt-Q waited behind the burst")

    def test_enhanced_keyboard_from_the_system_file(self):
        # F11 exists only for the enhanced keyboard functions; the standard
        # ones drop it.
        for enhanced, words in ((False, ["1e61"]), (True, ["8500", "1e61"])):
            with self.subTest(enhanced=enhanced):
                run = waiting(self, world(self, enhanced=enhanced))
                run.send(KEY_F11 + b"a")
                run.wait_for("Key pressed: 1e61h\r\n")
                run.send(KEY_ALT_Q)
                self.assertEqual(run.wait(), 10)
                pieces = list(START_LINES)
                for word in words:
                    pieces += [Clocks(), dos("Key pressed: %sh\r\n" % word)]
                match_output(self, run.output, pieces + [Clocks(), EXITING])


class Terminal(unittest.TestCase):
    def test_modes_restored_when_a_signal_ends_it(self):
        # The program dies by the signal, as its caller expects, with the
        # terminal as it was.
        cases = [("kill", signal.SIGTERM), ("Ctrl-C", signal.SIGINT), ("SIGHUP", signal.SIGHUP)]
        for how, sig in cases:
            with self.subTest(how=how):
                run = waiting(self, world(self))
                if how == "Ctrl-C":
                    run.send(b"\x03")
                else:
                    run.signal(sig)
                self.assertEqual(run.wait(), -sig)
                self.assertEqual(run.modes(), run.modes_before)
                match_output(self, run.output, START_LINES + [Clocks()])

    def test_screen_channel_writes_to_the_terminal(self):
        # VIDEO unset: the BIOS channel, the terminal; standard output stays
        # empty.
        w = world(self)
        run = waiting(self, w, stream="tty", env=w.env(VIDEO=None))
        run.send(KEY_F1)
        self.assertEqual(run.wait(), 20)
        self.assertEqual(run.output, b"")
        match_output(self, run.tty_output, START_LINES + [Clocks(), key_exit("F1", 20)])

    def test_shell_key(self):
        # Alt-Z runs COMSPEC on the terminal as it was before the program
        # started, and the wait goes on afterwards; a COMSPEC that names no
        # program runs nothing, and the wait goes on all the same.
        for runs in (True, False):
            with self.subTest(runs=runs):
                w = world(self)
                shell = shell_reporting_modes(w)
                run = waiting(self, w, env=w.env(COMSPEC=shell.path if runs else w.path("no-such-shell")))
                run.send(KEY_ALT_Z)
                run.wait_for("Returning ...\r\n")
                run.send(KEY_ALT_Q)
                self.assertEqual(run.wait(), 10)
                match_output(self, run.output, START_LINES + [
                    Clocks(), dos("Shelling to DOS ...\r\n"), dos("\r\n\r\n"), Clock(), dos("Returning ...\r\n"),
                    Clock(), Clocks(), EXITING])
                self.assertEqual(run.modes(), run.modes_before)
                self.assertEqual(os.path.exists(shell.report), runs)
                if runs:
                    # Now that the program has restored the terminal: the modes it had.
                    expected = subprocess.run(["stty", "-g"], stdin=run.slave, capture_output=True,
                                              check=True).stdout
                    with open(shell.report, "rb") as f:
                        self.assertEqual(f.read(), expected)


    def test_shell_key_talks_on_the_terminal_with_the_output_in_a_log(self):
        # Standard output and error go to a log, the screen is the terminal
        # (VIDEO not set): the shell's input and output are the terminal.
        w = world(self)
        shell = w.path("shell.sh")
        report = w.path("shell-fds")
        with open(shell, "w") as f:
            # Whether each of the shell's own descriptors is a terminal.
            f.write("#!/bin/sh\nseen=\nfor fd in 0 1 2; do if [ -t $fd ]; then seen=\"$seen tty\"; else seen=\"$seen other\"; "
                    "fi; done\necho $seen > '%s'\n" % report)
        os.chmod(shell, 0o755)
        log = open(w.path("log.txt"), "wb")
        self.addCleanup(log.close)
        run = waiting(self, w, stream="tty", env=w.env(VIDEO=None, COMSPEC=shell), stdout=log)
        run.send(KEY_ALT_Z)
        run.wait_for("Returning ...\r\n", stream="tty")
        run.send(KEY_ALT_Q)
        self.assertEqual(run.wait(), 10)
        with open(report) as f:
            self.assertEqual(f.read().split(), ["tty"] * 3)


if __name__ == "__main__":
    unittest.main()
