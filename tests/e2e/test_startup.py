"""Start-up: the banner and the two start-up lines, the choice of the files,
and every start-up failure with its message and exit code."""

import os
import signal
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.faults import hold_deny_all  # noqa: E402
from harness.files import Event, jamcrc, reseal_setup, settings_name  # noqa: E402
from harness.output import (SWITCH_LIST, Clocks, banner, dos, match_output, next_event,  # noqa: E402
                            start_lines)
from harness.process import run_to_end, waiting_run  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402


def setUpModule():
    require_programs()


def start_and_stop(test, world, **kwargs):
    """Runs the program until it waits with a running clock, then ends it
    with SIGTERM; returns its output."""
    run = waiting_run(test, world, tty=False, **kwargs)
    run.signal(signal.SIGTERM)
    test.assertEqual(run.wait(), -signal.SIGTERM)
    return run.output


def waiting_lines(task, next_event_line):
    return start_lines(next_event_line, task) + [Clocks()]


class StartupLines(unittest.TestCase):
    """Which event file is read, and what the first lines show."""

    def test_task_and_event_file(self):
        # (TASK, task shown, event files present: name -> errorlevel of its
        # one event at 16:00, errorlevel expected in the Next event line)
        cases = [
            ("1", 1, {"EVENT1.FD": 11, "EVENT.FD": 99}, 11),
            ("2", 2, {"EVENT1.FD": 11, "EVENT.FD": 99}, 99),
            (None, 0, {"EVENT0.FD": 7, "EVENT.FD": 99}, 7),
            (" 12x", 12, {"EVENT12.FD": 12}, 12),
            ("-2", -2, {"EVENT-2.FD": 22, "EVENT2.FD": 2}, 22),
            ("65537", 1, {"EVENT1.FD": 11}, 11),
        ]
        for task, shown, files, level in cases:
            with self.subTest(task=task):
                w = FdWorld.with_files(self, events=None)
                for name, el in files.items():
                    # The event is record 1: record 0 is a time offset of 0.
                    w.write_events(name, [Event("@"), Event("X", hour=16, minute=0, errorlevel=el)])
                out = start_and_stop(self, w, env=w.env(TASK=task))
                match_output(self, out, waiting_lines(shown, next_event(1, level, "250619 16:00")))

    def test_nothing_scheduled(self):
        # An event file without exit events, and an empty one.
        for records in ([Event("@", hour=1), Event("A"), Event("Z")], []):
            with self.subTest(records=len(records)):
                w = FdWorld.with_files(self, settings=["; no exit entries, only a comment", ""], events=records)
                out = start_and_stop(self, w)
                match_output(self, out, waiting_lines(1, next_event(-1, 10, "700101 00:00")))

    def test_where_the_system_file_is_found(self):
        # (FD value, where SETUP.FD lies relative to the root, current directory)
        cases = [
            ("C:\\FD", "c/fd", ""),
            ("c:\\fd\\", "c/fd", ""),
            ("C:/FD/", "c/fd", ""),
            (None, "work", "work"),
            ("C:\\NOWHERE", "work", "work"),
            ("C:\\FD", "work", "work"),
        ]
        for fd, where, cwd in cases:
            with self.subTest(fd=fd, where=where):
                w = FdWorld(self)
                os.makedirs(w.path(where), exist_ok=True)
                w.write_setup(where=w.path(where, "SETUP.FD"))
                w.write_settings([])
                w.write_events("EVENT1.FD", [Event("X", hour=16, errorlevel=9), Event("X", hour=16, errorlevel=8)])
                out = start_and_stop(self, w, env=w.env(FD=fd), cwd=w.path(cwd))
                match_output(self, out, waiting_lines(1, next_event(0, 9, "250619 16:00")))

    def test_directories_as_host_paths(self):
        # A directory without a drive is a host path; an empty semaphore
        # directory is the system directory.
        w = FdWorld(self)
        w.write_setup(system_dir=w.fd_dir + "/")
        w.write_settings([])
        w.write_events("EVENT1.FD", [Event("@"), Event("X", hour=23, minute=59, errorlevel=255)])
        out = start_and_stop(self, w, env=w.env(FD=w.fd_dir))
        match_output(self, out, waiting_lines(1, next_event(1, 255, "250619 23:59")))


class StartupFailures(unittest.TestCase):
    """Each failure prints its one report behind the banner and ends the
    program before it waits."""

    def world(self, settings=(), setup=True, events=(Event("@"), Event("X", hour=16, errorlevel=9))):
        return FdWorld.with_files(self, settings=settings, events=events, setup=setup)

    def check(self, w, status, report, **kwargs):
        run = run_to_end(self, w, tty=False, **kwargs)
        self.assertEqual(run.output, banner(1) + report)
        self.assertEqual(run.returncode, status)

    def test_settings_file_missing(self):
        w = self.world(settings=None)
        cfg = settings_name(w.program)
        self.check(w, 2, dos("%s : No such file or directory\r\n" % cfg))

    def test_bad_settings_lines(self):
        # The first bad line ends the program: with the message, the heading
        # and the list of valid settings.
        cases = [
            (["errorlevel=20 key=F1"], "{cfg}: Invalid setting: 'key=F1'"),
            (["/scancode=3b00 /key=F1 /errorlevel=20", "-key=F1", "/bogus"], "Unknown switch specified: '-key'"),
            (["/s=1"], "Ambiguos switch specified: 's'"),
            (["/errorlevel"], "Switch 'errorlevel' is required to have a value"),
            (["/Foo=1"], "Unknown switch specified: 'foo'"),
        ]
        for lines, message in cases:
            with self.subTest(lines=lines):
                w = self.world(settings=lines)
                cfg = settings_name(w.program)
                self.check(w, 1, dos(message.format(cfg=cfg))
                           + dos("\r\n\r\nValid settings in %s are:\r\n\r\n" % cfg) + SWITCH_LIST)

    def test_system_file_missing(self):
        w = self.world(setup=False)
        self.check(w, 2, dos("Unable to open 'SETUP.FD' : No such file or directory\r\n"))

    def test_system_file_held(self):
        # Another program (the FD setup program rewriting it) holds SETUP.FD
        # denying all access: that is the report, and a copy in the current
        # directory is not read in its place.
        for stale_copy in (False, True):
            with self.subTest(stale_copy=stale_copy):
                w = self.world()
                os.makedirs(w.path("work"))
                if stale_copy:
                    w.write_setup(where=w.path("work", "SETUP.FD"))
                fd = hold_deny_all(w.fd("SETUP.FD"))
                self.addCleanup(os.close, fd)
                self.check(w, 2, dos("Unable to open 'SETUP.FD' : Access denied\r\n"), cwd=w.path("work"))

    def test_settings_file_held(self):
        # Held denying all access (being rewritten, say), the settings file
        # is not read half-written; the report shows the DOS code itself.
        w = self.world(settings=["/semaphore=DONE.FLG /errorlevel=30"])
        cfg = settings_name(w.program)
        fd = hold_deny_all(cfg)
        self.addCleanup(os.close, fd)
        self.check(w, 2, dos("%s : Error 32\r\n" % cfg))

    def test_system_file_invalid(self):
        def fingerprint(b):
            b[4] = ord("!")

        def fifth_byte(b):
            b[4] = 0x20
            b[:] = reseal_setup(bytes(b))

        def revision(b):
            b[5:7] = (0x0101).to_bytes(2, "little")
            b[:] = reseal_setup(bytes(b))

        def body(b):
            b[0x3000] ^= 0x01

        def file_crc(b):
            b[0x3968] ^= 0x80

        def body_crc(b):
            # The body checksum wrong, the file checksum made to fit.
            b[7] ^= 0xFF
            b[0x3967:0x396B] = jamcrc(bytes(b[0:0x3967])).to_bytes(4, "little")

        modified = "SETUP.FD : System data has been modified, run FDSETUP\r\n"
        cases = [
            (fingerprint, "SETUP.FD : Fingerprint missing or invalid\r\n"),
            (fifth_byte, "SETUP.FD : Fingerprint missing or invalid\r\n"),
            (revision, "SETUP.FD : System file revision level mismatch\r\n"),
            (body, modified),
            (file_crc, modified),
            (body_crc, modified),
        ]
        for change, message in cases:
            with self.subTest(change=change.__name__):
                w = self.world()
                path = w.fd("SETUP.FD")
                data = bytearray(w.read(path))
                self.assertEqual(len(data), 0x396B)
                change(data)
                with open(path, "wb") as f:
                    f.write(bytes(data))
                self.check(w, 2, dos(message))

    def test_system_file_with_extra_bytes_is_accepted(self):
        w = self.world()
        with open(w.fd("SETUP.FD"), "ab") as f:
            f.write(b"extra bytes FD may append")
        out = start_and_stop(self, w)
        match_output(self, out, waiting_lines(1, next_event(1, 9, "250619 16:00")))

    def test_event_file_missing(self):
        # Task 1 tries EVENT1.FD, then EVENT.FD, and reports the last name.
        w = self.world(events=None)
        self.check(w, 2, dos("C:\\FD\\EVENT.FD : No such file or directory\r\n"))


class SettingsFileName(unittest.TestCase):
    """The settings file lies beside the program, named after the path it
    was started by."""

    def test_name_follows_the_program_path(self):
        # (program name under bin/, started as: "path" or "PATH lookup")
        cases = [
            ("task1", "path"),
            ("TARVIK.EXE", "path"),
            ("fd.v2/tarvik", "path"),
            ("tarvik", "PATH lookup"),
        ]
        for name, how in cases:
            with self.subTest(name=name, how=how):
                w = FdWorld.with_files(self, settings=None, program=name)
                cfg = settings_name(w.program)
                env = w.env(PATH=w.bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
                argv0 = name if how == "PATH lookup" else w.program
                # Missing, the file is named in the report...
                run = run_to_end(self, w, tty=False, env=env, argv0=argv0)
                self.assertEqual(run.output, banner(1) + dos("%s : No such file or directory\r\n" % cfg))
                self.assertEqual(run.returncode, 2)
                # ... and present, it is read.
                w.write_settings(["/waittime=1 nonsense"])
                run = run_to_end(self, w, tty=False, env=env, argv0=argv0)
                self.assertEqual(run.output, banner(1) + dos("%s: Invalid setting: 'nonsense'" % cfg)
                                 + dos("\r\n\r\nValid settings in %s are:\r\n\r\n" % cfg) + SWITCH_LIST)
                self.assertEqual(run.returncode, 1)


if __name__ == "__main__":
    unittest.main()
