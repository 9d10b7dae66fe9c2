"""tarvik --check: the start-up of the waiting program on the same files, in
the same order, reported for a person in plain lines, without waiting,
writing or deleting; its exit code is the one the start-up would end with."""

import os
import subprocess
import sys
import unittest
from typing import List, NamedTuple

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.faults import hold_deny_all, set_immutable, unprivileged_env, unprivileged_wrapper  # noqa: E402
from harness.files import Event, packed_date, settings_name  # noqa: E402
from harness.output import banner  # noqa: E402
from harness.process import run_once, run_to_end  # noqa: E402
from harness.programs import TOP, require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402


def setUpModule():
    require_programs()


class Report:
    """One run of --check: exit code, the report's text and its labelled items."""

    def __init__(self, test, world, env=None, cwd=None, args=("--check",)):
        r = run_once(world, *args, env=env, cwd=cwd)
        self.code = r.returncode
        self.raw = r.stdout
        test.assertEqual(r.stderr, b"")
        test.assertNotIn(b"\r", r.stdout, "plain lines, not the DOS line ends")
        test.assertTrue(r.stdout.endswith(b"\n"), r.stdout)
        self.text = r.stdout.decode("latin-1")
        self.lines = self.text.split("\n")

    def items(self, label):
        """The values of the lines labelled `label`, in order."""
        head = "  %s:" % label
        return [line[len(head):].strip() for line in self.lines if line.startswith(head)]

    def item(self, label):
        found = self.items(label)
        if len(found) != 1:
            raise AssertionError("%d lines labelled %r in:\n%s" % (len(found), label, self.text))
        return found[0]

    def section(self, title):
        """The lines of a section, up to the next blank line."""
        start = self.lines.index(title) + 1
        end = self.lines.index("", start)
        return self.lines[start:end]


class Ending(NamedTuple):
    code: int
    reason: str


def waiting_ending(test, w, **kwargs):
    """The waiting program's exit code and the report it ends with (the first
    line after the banner), for the same world."""
    run = run_to_end(test, w, tty=False, **kwargs)
    test.assertTrue(run.output.startswith(banner(1)), run.output)
    return Ending(run.returncode, run.output[len(banner(1)):].split(b"\r\r\n")[0].decode("latin-1"))


class CheckReport(unittest.TestCase):
    def test_the_sample_settings_of_the_packages(self):
        # docs/TARVIK.CFG, installed among the examples (and in the Windows
        # zip): accepted as it comes, every entry read, nothing to warn of.
        w = FdWorld(self)
        w.write_setup()
        w.write_events("EVENT1.FD", [Event("X", hour=16, errorlevel=40)])
        with open(os.path.join(TOP, "docs", "TARVIK.CFG"), "rb") as f:
            sample = f.read()
        with open(settings_name(w.program), "wb") as f:
            f.write(sample)
        r = Report(self, w)
        self.assertEqual(r.code, 0, r.text)
        self.assertEqual(r.item("entries"), "3 (2 for keys, 1 for semaphores)")
        self.assertEqual(r.section("Warnings"), ["  none"])

    def test_a_good_system(self):
        w = FdWorld(self)
        w.write_setup(semaphore_dir="C:\\FD\\SEM\\")
        os.makedirs(w.fd("sem"))
        w.write_settings([
            '/e=20 /key=F1 /scancode=3b00 /description="Mail; fax"',
            "/semaphore=DONE.FLG /errorlevel=30 /waittime=60 /del",
        ])
        # Thursday 14:29:55: every day at 14:30, Monday, Wednesday and
        # Friday at 02:00 less 1:30, Sunday at 23:30 plus 1:30 (01:00 that day).
        w.write_events("EVENT1.FD", [
            Event("X", hour=14, minute=30, errorlevel=40), Event("@", hour=1, minute=30),
            Event("X", days=0x15, sign="-", hour=2, errorlevel=50),
            Event("X", days=0x40, sign="+", hour=23, minute=30, errorlevel=60)])
        r = Report(self, w, env=w.env(VIDEO=None))
        self.assertEqual(r.code, 0, r.text)
        self.assertTrue(r.lines[0].startswith("tarvik --check: the start-up of task 1"), r.text)
        self.assertEqual(r.item("program"), w.program)
        cfg = settings_name(w.program)
        self.assertEqual(r.item("settings file"), "%s, the program's path with the extension .CFG" % cfg)
        self.assertEqual(r.item("entries"), "2 (1 for keys, 1 for semaphores)")
        self.assertEqual(r.item("VIDEO"), "not set: BIOS, the terminal")
        self.assertEqual(r.item("system dir"), "C:\\FD\\ (%s/)" % w.fd_dir)
        self.assertEqual(r.item("semaphore dir"), "C:\\FD\\SEM\\ (%s/sem/)" % w.fd_dir)
        self.assertEqual(r.item("keyboard"), "standard")
        self.assertEqual(r.item("records"), "4 (exit events 3, time offsets 1, others 0)")
        self.assertEqual(r.item("next event"), "record 0, errorlevel 40, at Thu 2025-06-19 14:30")
        self.assertEqual(r.item("next 7 days"),
                         "11 occurrences, as the waiting program would run them (each then marked as fired)")
        schedule = r.lines[r.lines.index("  next 7 days:    " + r.item("next 7 days")) + 1:][:11]
        self.assertEqual([line.split() for line in schedule], [
            "Thu 2025-06-19 14:30 record 0 errorlevel 40".split(),
            "Fri 2025-06-20 00:30 record 2 errorlevel 50".split(),
            "Fri 2025-06-20 14:30 record 0 errorlevel 40".split(),
            "Sat 2025-06-21 14:30 record 0 errorlevel 40".split(),
            "Sun 2025-06-22 01:00 record 3 errorlevel 60".split(),
            "Sun 2025-06-22 14:30 record 0 errorlevel 40".split(),
            "Mon 2025-06-23 00:30 record 2 errorlevel 50".split(),
            "Mon 2025-06-23 14:30 record 0 errorlevel 40".split(),
            "Tue 2025-06-24 14:30 record 0 errorlevel 40".split(),
            "Wed 2025-06-25 00:30 record 2 errorlevel 50".split(),
            "Wed 2025-06-25 14:30 record 0 errorlevel 40".split(),
        ])
        self.assertEqual(r.items("line 1"), ['key F1, word 3b00h, errorlevel 20, "Mail; fax"'])
        self.assertEqual(r.items("line 2"), ["semaphore DONE.FLG, searched in C:\\FD\\SEM\\ (%s/sem/)" % w.fd_dir])
        self.assertIn("      errorlevel 30, wait 60 s after the scan that finds it, deleted at the exit", r.lines)
        self.assertEqual(r.section("Warnings"), ["  none"])
        self.assertEqual(r.item("start-up"), "succeeds (exit code 0)")
        self.assertEqual(r.item("first pass"), "it waits for the next event, record 0 at Thu 2025-06-19 14:30")

    def test_the_report_goes_to_standard_output_on_every_channel(self):
        w = FdWorld.with_files(self, events=[Event("X", hour=16, errorlevel=40)])
        for video in ("BIOS", "INT29", "ANSI"):
            with self.subTest(video=video):
                r = Report(self, w, env=w.env(VIDEO=video))
                self.assertEqual(r.code, 0)
                self.assertEqual(r.item("VIDEO"), video)

    def test_what_the_first_pass_does(self):
        # The first pass fires a due event before it scans; without one, the
        # FD exit semaphore is taken before any configured semaphore.
        cases = [
            (14, "record 0 is due: it fires at once, exit code 40"),
            (16, "the first scan takes FDXIT1.7: exit code 7"),
        ]
        for hour, outcome in cases:
            with self.subTest(hour=hour):
                w = FdWorld.with_files(self, settings=["/sem=DONE.FLG /e=30"],
                                       events=[Event("X", hour=hour, errorlevel=40)])
                for name in ("FDXIT1.7", "DONE.FLG"):
                    open(w.fd(name), "w").close()
                r = Report(self, w)
                self.assertEqual((r.code, r.item("first pass")), (0, outcome))
                self.assertIn("      matches now: FDXIT1.7: exit code 7", r.lines)

    def test_only_the_exact_argument_checks(self):
        # Without a settings file, the waiting program reports it and ends with 2.
        for args in (["--check", "x"], ["--CHECK"], ["--checks"]):
            with self.subTest(args=args):
                w = FdWorld(self)
                r = run_once(w, *args)
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stdout.startswith(banner(1)), r.stdout)


class CheckPlaces(unittest.TestCase):
    """Each place looked in, and what was there."""

    def test_where_the_system_file_is_looked_for(self):
        # (FD, TARVIK_DRIVE_C set, SETUP.FD in the FD directory, in the
        # current directory, the FD line, the looked-for lines)
        fd_host = "{root}/c/fd/SETUP.FD"
        here = "SETUP.FD in the current directory ({root}/work/SETUP.FD)"
        cases = [
            ("C:\\FD", True, True, False, "C:\\FD", ["C:\\FD\\SETUP.FD (%s): opened" % fd_host]),
            ("C:\\FD", True, False, True, "C:\\FD",
             ["C:\\FD\\SETUP.FD ({root}/c/fd/SETUP.FD, not there): No such file or directory", here + ": opened"]),
            ("C:\\FD", False, True, True, "C:\\FD",
             ["C:\\FD\\SETUP.FD (drive C: has no TARVIK_DRIVE_C): No such file or directory", here + ": opened"]),
            (None, True, True, True, "not set: SETUP.FD is read from the current directory", [here + ": opened"]),
            ("C:\\FD", True, False, False, "C:\\FD",
             ["C:\\FD\\SETUP.FD ({root}/c/fd/SETUP.FD, not there): No such file or directory",
              "SETUP.FD in the current directory ({root}/work/SETUP.FD, not there): No such file or directory"]),
        ]
        for fd, drive, in_fd, in_work, fd_line, looked in cases:
            with self.subTest(fd=fd, drive=drive, in_fd=in_fd, in_work=in_work):
                w = FdWorld(self)
                os.makedirs(w.path("work"))
                if in_fd:
                    w.write_setup()
                if in_work:
                    w.write_setup(system_dir=w.fd_dir + "/", where=w.path("work", "SETUP.FD"))
                w.write_settings([])
                w.write_events("EVENT1.FD", [])
                env = w.env(FD=fd, TARVIK_DRIVE_C=w.drive_c if drive else None)
                r = Report(self, w, env=env, cwd=w.path("work"))
                self.assertEqual(r.item("FD"), fd_line)
                self.assertEqual(r.items("looked for")[:len(looked)], [x.format(root=w.root) for x in looked])
                if in_fd and drive or in_work:
                    self.assertEqual(r.code, 0, r.text)
                else:
                    self.assertEqual(r.code, 2, r.text)
                    self.assertEqual(r.item("FAILED"), "Unable to open 'SETUP.FD' : No such file or directory")

    def test_the_event_file_and_why(self):
        cases = [
            ({"EVENT1.FD": 41, "EVENT.FD": 42}, "C:\\FD\\EVENT1.FD, the task's own event file", 41,
             ["C:\\FD\\EVENT1.FD ({fd}/EVENT1.FD): opened"]),
            ({"EVENT.FD": 42}, "C:\\FD\\EVENT.FD, the fallback: the task's own event file is missing", 42,
             ["C:\\FD\\EVENT1.FD ({fd}/EVENT1.FD, not there): No such file or directory",
              "C:\\FD\\EVENT.FD ({fd}/EVENT.FD): opened"]),
        ]
        for files, used, level, looked in cases:
            with self.subTest(files=sorted(files)):
                w = FdWorld.with_files(self, events=None)
                for name, errorlevel in files.items():
                    w.write_events(name, [Event("X", hour=16, errorlevel=errorlevel)])
                r = Report(self, w)
                self.assertEqual(r.code, 0, r.text)
                self.assertEqual(r.items("looked for")[1:], [x.format(fd=w.fd_dir) for x in looked])
                self.assertEqual(r.item("used"), used)
                self.assertEqual(r.item("next event"), "record 0, errorlevel %d, at Thu 2025-06-19 16:00" % level)

    def test_semaphore_directories_on_the_host(self):
        w = FdWorld.with_files(self, settings=["/sem=D:\\IN\\*.PKT /e=30 /ifnotexist=HOLD.FLG", "/sem=X.FLG /e=31"])
        os.makedirs(w.path("d", "in"))
        open(w.path("d", "in", "a.pkt"), "w").close()
        os.utime(w.path("d", "in", "a.pkt"), (0, 1750343390))  # 2025-06-19 14:29:50 UTC
        r = Report(self, w, env=w.env(TARVIK_DRIVE_D=w.path("d")))
        self.assertEqual(r.code, 0, r.text)
        self.assertEqual(r.item("line 1"), "semaphore D:\\IN\\*.PKT, searched in D:\\IN\\ (%s/d/in/)" % w.root)
        self.assertIn("      unless HOLD.FLG exists, searched in C:\\FD\\ (%s/): it doesn't now" % w.fd_dir, r.lines)
        self.assertIn("      matches now: A.PKT of Thu 2025-06-19 14:29:50: exit at Thu 2025-06-19 14:29:55, "
                      "exit code 30", r.lines)
        self.assertEqual(r.item("line 2"), "semaphore X.FLG, searched in C:\\FD\\ (%s/)" % w.fd_dir)
        self.assertEqual(r.item("first pass"),
                         "A.PKT of line 1 schedules the exit for Thu 2025-06-19 14:29:55, at once: exit code 30")
        # Held by its ifnotexist file, the entry schedules nothing.
        open(w.fd("HOLD.FLG"), "w").close()
        r = Report(self, w, env=w.env(TARVIK_DRIVE_D=w.path("d")))
        self.assertIn("      unless HOLD.FLG exists, searched in C:\\FD\\ (%s/): it does now, so the entry is held"
                      % w.fd_dir, r.lines)
        self.assertEqual(r.item("first pass"), "it waits: no event is scheduled")


class CheckWarnings(unittest.TestCase):
    """What the waiting program takes without a word, but is almost surely a
    mistake, each with its warning."""

    class Warnings(NamedTuple):
        lines: List[str]
        root: str

    def warnings(self, settings, env=None, events=()):
        """The Warnings section of the report on a world with these settings,
        and the world's root."""
        w = FdWorld.with_files(self, settings=settings, events=events)
        r = Report(self, w, env=env(w) if env else None)
        self.assertEqual(r.code, 0, r.text)
        return self.Warnings(r.section("Warnings"), w.root)

    def test_each_warning(self):
        cases = [
            ("/sem=A.1 /e=abc", "line 1: /errorlevel=abc has no digits: 0 is used"),
            ("/sem=DONE.FLG", "line 1: semaphore DONE.FLG has no /errorlevel, and the extension of its files "
                              "holds no digits: the script sees errorlevel 0"),
            ("/sem=A.FLG /e=30 /waittime=5s", "line 1: /waittime=5s has characters after its digits: 5 is used"),
            ("/e=20 /key=F1 /scancode=3b00h",
             "line 1: /scancode=3b00h has characters that are not hexadecimal: 3b00h is used"),
            ("/e=20 /key=F1 /scancode=zz",
             ("line 1: /scancode=zz has characters that are not hexadecimal: 0000h is used",
              "line 1: key F1 has no /scancode: it is bound to key word 0000h, and Alt-K doesn't list it")),
            ("/e=20 /scancode=3b00", "line 1: a key without /key: it can never fire"),
            ("/key=F1 /scancode=3b00", "line 1: key F1 has errorlevel 0: it can never fire"),
            ("/e=20 /key=K /scancode=2500", "line 1: key K is bound to 2500h, "
                                            "which Alt-K takes first: it never fires"),
            ("/e=20 /key=Q /scancode=1000", "line 1: key Q is bound to 1000h, "
                                            "which Alt-Q takes first: it never fires"),
            ("/e=20 /key=Z /scancode=2c00", "line 1: key Z is bound to 2c00h, "
                                            "which Alt-Z takes first: it never fires"),
            ("/e=300 /key=F1 /scancode=3b00", "line 1: errorlevel 300: a script sees its low 8 bits, 44"),
            ("/sem=A.FLG /e=10", "line 1: errorlevel 10 is one the program itself ends with (Alt-Q)"),
            ("/e=1 /key=F1 /scancode=3b00", "line 1: errorlevel 1 is one the program itself ends with "
                                            "(a settings line rejected)"),
            ("/sem=C:\\NOWHERE\\*.SEM /e=30",
             "line 1: the semaphore's directory doesn't exist: C:\\NOWHERE\\ ({root}/c/NOWHERE/, not there)"),
            ("/sem=E:\\*.SEM /e=30", "line 1: the semaphore's directory doesn't exist: E:\\ (drive E: has no "
                                     "TARVIK_DRIVE_E)"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                got = self.warnings([line])
                expected = (expected,) if isinstance(expected, str) else expected
                self.assertEqual(got.lines, ["  " + x.format(root=got.root) for x in expected])

    def test_keys_that_never_fire_named_by_their_line(self):
        # The file's lines as an editor counts them, comment and blank line
        # included. A second entry for F1 never fires (the first wins); F11
        # comes only through the enhanced keyboard, which this SETUP.FD
        # doesn't select.
        self.assertEqual(self.warnings([
            "; the keys", "", "/e=20 /key=F1 /scancode=3b00", "/e=21 /key=F1b /scancode=3b00",
            "/e=22 /key=F11 /scancode=8500"]).lines, [
            "  line 4: key F1b is bound to the same key word as line 3, which fires first: it never fires",
            "  line 5: key F11 is bound to 8500h, which only the enhanced keyboard gives, and SETUP.FD doesn't "
            "select it (the option enhanced_keyboard): it never fires"])

    def test_errorlevel_258_gives_both_warnings(self):
        self.assertEqual(self.warnings(["/e=258 /key=F1 /scancode=3b00"]).lines, [
            "  line 1: errorlevel 258: a script sees its low 8 bits, 2",
            "  line 1: errorlevel 258 reaches a script as 2, one the program itself ends with "
            "(a file that can't be opened, held or validated)"])

    def test_video_and_the_event_file(self):
        got = self.warnings([], env=lambda w: w.env(VIDEO="VGA"), events=[
            Event("X", days=0, hour=12, errorlevel=40), Event("X", hour=14, minute=30, errorlevel=2)])
        self.assertEqual(got.lines, [
            "  VIDEO=VGA is not a console channel (ANSI, BIOS, DOS, INT29): BIOS is used",
            "  record 0: an exit event with no day bit: it never runs",
            "  record 1: errorlevel 2 is one the program itself ends with "
            "(a file that can't be opened, held or validated)"])

    def test_good_entries_give_none(self):
        self.assertEqual(self.warnings([
            "/e=20 /key=F1 /scancode=3b00", "/e=0 /sem=RESULT.*", "/sem=C:\\FD\\*.SEM /e=255 /waittime=+60",
        ]).lines, ["  none"])


class CheckFailures(unittest.TestCase):
    """A start-up that fails: the reason of the waiting program, and its code."""

    def world(self, settings=(), setup=True, events=(Event("X", hour=16, errorlevel=40),)):
        return FdWorld.with_files(self, settings=settings, events=events, setup=setup)

    def same_as_waiting(self, w, code, step, **kwargs):
        r = Report(self, w)
        self.assertEqual(r.code, code, r.text)
        self.assertEqual(waiting_ending(self, w, **kwargs), Ending(code, r.item("FAILED")))
        self.assertEqual(r.item("start-up"),
                         "fails at %s, as reported above: the waiting program ends with exit code %d" % (step, code))
        return r

    def test_settings(self):
        for lines in (["errorlevel=20 key=F1"], ["/e=20", "/bogus=1"], ["/sem=" + "S" * 80]):
            with self.subTest(lines=lines):
                w = self.world(settings=lines)
                r = self.same_as_waiting(w, 1, "the settings file")
                self.assertEqual(r.item("line %d" % len(lines)), "/" + lines[-1].lstrip("/"))
        w = self.world(settings=None)
        self.same_as_waiting(w, 2, "the settings file")

    def test_system_file(self):
        w = self.world(setup=False)
        self.same_as_waiting(w, 2, "the FD system file")
        w = self.world()
        with open(w.fd("SETUP.FD"), "r+b") as f:
            f.write(b"XaRu")
        self.same_as_waiting(w, 2, "the FD system file")

    def test_event_file_missing(self):
        w = self.world(events=None)
        r = self.same_as_waiting(w, 2, "the event file")
        self.assertEqual(r.item("FAILED"), "C:\\FD\\EVENT.FD : No such file or directory")

    def test_event_file_held(self):
        # Another program holds the task's own file denying all access: that
        # is the failure, and the fallback is not read in its place.
        w = self.world()
        w.write_events("EVENT.FD", [Event("X", hour=17, errorlevel=41)])
        fd = hold_deny_all(w.fd("EVENT1.FD"))
        self.addCleanup(os.close, fd)
        r = self.same_as_waiting(w, 2, "the event file")
        self.assertEqual(r.item("FAILED"), "C:\\FD\\EVENT1.FD : Access denied")
        self.assertEqual(r.items("looked for")[1:], ["C:\\FD\\EVENT1.FD (%s/EVENT1.FD): Access denied" % w.fd_dir])


class CheckWhatTheWaitMeets(unittest.TestCase):
    """What the start-up lets through without a word but the wait then
    meets: the report says it, and the waiting program does as it says."""

    def test_an_event_file_that_may_not_be_written(self):
        # Read-only for an unprivileged user; immutable refuses root too.
        # Neither keeps the start-up from reading the file, and each fails
        # the mark of the event due now.
        def read_only(w):
            wrapper = unprivileged_wrapper(self, w)
            os.chmod(w.event_file, 0o444)
            return wrapper, unprivileged_env(w) if wrapper else w.env()

        def immutable(w):
            set_immutable(self, w.event_file)
            return None, w.env()

        for name, make in (("read-only", read_only), ("immutable", immutable)):
            with self.subTest(name):
                w = FdWorld.with_files(self, events=[Event("X", hour=14, errorlevel=40)])
                wrapper, env = make(w)
                before = w.read(w.event_file)
                r = subprocess.run([wrapper] + ["--check"] if wrapper else w.command() + ["--check"],
                                   capture_output=True, env=env, cwd=w.root, timeout=30)
                text = r.stdout.decode("latin-1")
                self.assertEqual(r.returncode, 0, text)
                self.assertIn("  the event file C:\\FD\\EVENT1.FD may not be written by this user: an event "
                              "that falls due can't be marked, and the program ends with exit code 2 "
                              "(Access denied) instead of its errorlevel\n", text)
                self.assertIn("  first pass:     record 0 is due: it fires at once, its mark can't be made "
                              "(the event file may not be written): exit code 2\n", text)
                run = run_to_end(self, w, tty=False, executable=wrapper, env=env)
                self.assertEqual(run.returncode, 2, run.output)
                self.assertIn(b"C:\\FD\\EVENT1.FD : Access denied", run.output)
                self.assertEqual(w.read(w.event_file), before)

    def test_a_task_number_beyond_sixteen_bits(self):
        # 65537 is task 1, whose files the world has: the start-up succeeds.
        cases = [("65537", 1, True), ("1", 1, False), ("-65535", 1, True)]
        for value, task, warned in cases:
            with self.subTest(value):
                w = FdWorld.with_files(self, events=[Event("X", hour=16, errorlevel=40)])
                r = Report(self, w, env=w.env(TASK=value))
                self.assertEqual(r.code, 0, r.text)
                self.assertTrue(r.lines[0].startswith("tarvik --check: the start-up of task %d " % task), r.text)
                warning = ("  TASK=%s is beyond -32768 to 32767: it is read modulo 65536, as task %d "
                           "(EVENT%d.FD, FDXIT%d.*)" % (value, task, task, task))
                self.assertEqual(r.section("Warnings"), [warning] if warned else ["  none"])


class CheckWritesNothing(unittest.TestCase):
    def test_files_stay_as_they_were(self):
        # An event due now (the waiting program would mark it), a semaphore to
        # delete at its exit and an FD exit semaphore (taken by deleting it).
        w = FdWorld.with_files(self, settings=["/sem=DONE.FLG /e=30 /del"],
                               events=[Event("X", hour=14, errorlevel=40, last_run=packed_date(2025, 6, 18))])
        for name in ("DONE.FLG", "FDXIT1.5"):
            with open(w.fd(name), "w") as f:
                f.write("semaphore")

        def state():
            out = {}
            for top, _, names in os.walk(w.root):
                for name in names:
                    path = os.path.join(top, name)
                    st = os.lstat(path)
                    out[path] = (st.st_mtime_ns, st.st_size, w.read(path) if not os.path.islink(path) else b"")
            return out

        before = state()
        r = Report(self, w)
        self.assertEqual(r.code, 0, r.text)
        self.assertEqual(r.item("first pass"), "record 0 is due: it fires at once, exit code 40")
        self.assertIn("      matches now: FDXIT1.5: exit code 5", r.lines)
        self.assertTrue(any(line.startswith("      matches now: DONE.FLG of ") for line in r.lines), r.text)
        self.assertEqual(state(), before)


if __name__ == "__main__":
    unittest.main()
