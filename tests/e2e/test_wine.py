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
import re
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import START  # noqa: E402
from harness.files import Event, marked, packed_date, touch  # noqa: E402
from harness.output import (EXITING, SWITCH_LIST, WAITING, Clock, Clocks, Text, banner, dos,  # noqa: E402
                            event_exit, key_exit, match_output, next_event, seconds, semaphore_exit, start_lines)
from harness.process import Run, run_once, wait_until  # noqa: E402
from harness.programs import TOP, VERSION, WINDOWS, require_programs  # noqa: E402
from harness.terminal import KEY_ALT_Q, KEY_ALT_Z, KEY_F1  # noqa: E402
from harness.world import FdWorld, windows_path  # noqa: E402

# The Linux program beside the Windows one: the windows preset builds it
# (TARVIK_LINUX_BIN), else that of build/default.
LINUX_PROGRAM = os.path.abspath(os.environ.get("TARVIK_LINUX_BIN", os.path.join(TOP, "build", "default", "tarvik")))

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


class LinuxBeside:
    """The Linux program in a wine world, on the same FD system: its drive Z:
    is the root, as wine's is, so the paths in SETUP.FD name the same files
    for both; so does the settings file (both programs' names give
    bin/tarvik.CFG)."""

    def __init__(self, w):
        self.root = w.root
        self.program = os.path.join(w.bin_dir, "tarvik")
        if not os.path.exists(self.program):
            os.symlink(LINUX_PROGRAM, self.program)
        self.environment = dict(w.environment, TARVIK_DRIVE_Z="/")

    def command(self, _argv0=None):
        return [self.program]

    def env(self):
        return dict(self.environment)


def require_linux_program(test):
    if not os.access(LINUX_PROGRAM, os.X_OK):
        test.skipTest("the Linux program is not built: %s" % LINUX_PROGRAM)


def seen(run):
    """What a failed check shows of a run: its exit status (None while it
    runs), its output and what it (or wine) wrote to standard error."""
    return run.proc.poll(), run.output, run.stderr


class WineSemaphoreRace(unittest.TestCase):
    """One FD exit semaphore and several instances of its task, started
    together on one FD system: exactly one takes it, the others wait on."""

    def race(self, windows, linux, rounds):
        for round_ in range(rounds):
            w = wine_world(self)
            touch(w.fd("FDXIT1.4"))
            beside = LinuxBeside(w) if linux else None
            runs = [Run(self, w, tty=False) for _ in range(windows)]
            # The Linux programs start in a moment, wine's take their time:
            # the Linux ones go when the first Windows one is about to scan.
            if linux:
                wait_until(lambda: any(b"Next event" in r.output for r in runs), OUTPUT_TIMEOUT, step=0.002)
                runs += [Run(self, beside, tty=False) for _ in range(linux)]
            # Every instance has made its first scan: its running clock is on.
            for run in runs:
                self.assertTrue(wait_until(lambda: run.proc.poll() is not None or (
                    WAITING in run.output and len(run.output.partition(WAITING)[2]) > 0), END_TIMEOUT), seen(run))
            time.sleep(1)
            taken = [run for run in runs if run.proc.poll() is not None]
            self.assertEqual(len(taken), 1, "round %d: %s" % (round_, [seen(r) for r in runs]))
            self.assertEqual(taken[0].wait(), 4)
            self.assertTrue(taken[0].output.endswith(semaphore_exit("FDXIT1.4", 4)), seen(taken[0]))
            self.assertFalse(os.path.exists(w.fd("FDXIT1.4")))
            for run in runs:
                if run is not taken[0]:
                    self.assertNotIn(b"FDXIT1.4", run.output,
                                     "a loser said nothing of the semaphore: %r" % (seen(run),))
                    run.close()
            self.assertEqual([n for n in os.listdir(w.fd_dir) if n.startswith(".tarvik")], [], "nothing left behind")

    def test_windows_instances_alone(self):
        for count in (2, 4, 8):
            with self.subTest(count=count):
                self.race(count, 0, rounds=3)

    def test_windows_and_linux_instances_together(self):
        require_linux_program(self)
        for count in (2, 4, 8):
            with self.subTest(count=count):
                self.race(count // 2, count // 2, rounds=3)


class WineHostileNames(unittest.TestCase):
    """Names in the semaphore directory that Windows can't hold (a Linux
    program, or a share, wrote them): none is taken, none leads to another
    file."""

    def test_names_with_separators_or_a_drive_colon_are_passed_by(self):
        # (directory beside it, the file's name, the file it would delete)
        cases = [
            ("FDXIT1.4", "FDXIT1.4\\y", "FDXIT1.4/y"),
            ("FDXIT1.", "FDXIT1.\\..\\victim", "victim"),
            (None, "FDXIT1.5\\x", None),
            (None, "FDXIT1.6:x", None),
        ]
        for directory, name, victim in cases:
            with self.subTest(name=name):
                w = wine_world(self)
                if directory:
                    os.mkdir(w.fd(directory))
                touch(w.fd(name))
                if victim:
                    with open(w.fd(victim), "w") as f:
                        f.write("keep me\n")
                run = Run(self, w, tty=False)
                run.wait_for(WAITING, OUTPUT_TIMEOUT)
                run.wait_clocks(2, OUTPUT_TIMEOUT)
                self.assertIsNone(run.proc.poll(), "the program ended on a name it must pass by: %r" % run.output)
                touch(w.fd("FDXIT1.3"))
                run.assert_exits(3, END_TIMEOUT)
                self.assertTrue(run.output.endswith(semaphore_exit("FDXIT1.3", 3)), run.output)
                self.assertTrue(os.path.exists(w.fd(name)), "the name is left alone")
                if victim:
                    self.assertEqual(w.read(w.fd(victim)), b"keep me\n", "another file was deleted")


class WineCodePages(unittest.TestCase):
    """Names in the OEM code page (437 in the suite's prefix), as DOS editors
    wrote the FD system's files; the host's names are UTF-8, which wine
    turns into Windows' own. A settings file may start with a byte-order
    mark."""

    def world(self, settings):
        w = wine_world(self, settings=())
        with open(w.write_settings([]), "wb") as f:
            f.write(settings)
        # Wine reads the host's names and environment in the locale's code
        # page: UTF-8 here; its OEM code page is then 437.
        w.environment["LC_ALL"] = "C.UTF-8"
        return w

    def test_names_outside_ascii_find_their_files_and_are_shown_in_oem(self):
        # (settings file, the host's file, errorlevel, the name as found)
        cases = [
            ("a byte-order mark", b"\xef\xbb\xbf/semaphore=DONE.FLG /errorlevel=30\r\n", "done.flg", 30,
             rb"DONE\.FLG"),
            ("a name as written", b"/semaphore=M\x9aLL.FLG /errorlevel=31\r\n", "m\u00fcll.flg", 31,
             b"m\x81ll\\.flg"),
            ("a pattern", b"/semaphore=M\x9a*.FLG /errorlevel=32\r\n", "M\u00fcLL.flg", 32, b"M\x81LL\\.flg"),
            # Marked as UTF-8, as Windows editors save it: converted to OEM.
            ("UTF-8 with a byte-order mark", b"\xef\xbb\xbf/semaphore=M\xc3\x9cLL.FLG /errorlevel=33\r\n",
             "M\u00dcLL.FLG", 33, b"M\x9aLL\\.FLG"),
        ]
        for what, settings, host_name, level, shown in cases:
            with self.subTest(what):
                w = self.world(settings)
                touch(w.fd(host_name))
                run = Run(self, w, tty=False)
                run.assert_exits(level, END_TIMEOUT)
                match_output(self, run.output, start_lines(next_event(0, 40, "250619 16:00")) + [
                    Clock(), Text(b"Semaphore " + shown + b" found, errorlevel %d, at 250619 [0-9:]{8}\r\r\n" % level),
                    Clocks(), Clock(), Text(b"Semaphore Z:.*\\\\" + shown + b", exiting with errorlevel %d\r\r\n" % level)])

    def test_check_tells_of_a_settings_file_in_another_encoding(self):
        # (settings file, exit code, the report's lines that tell: the line
        # refused and the reason, or the warning)
        refused = "/semaphore=\xe2\x82\xacURO.FLG /e=30"
        cases = [
            ("UTF-8 marked, a character OEM lacks", b"\xef\xbb\xbf; notes\r\n" + refused.encode("latin-1") + b"\r\n", 1,
             ["  line 2:         " + refused, ": Character not in the OEM code page: '%s'" % refused]),
            ("UTF-8 marked, bytes that aren't", b"\xef\xbb\xbf/semaphore=M\x9aLL.FLG /e=30\r\n", 1,
             ["  line 1:         /semaphore=M\x9aLL.FLG /e=30",
              ": Not UTF-8, as the byte-order mark says: '/semaphore=M\x9aLL.FLG /e=30'"]),
            ("UTF-8 unmarked", b"; notes\r\n/semaphore=M\xc3\x9cLL.FLG /e=30\r\n", 0,
             ["  line 2: 'M\xc3\x9cLL.FLG' reads as UTF-8, but the file has no byte-order mark: it is read in the OEM "
              "code page, and a name outside ASCII finds no file; save it as UTF-8 with BOM"]),
            # The prefix's ANSI code page is 1252: DCh is U umlaut there, a
            # block in OEM 437.
            ("ANSI", b"/semaphore=M\xdcLL.FLG /e=30\r\n", 0,
             ["  line 1: 'M\xdcLL.FLG' reads as ANSI text, which the OEM code page shows as other characters: a name "
              "outside ASCII finds no file; save the file in OEM or as UTF-8 with BOM"]),
            ("OEM, as DOS editors wrote it", b"/semaphore=M\x9aLL.FLG /e=30\r\n", 0, ["  none"]),
        ]
        for what, settings, code, told in cases:
            with self.subTest(what):
                r = run_once(self.world(settings), "--check", timeout=END_TIMEOUT)
                lines = r.stdout.decode("latin-1").splitlines()
                self.assertEqual(r.returncode, code, lines)
                self.assertIn(told[0], lines)
                if code:
                    self.assertTrue(any(line.startswith("  FAILED:") and line.endswith(told[1]) for line in lines),
                                    lines)
                else:
                    warnings = lines[lines.index("Warnings") + 1:]
                    self.assertEqual(warnings[:warnings.index("")], told)

    def test_an_fd_directory_outside_ascii(self):
        # FD names the directory in the environment, which Windows keeps in
        # UTF-16: it reaches the file functions in OEM like every name.
        w = self.world(b"")
        other = w.path("c", "fd\u00fc")
        os.mkdir(other)
        w.write_setup(where=os.path.join(other, "SETUP.FD"))
        w.environment["FD"] = windows_path(other)
        run = Run(self, w, tty=False)
        run.wait_for(WAITING, OUTPUT_TIMEOUT)
        touch(w.fd("FDXIT1.7"))
        run.assert_exits(7, END_TIMEOUT)


class WineOperator(unittest.TestCase):
    """What a Windows operator runs by hand: --help says what Windows does,
    --check tells of blanks around the environment's values."""

    def test_help_speaks_of_windows(self):
        w = wine_world(self)
        r = run_once(w, "--help", timeout=END_TIMEOUT)
        self.assertEqual(r.returncode, 0, r.stdout)
        text = r.stdout.decode("latin-1")
        for words in ("COMSPEC            the shell that Alt-Z starts (else the system's cmd.exe)\n",
                      "Manual page: TARVIK.TXT, beside tarvik.exe in the Windows package\n"):
            self.assertIn(words, text)
        for words in ("/bin/sh", "SHELL", "man tarvik"):
            self.assertNotIn(words, text)

    def test_check_tells_of_blanks_around_values(self):
        w = wine_world(self)
        # (variable, value, the warning's line)
        cases = [
            ("FD", w.environment["FD"] + " ",
             '  FD="%s " has a blank at its end: a blank in a set line is part of the value' % w.environment["FD"]),
            ("TASK", " 1", '  TASK=" 1" has a blank at its start: a blank in a set line is part of the value'),
            ("VIDEO", "DOS ", '  VIDEO="DOS " has a blank at its end: a blank in a set line is part of the value'),
        ]
        for name, value, line in cases:
            with self.subTest(name):
                r = run_once(w, "--check", env=w.env(**{name: value}), timeout=END_TIMEOUT)
                self.assertIn(line, r.stdout.decode("latin-1").splitlines(), r.stdout)


    def test_check_tells_of_an_event_file_that_may_not_be_written(self):
        # The read-only attribute (wine's for a file without write bits):
        # the report warns, and the waiting program fails the mark with 2.
        # Wine run by root opens such a file for writing all the same, which
        # Windows does for nobody: the mark is tried only as another user.
        w = wine_world(self, events=[Event("X", hour=14, minute=0, errorlevel=40)])
        os.chmod(w.event_file, 0o444)
        self.addCleanup(os.chmod, w.event_file, 0o644)
        r = run_once(w, "--check", timeout=END_TIMEOUT)
        text = r.stdout.decode("latin-1")
        self.assertEqual(r.returncode, 0, text)
        self.assertRegex(text, r"\n  the event file .*EVENT1\.FD may not be written by this user: an event that "
                               r"falls due can't be marked")
        self.assertIn("its mark can't be made (the event file may not be written): exit code 2\n", text)
        if os.geteuid() == 0:
            return
        run = wine_run(self, w)
        run.assert_exits(2, END_TIMEOUT)
        self.assertIn(b"EVENT1.FD : Access denied", run.output)


class BatchLoop:
    """The package's sample batch loop, run by wine's cmd.exe for task 1
    with the package's program, in a wine world's FD system."""

    def __init__(self, w, folder):
        self.root = w.root
        self.bat = os.path.join(folder, "FD-TASK.BAT")
        self.environment = dict(w.environment)

    def command(self, _argv0=None):
        return WINDOWS.command("cmd.exe", "/c", windows_path(self.bat), "1")

    def env(self):
        return dict(self.environment)


class WinePackage(unittest.TestCase):
    """The Windows package that the windows preset makes with CPack: the
    program with its version and manifest, the operator's guide, the manual
    as text, a sample settings file that --check accepts, and a batch loop
    that works as it comes, its failure branch included."""

    @classmethod
    def setUpClass(cls):
        cls.cpack = os.environ.get("TARVIK_CPACK") or shutil.which("cpack")
        cls.build = os.path.dirname(WINDOWS.tarvik)
        cls.folder = "tarvik-%s-windows" % VERSION

    def unpacked(self, w):
        if not self.cpack or not os.path.exists(os.path.join(self.build, "CPackConfig.cmake")):
            self.skipTest("no cpack, or no CPack configuration in %s" % self.build)
        made = subprocess.run([self.cpack, "-G", "ZIP", "-B", w.path("pkg")], cwd=self.build, capture_output=True,
                              timeout=120)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        with zipfile.ZipFile(w.path("pkg", self.folder + ".zip")) as z:
            z.extractall(w.path("unpacked"))
        return w.path("unpacked", self.folder)

    def test_the_zip_holds_what_a_windows_user_needs(self):
        w = wine_world(self)
        unpacked = self.unpacked(w)
        texts = ("FD-TASK.BAT", "README.TXT", "TARVIK.CFG", "TARVIK.TXT")
        self.assertEqual(sorted(os.listdir(unpacked)), sorted(texts + ("tarvik.exe",)))
        for text in texts:
            with open(os.path.join(unpacked, text), "rb") as f:
                data = f.read()
            self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "%s has CR LF line ends" % text)
        with open(os.path.join(unpacked, "TARVIK.TXT"), "rb") as f:
            self.assertIn(b"TARVIK(1)", f.read())
        with open(os.path.join(unpacked, "README.TXT"), "rb") as f:
            guide = f.read().decode("ascii")
        self.assertEqual(guide.splitlines()[0], "Tarvik for Windows: the operator's guide")
        for words in ("FD-TASK.BAT", "Task Scheduler", "service wrapper", "UNC", "session 0", "$LASTEXITCODE",
                      "code page", "SmartScreen", "Unblock-File"):
            self.assertIn(words, guide)

    def test_the_program_carries_its_version_and_manifest(self):
        windres = os.environ.get("TARVIK_WINDRES") or shutil.which("x86_64-w64-mingw32-windres")
        if not windres:
            self.skipTest("no x86_64-w64-mingw32-windres to read the resources back")
        w = wine_world(self)
        exe = os.path.join(self.unpacked(w), "tarvik.exe")
        rc = subprocess.run([windres, "-i", exe, "-O", "rc"], capture_output=True, timeout=60)
        self.assertEqual(rc.returncode, 0, rc.stderr)
        text = rc.stdout.decode("latin-1")
        numbers = (VERSION.split(".") + ["0", "0"])[:3]
        self.assertIn(" FILEVERSION %s, %s, %s, 0" % tuple(numbers), text)
        self.assertIn(" PRODUCTVERSION %s, %s, %s, 0" % tuple(numbers), text)
        for name in ("FileVersion", "ProductVersion"):
            self.assertIn('VALUE "%s", "%s"' % (name, VERSION), text)
        # The manifest: its resource, run as the caller, Windows 7 to 11.
        self.assertIn("1 24 /* RT_MANIFEST */", text)
        manifest = text[text.index("1 24 /* RT_MANIFEST */"):]
        self.assertIn('requestedExecutionLevel level=""asInvoker""', manifest)
        for os_id in ("35138b9a-5d96-4fbd-8e2d-a2440225f93a", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"):
            self.assertIn(os_id, manifest)
        # The version shown is the one in the resource; a console program.
        r = subprocess.run(WINDOWS.command(exe, "--version"), capture_output=True, env=w.env(), timeout=END_TIMEOUT)
        self.assertRegex(r.stdout, rb"^tarvik " + re.escape(VERSION.encode()) + rb" \(Windows\)\r?\n$")
        with open(exe, "rb") as f:
            image = f.read()
        pe = int.from_bytes(image[0x3C:0x40], "little")
        self.assertEqual(int.from_bytes(image[pe + 24 + 68:pe + 24 + 70], "little"), 3, "the console subsystem")

    def test_the_sample_settings_pass_the_check(self):
        w = wine_world(self)
        exe = os.path.join(self.unpacked(w), "tarvik.exe")
        r = subprocess.run(WINDOWS.command(exe, "--check"), capture_output=True, env=w.env(), cwd=w.root,
                           timeout=END_TIMEOUT)
        text = r.stdout.decode("latin-1")
        self.assertEqual(r.returncode, 0, text)
        self.assertRegex(text, r"(?i)settings file: +.*\\tarvik\.cfg, ")
        self.assertRegex(text, r"entries: +3 \(2 for keys, 1 for semaphores\)")
        self.assertIn("\nWarnings\n  none\n", text)

    def test_the_loop_runs_an_event_and_ends_on_alt_q(self):
        w = wine_world(self)
        unpacked = self.unpacked(w)
        os.remove(os.path.join(unpacked, "TARVIK.CFG"))
        w.write_settings([], program=os.path.join(unpacked, "tarvik.exe"))
        # An event's errorlevel (40, the mail run), then 10 (as Alt-Q), which ends the loop.
        touch(w.fd("FDXIT1.40"))
        run = Run(self, BatchLoop(w, unpacked), tty=False)
        run.wait_for(b"task 1: mail run", END_TIMEOUT)
        touch(w.fd("FDXIT1.10"))
        run.assert_exits(0, END_TIMEOUT)
        self.assertIn(b"task 1: operator quit (Alt-Q)", run.output)
        self.assertEqual(run.output.count(WAITING), 2, run.output)

    def test_the_loop_pauses_after_each_failed_start_and_gives_up_after_ten(self):
        # No settings file: each start ends with 2. The pause (here 1 s,
        # ping -n 2) works with input that is no console, as a service
        # wrapper gives; nine pauses come between the ten starts.
        w = wine_world(self)
        unpacked = self.unpacked(w)
        os.remove(os.path.join(unpacked, "TARVIK.CFG"))
        loop = BatchLoop(w, unpacked)
        loop.environment["FD_PAUSE"] = "1"
        run = Run(self, loop, tty=False)
        run.assert_exits(1, 10 * END_TIMEOUT)
        elapsed = time.monotonic() - run.started
        self.assertIn(b"task 1: tarvik keeps failing", run.output)
        self.assertEqual(len(re.findall(rb"(?i)tarvik\.cfg : No such file or directory", run.output)), 10, run.output)
        self.assertGreaterEqual(elapsed, 9, "nine pauses of a second")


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


    def test_alt_z_talks_in_the_console_with_the_output_in_a_log(self):
        # A batch file sends the program's output to a log; the screen is
        # the console (VIDEO not set). The shell's answers go to the
        # console, not into the log. Wine's console draws its screen anew,
        # so what it shows is looked for, not matched line by line.
        w = wine_world(self)
        log = w.path("log.txt")
        run = Run(self, RedirectedRun(w, log), opost=True, stdout="tty")
        run.wait_for(b"14:29:58", OUTPUT_TIMEOUT, stream="tty")
        run.send(KEY_ALT_Z)
        run.wait_for(b"Shelling to DOS", END_TIMEOUT, stream="tty")
        run.wait_for(b">", END_TIMEOUT, stream="tty")
        run.send(b"echo SHELL-%OS%\r")
        run.wait_for(b"SHELL-Windows_NT", END_TIMEOUT, stream="tty")
        run.send(b"exit\r")
        run.wait_for(b"Returning", END_TIMEOUT, stream="tty")
        run.send(KEY_ALT_Q)
        run.assert_exits(10, END_TIMEOUT)
        with open(log, "rb") as f:
            self.assertNotIn(b"SHELL-", f.read())


class RedirectedRun:
    """The program run by a batch file that sends its standard output to a
    log, in a wine world."""

    def __init__(self, w, log):
        self.root = w.root
        self.world = w
        self.bat = w.path("redirected.bat")
        with open(self.bat, "w") as f:
            f.write('@"%s" >"%s"\r\n' % (windows_path(w.program), windows_path(log)))

    def command(self, _argv0=None):
        return WINDOWS.command("cmd.exe", "/c", windows_path(self.bat))

    def env(self):
        return self.world.env(VIDEO=None)


if __name__ == "__main__":
    unittest.main()
