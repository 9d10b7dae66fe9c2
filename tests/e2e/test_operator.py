"""What a person runs by hand (--help, --version) and the clock switch for
logs. Only the exact single arguments act: any other command line starts
the waiting program as before."""

import os
import subprocess
import unittest

from harness import Event, FdWorld, Run, banner, dos, require_programs, settings_name

WAITING = dos("Waiting for semaphore or event\r\n")


def setUpModule():
    require_programs()


class Usage(unittest.TestCase):
    def run_with(self, *args):
        w = FdWorld(self)
        env = w.env()
        env.pop("LD_PRELOAD")
        r = subprocess.run([w.program] + list(args), capture_output=True, env=env, cwd=w.root, timeout=20)
        return w, r

    def test_help(self):
        w, r = self.run_with("--help")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr, b"")
        text = r.stdout.decode()
        self.assertTrue(text.startswith("tarvik 1.11 - waits for the next event"), text)
        self.assertIn("Settings file: %s\n" % settings_name(w.program), text)
        for word in ("FD ", "TASK ", "VIDEO ", "COMSPEC ", "TARVIK_CLOCK=off", "man tarvik", "\n  10   Alt-Q\n"):
            self.assertIn(word, text)
        self.assertNotIn("\r", text)

    def test_version(self):
        _, r = self.run_with("--version")
        self.assertEqual((r.returncode, r.stdout), (0, ("tarvik 1.11 (%s)\n" % os.uname().sysname).encode()))

    def test_other_command_lines_start_the_waiting_program(self):
        # No settings file in this world: the waiting program reports it and ends with 2.
        for args in (["--helpx"], ["--help", "x"], ["-h"], ["--HELP"], ["x", "--version"]):
            with self.subTest(args=args):
                w, r = self.run_with(*args)
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stdout.startswith(banner(1)), r.stdout)


class ClockSwitch(unittest.TestCase):
    def test_clock_off_leaves_only_the_messages(self):
        w = FdWorld(self)
        w.write_setup()
        w.write_settings([])
        w.write_events("EVENT1.FD", [Event("X", hour=14, minute=30, errorlevel=40)])
        for value in ("off", "OFF"):
            with self.subTest(value=value):
                w.write_events("EVENT1.FD", [Event("X", hour=14, minute=30, errorlevel=40)])
                run = Run(self, w, env=w.env(TARVIK_CLOCK=value), tty=False)
                self.assertEqual(run.wait(), 40)
                self.assertEqual(run.output, banner(1) + dos("Next event: 0, errorlevel  40, at 250619 14:30\r\n")
                                 + WAITING + dos("Event 0, exiting with errorlevel 40\r\n"))


if __name__ == "__main__":
    unittest.main()
