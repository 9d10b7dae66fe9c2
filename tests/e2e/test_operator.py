"""What a person runs by hand (--help, --version) and the clock switch for
logs. Only the exact single arguments act: any other command line starts
the waiting program as before."""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.files import Event, settings_name  # noqa: E402
from harness.output import WAITING, banner, event_exit, next_event  # noqa: E402
from harness.process import Run, run_once  # noqa: E402
from harness.programs import VERSION, require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402


def setUpModule():
    require_programs()


class Usage(unittest.TestCase):
    def run_with(self, *args):
        w = FdWorld(self)
        env = w.env()
        env.pop("LD_PRELOAD")
        return w, run_once(w, *args, env=env, timeout=20)

    def test_help(self):
        w, r = self.run_with("--help")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr, b"")
        text = r.stdout.decode()
        self.assertTrue(text.startswith("tarvik %s - waits for the next event" % VERSION), text)
        self.assertIn("Settings file: %s\n" % settings_name(w.program), text)
        for word in ("FD ", "TASK ", "VIDEO ", "COMSPEC ", "TARVIK_CLOCK=off", "man tarvik", "\n  10   Alt-Q\n"):
            self.assertIn(word, text)
        self.assertNotIn("\r", text)

    def test_version(self):
        _, r = self.run_with("--version")
        self.assertEqual((r.returncode, r.stdout), (0, ("tarvik %s (%s)\n" % (VERSION, os.uname().sysname)).encode()))

    def test_other_command_lines_start_the_waiting_program(self):
        # No settings file in this world: the waiting program reports it and ends with 2.
        for args in (["--helpx"], ["--help", "x"], ["-h"], ["--HELP"], ["x", "--version"]):
            with self.subTest(args=args):
                w, r = self.run_with(*args)
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stdout.startswith(banner(1)), r.stdout)


class ClockSwitch(unittest.TestCase):
    def test_clock_off_leaves_only_the_messages(self):
        events = [Event("X", hour=14, minute=30, errorlevel=40)]
        w = FdWorld.with_files(self, events=events)
        for value in ("off", "OFF"):
            with self.subTest(value=value):
                w.write_events("EVENT1.FD", events)
                run = Run(self, w, env=w.env(TARVIK_CLOCK=value), tty=False)
                self.assertEqual(run.wait(), 40)
                self.assertEqual(run.output,
                                 banner(1) + next_event(0, 40, "250619 14:30") + WAITING + event_exit(0, 40))


if __name__ == "__main__":
    unittest.main()
