"""The Windows program under wine: start-up lines and exit codes, an event
firing and its mark, FD exit and configured semaphores, a bound key and
Alt-Q, under a controlled clock (libfaketime reaches the program through
wine; the wine server was started with the real clock before).

TARVIK_BIN is tarvik.exe and TARVIK_FIXTURE tarvik-fixture.exe of the
Windows build; TARVIK_WINE the program that runs them (cmake/wine-run.sh).
Drive Z: of wine is the Linux root, so the FD system lives at a Z: path.
Keys come through a pseudo-terminal, which wine's console reads; the
program's output is standard output (VIDEO=DOS), byte for byte. The clock
starts at the suite's start time but runs at its own speed: sped up, it
would shorten the program's 200 ms bound on a console write below what a
loaded wine needs for a write that goes through.
"""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import START  # noqa: E402
from harness.files import Event, marked, packed_date, touch  # noqa: E402
from harness.output import (EXITING, SWITCH_LIST, WAITING, Clock, Clocks, Text, banner, dos,  # noqa: E402
                            event_exit, key_exit, match_output, next_event, seconds, semaphore_exit, start_lines)
from harness.process import Run  # noqa: E402
from harness.programs import WINDOWS, require_programs  # noqa: E402
from harness.terminal import KEY_ALT_Q, KEY_F1  # noqa: E402
from harness.world import FdWorld, windows_path  # noqa: E402

# A loaded wine takes its time to start a program and to write.
OUTPUT_TIMEOUT = 60
END_TIMEOUT = 120


def setUpModule():
    require_programs(WINDOWS)


def wine_world(test, settings=(), events=(Event("X", hour=16, minute=0, errorlevel=40),), setup=True):
    w = FdWorld.with_files(test, settings=settings, events=events, setup=setup, program="tarvik.exe",
                           build=WINDOWS)
    w.environment["FAKETIME"] = "@%s" % START
    return w


def wine_run(test, w):
    """A run with the pseudo-terminal as wine's console, left as it was made."""
    return Run(test, w, opost=True)


class WineStartup(unittest.TestCase):
    def test_lines_and_an_exit_semaphore(self):
        w = wine_world(self)
        run = wine_run(self, w)
        run.wait_for(WAITING, OUTPUT_TIMEOUT)
        touch(w.fd("FDXIT1.5"))
        run.assert_exits(5, END_TIMEOUT)
        match_output(self, run.output, start_lines(next_event(0, 40, "250619 16:00")) + [
            Clocks(optional=True), Clock(), semaphore_exit("FDXIT1.5", 5)])
        self.assertFalse(os.path.exists(w.fd("FDXIT1.5")), "the semaphore is taken")

    def test_failures_and_their_exit_codes(self):
        # (what is broken, exit code, the line that ends the output)
        cases = [
            ("no SETUP.FD", 2, dos("Unable to open 'SETUP.FD' : No such file or directory\r\n")),
            ("no settings file", 2, dos(": No such file or directory\r\n")),
            ("a bad settings line", 1, SWITCH_LIST),
        ]
        for what, code, last in cases:
            with self.subTest(what):
                settings = ["/nosuchswitch=1"] if what == "a bad settings line" else []
                w = wine_world(self, settings=None if what == "no settings file" else settings,
                               setup=what != "no SETUP.FD")
                run = wine_run(self, w)
                run.assert_exits(code, END_TIMEOUT)
                self.assertTrue(run.output.startswith(banner(1)), run.output)
                self.assertTrue(run.output.endswith(last), run.output)


class WineEvents(unittest.TestCase):
    def test_the_event_fires_and_is_marked(self):
        w = wine_world(self, events=[Event("@"), Event("X", hour=14, minute=30, errorlevel=40, fill=0x30)])
        before = w.read(w.event_file)
        run = wine_run(self, w)
        run.assert_exits(40, END_TIMEOUT)
        match_output(self, run.output, start_lines(next_event(1, 40, "250619 14:30")) + [
            Clocks(), Clock("14:30:00"), event_exit(1, 40)])
        # The day's date in bytes 14-15 of record 1, nothing else changed.
        self.assertEqual(w.read(w.event_file), marked(before, 1, packed_date(2025, 6, 19)))


class WineSemaphores(unittest.TestCase):
    def test_a_configured_semaphore_after_its_wait(self):
        w = wine_world(self, settings=["/semaphore=DONE.FLG /errorlevel=30 /waittime=5 /del"])
        touch(w.fd("done.flg"))
        run = wine_run(self, w)
        run.assert_exits(30, END_TIMEOUT)
        found = match_output(self, run.output, start_lines(next_event(0, 40, "250619 16:00")) + [
            Clock(name="scan"),
            Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 (?P<due>\d\d:\d\d:\d\d)\r\r\n"),
            Clocks(), Clock(name="exit"), Text(rb"Semaphore (?P<path>.*), exiting with errorlevel 30\r\r\n")])
        # Found by the first scan, at the start; the exit 5 seconds later,
        # with the file's path in Windows' terms.
        self.assertEqual(seconds(found.due), found.scan + 5)
        self.assertEqual(found.exit, found.scan + 5)
        self.assertEqual(found.path, windows_path(w.fd("DONE.FLG")))
        self.assertFalse(os.path.exists(w.fd("done.flg")), "deleted at the exit")


class WineKeys(unittest.TestCase):
    def test_a_bound_key_and_alt_q(self):
        cases = [("F1", KEY_F1, key_exit("F1", 20), 20), ("Alt-Q", KEY_ALT_Q, EXITING, 10)]
        for name, keys, line, code in cases:
            with self.subTest(name):
                w = wine_world(self, settings=['/e=20 /key=F1 /scancode=3b00 /desc="Mail"'])
                run = wine_run(self, w)
                run.wait_for(WAITING, OUTPUT_TIMEOUT)
                run.wait_for(b"\r14:29:58  ", OUTPUT_TIMEOUT)  # the keyboard is polled by then
                run.send(keys)
                run.assert_exits(code, END_TIMEOUT)
                self.assertTrue(run.output.endswith(line), run.output)


if __name__ == "__main__":
    unittest.main()
