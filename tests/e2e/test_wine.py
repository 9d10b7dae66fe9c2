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

import fcntl
import os
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (KEY_ALT_Q, KEY_F1, START, SWITCH_LIST, Clock, Clocks, Event, Text,  # noqa: E402
                     banner, dos, faketime_library, match_output, packed_date, seconds)

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
TARVIK = os.path.abspath(os.environ.get("TARVIK_BIN", os.path.join(TOP, "build", "windows", "tarvik.exe")))
FIXTURE = os.path.abspath(os.environ.get("TARVIK_FIXTURE", os.path.join(TOP, "build", "windows", "tarvik-fixture.exe")))
WINE = os.path.abspath(os.environ.get("TARVIK_WINE", os.path.join(TOP, "cmake", "wine-run.sh")))

WAITING = dos("Waiting for semaphore or event\r\n")


def setUpModule():
    for path in (TARVIK, FIXTURE, WINE):
        if not os.path.exists(path):
            raise unittest.SkipTest("not built: %s" % path)
    if faketime_library() is None:
        raise unittest.SkipTest("libfaketime not found (Debian package faketime)")
    if shutil.which("wine64") is None and not os.path.exists("/usr/lib/wine/wine64") and shutil.which("wine") is None:
        raise unittest.SkipTest("wine not found")


def windows_path(path):
    """The Z: path under which wine's programs see a Linux path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineWorld:
    """A temporary FD system: the FD directory <root>/fd (Z:\\...\\fd\\) and
    the program, a copy of tarvik.exe, in <root>/bin."""

    def __init__(self, test):
        self.test = test
        self.root = tempfile.mkdtemp(prefix="tarvik-wine-")
        test.addCleanup(shutil.rmtree, self.root, True)
        self.fd_dir = os.path.join(self.root, "fd")
        self.bin_dir = os.path.join(self.root, "bin")
        os.makedirs(self.fd_dir)
        os.makedirs(self.bin_dir)
        self.program = os.path.join(self.bin_dir, "tarvik.exe")
        shutil.copy(TARVIK, self.program)

    def fd(self, name):
        return os.path.join(self.fd_dir, name)

    def fixture(self, *args):
        r = subprocess.run([WINE, FIXTURE] + [str(a) for a in args], capture_output=True, timeout=60,
                           stdin=subprocess.DEVNULL)
        if r.returncode != 0:
            self.test.fail("tarvik-fixture %s failed (%d): %s %s" % (args, r.returncode, r.stdout, r.stderr))

    def write_setup(self):
        self.fixture("setup", windows_path(self.fd("SETUP.FD")), "--system-dir", windows_path(self.fd_dir) + "\\")

    def write_events(self, name, events):
        args = ["events", windows_path(self.fd(name))]
        for e in events:
            args += e.fixture_args()
        self.fixture(*args)
        self.test.assertEqual(self.read(self.fd(name)), b"".join(e.bytes() for e in events))

    def write_settings(self, lines):
        with open(os.path.join(self.bin_dir, "tarvik.CFG"), "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in lines))

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def env(self, **changes):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", self.root),
            "TZ": "UTC",
            "FD": windows_path(self.fd_dir),
            "TASK": "1",
            "VIDEO": "DOS",
            "LD_PRELOAD": faketime_library(),
            "FAKETIME": "@%s" % START,
            "NO_FAKE_STAT": "1",
        }
        # The build's prefix and server, not one made anew beside the copy.
        env["WINEPREFIX"] = os.environ.get("WINEPREFIX", os.path.join(os.path.dirname(TARVIK), "wine"))
        for name in ("WINEDEBUG", "WINEDLLOVERRIDES"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(changes)
        return env


class WineRun:
    """One run of the program under wine: standard output collected, the
    keyboard a pseudo-terminal (wine's console reads it)."""

    def __init__(self, test, world, **env):
        self.master, slave = os.openpty()
        self.proc = subprocess.Popen(
            [WINE, world.program], stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            env=world.env(**env), cwd=world.root, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.test = test
        self.out = b""
        test.addCleanup(self.close)

    def _read(self, timeout):
        """Takes in what standard output holds; False at its end."""
        fd = self.proc.stdout.fileno()
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            return True
        data = os.read(fd, 65536)
        self.out += data
        return bool(data)

    def wait_for(self, text, timeout=60):
        deadline = time.monotonic() + timeout
        while text not in self.out:
            if time.monotonic() > deadline or not self._read(0.05):
                self.test.fail("%r not written; output: %r" % (text, self.out))

    def send(self, keys):
        os.write(self.master, keys)

    def wait(self, timeout=120):
        deadline = time.monotonic() + timeout
        while self._read(0.05):
            if time.monotonic() > deadline:
                self.proc.kill()
                self.test.fail("program did not end; output: %r" % self.out)
        return self.proc.wait(30)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        os.close(self.master)


def startup(task, next_event):
    return [banner(task), Clock(), dos(next_event), Clock(), WAITING]


class WineStartup(unittest.TestCase):
    def test_lines_and_an_exit_semaphore(self):
        w = WineWorld(self)
        w.write_setup()
        w.write_settings([])
        w.write_events("EVENT1.FD", [Event("X", hour=16, minute=0, errorlevel=40)])
        run = WineRun(self, w)
        run.wait_for(WAITING)
        with open(w.fd("FDXIT1.5"), "w"):
            pass
        self.assertEqual(run.wait(), 5)
        match_output(self, run.out, startup(1, "Next event: 0, errorlevel  40, at 250619 16:00\r\n") + [
            Clocks(optional=True), Clock(), dos("Semaphore FDXIT1.5, exiting with errorlevel 5\r\n")])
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
                w = WineWorld(self)
                if what != "no SETUP.FD":
                    w.write_setup()
                if what != "no settings file":
                    w.write_settings(["/nosuchswitch=1"] if what == "a bad settings line" else [])
                w.write_events("EVENT1.FD", [Event("X", hour=16, minute=0, errorlevel=40)])
                run = WineRun(self, w)
                self.assertEqual(run.wait(), code)
                self.assertTrue(run.out.startswith(banner(1)), run.out)
                self.assertTrue(run.out.endswith(last), run.out)


class WineEvents(unittest.TestCase):
    def test_the_event_fires_and_is_marked(self):
        w = WineWorld(self)
        w.write_setup()
        w.write_settings([])
        events = [Event("@"), Event("X", hour=14, minute=30, errorlevel=40, fill=0x30)]
        w.write_events("EVENT1.FD", events)
        before = w.read(w.fd("EVENT1.FD"))
        run = WineRun(self, w)
        self.assertEqual(run.wait(), 40)
        match_output(self, run.out, startup(1, "Next event: 1, errorlevel  40, at 250619 14:30\r\n") + [
            Clocks(), Clock("14:30:00"), dos("Event 1, exiting with errorlevel 40\r\n")])
        # The day's date in bytes 14-15 of record 1, nothing else changed.
        after = bytearray(before)
        after[22 + 14:22 + 16] = packed_date(2025, 6, 19).to_bytes(2, "little")
        self.assertEqual(w.read(w.fd("EVENT1.FD")), bytes(after))


class WineSemaphores(unittest.TestCase):
    def test_a_configured_semaphore_after_its_wait(self):
        w = WineWorld(self)
        w.write_setup()
        w.write_settings(["/semaphore=DONE.FLG /errorlevel=30 /waittime=5 /del"])
        w.write_events("EVENT1.FD", [Event("X", hour=16, minute=0, errorlevel=40)])
        with open(w.fd("done.flg"), "w"):
            pass
        run = WineRun(self, w)
        self.assertEqual(run.wait(), 30)
        found = match_output(self, run.out, startup(1, "Next event: 0, errorlevel  40, at 250619 16:00\r\n") + [
            Clock(), Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 (\d\d:\d\d:\d\d)\r\r\n"), Clocks(),
            Clock(), Text(rb"Semaphore (.*), exiting with errorlevel 30\r\r\n")])
        # Found by the first scan, at the start; the exit 5 seconds later,
        # with the file's path in Windows' terms.
        self.assertEqual(seconds(found[6][0]), found[5] + 5)
        self.assertEqual(found[-2], found[5] + 5)
        self.assertEqual(found[-1][0], windows_path(w.fd("DONE.FLG")))
        self.assertFalse(os.path.exists(w.fd("done.flg")), "deleted at the exit")


class WineKeys(unittest.TestCase):
    def test_a_bound_key_and_alt_q(self):
        cases = [(KEY_F1, "Key F1 pressed, exiting with errorlevel 20\r\n", 20), (KEY_ALT_Q, "Exiting ...\r\n", 10)]
        for keys, line, code in cases:
            with self.subTest(line.strip()):
                w = WineWorld(self)
                w.write_setup()
                w.write_settings(['/e=20 /key=F1 /scancode=3b00 /desc="Mail"'])
                w.write_events("EVENT1.FD", [Event("X", hour=16, minute=0, errorlevel=40)])
                run = WineRun(self, w)
                run.wait_for(WAITING)
                run.wait_for(b"\r14:29:58  ")  # the keyboard is polled by then
                run.send(keys)
                self.assertEqual(run.wait(), code)
                self.assertTrue(run.out.endswith(dos(line)), run.out)


if __name__ == "__main__":
    unittest.main()
