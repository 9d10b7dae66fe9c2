"""The semaphore directory missing, unreadable or replaced by a file, and a
semaphore file removed by someone else before the exit it scheduled. The
program keeps waiting through a broken directory (a failed search is no
match) and recovers as soon as the directory is usable again. The take of a
semaphore killed between its rename and its deletion, hidden names made
beforehand, a rename refused where a deletion is allowed."""

import os
import re
import shutil
import signal
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import fake_epoch  # noqa: E402
from harness.faults import set_immutable, unprivileged_env, unprivileged_wrapper  # noqa: E402
from harness.files import Event  # noqa: E402
from harness.output import (WAITING, Clock, Clocks, Text, dos, event_exit, match_output, next_event,  # noqa: E402
                            semaphore_exit, start_lines)
from harness.process import Run, run_once, wait_until  # noqa: E402
from harness.programs import TOP, require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402

START = start_lines()


def setUpModule():
    require_programs()


def world(test, settings=("/semaphore=DONE.FLG /errorlevel=30",), events=()):
    return FdWorld.with_files(test, settings=settings, events=events, semaphore_dir="C:\\SEM\\")


class SemaphoreDirectoryFaults(unittest.TestCase):
    def keeps_waiting(self, run, scans=3):
        # Ten fake seconds a real one: 30 clocks span three scans.
        run.wait_clocks(scans * 10, timeout=15)
        self.assertIsNone(run.proc.poll(), "the program ended on a broken directory")

    def test_broken_then_usable_again(self):
        # (what the directory is at the start, what breaks it while the
        # program waits, what mends it, the errorlevel of the exit semaphore
        # that ends the program once it is usable again)
        def make_file(sem):
            with open(sem, "w") as f:
                f.write("not a directory\n")

        def remove_after_a_scan(run, sem):
            run.wait_clocks(12, timeout=15)
            shutil.rmtree(sem)
        cases = [
            ("missing", None, None, None, 5),
            ("replaced by a file", make_file, None, os.unlink, 6),
            # The directory goes away after start-up, then comes back.
            ("removed while waiting", os.mkdir, remove_after_a_scan, None, 8),
        ]
        for what, prepare, breaks, mends, level in cases:
            with self.subTest(what):
                w = world(self)
                sem = os.path.join(w.drive_c, "sem")
                if prepare:
                    prepare(sem)
                run = Run(self, w, tty=False)
                run.wait_for(WAITING)
                if breaks:
                    breaks(run, sem)
                self.keeps_waiting(run)
                if mends:
                    mends(sem)
                # Usable again with an exit semaphore in it: found at the
                # next scan, deleted, and its errorlevel is the exit code.
                flag = os.path.join(sem, "FDXIT1.%d" % level)
                if not os.path.isdir(sem):
                    os.mkdir(sem)
                open(flag, "w").close()
                self.assertEqual(run.wait(), level)
                self.assertFalse(os.path.exists(flag))
                # A directory missing at the start is reported then, once.
                report = [dos("Unable to watch 'C:\\SEM\\FDXIT1.*' : No such file or directory\r\n")] \
                    if what == "missing" else []
                match_output(self, run.output, START[:1] + report + START[1:] + [
                    Clocks(), semaphore_exit("FDXIT1.%d" % level, level)])

    def test_directory_where_exit_semaphores_are_never_seen_is_reported_once(self):
        # (the semaphore directory of SETUP.FD, the report at the start)
        long_dir = "C:\\" + "S" * 116 + "\\"  # 120 characters: FDXIT1.* no longer fits behind it
        cases = [
            ("C:\\NOWHERE\\", "Unable to watch 'C:\\NOWHERE\\FDXIT1.*' : No such file or directory"),
            ("E:\\SEM\\", "Unable to watch 'E:\\SEM\\FDXIT1.*' : drive E: has no TARVIK_DRIVE_E"),
            (long_dir, "Unable to watch '%sFDXIT1.*' : File name too long" % long_dir),
        ]
        for directory, report in cases:
            with self.subTest(directory=directory):
                w = FdWorld.with_files(self, settings=[], semaphore_dir=directory)
                run = Run(self, w, tty=False)
                run.wait_for(WAITING)
                self.keeps_waiting(run)
                run.signal(signal.SIGTERM)
                run.wait()
                match_output(self, run.output, START[:1] + [dos(report + "\r\n")] + START[1:] + [Clocks()])

    def test_unreadable(self):
        # Root reads any directory, so the program runs as an unprivileged
        # user here (the test skips where that can't be done).
        w = world(self)
        sem = os.path.join(w.drive_c, "sem")
        os.mkdir(sem)
        for name in ("FDXIT1.7", "DONE.FLG"):
            open(os.path.join(sem, name), "w").close()
        wrapper = unprivileged_wrapper(self, w)
        os.chmod(sem, 0o000)
        self.addCleanup(os.chmod, sem, 0o755)
        env = unprivileged_env(w) if wrapper else w.env()
        run = Run(self, w, tty=False, executable=wrapper, env=env)
        run.wait_for(WAITING)
        self.keeps_waiting(run)
        self.assertTrue(os.path.exists(os.path.join(sem, "FDXIT1.7")))
        os.chmod(sem, 0o777)
        self.assertEqual(run.wait(), 7)
        self.assertFalse(os.path.exists(os.path.join(sem, "FDXIT1.7")))
        match_output(self, run.output, START + [Clocks(), semaphore_exit("FDXIT1.7", 7)])


class SemaphoreFileFaults(unittest.TestCase):
    def test_deleted_by_someone_else_before_its_exit(self):
        # An entry that leaves its file: the scheduled exit stands, at its
        # due time with the entry's errorlevel. One that deletes it takes it
        # at the exit: found gone, another instance had it, and the schedule
        # is what it would be without it (the event).
        event = Event("X", hour=16, minute=0, errorlevel=40)
        found = Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 \d\d:\d\d:\d\d\r\r\n")
        for switch in ("", " /deletesemaphore"):
            with self.subTest(switch or "kept"):
                w = world(self, ["/semaphore=DONE.FLG /waittime=30 /errorlevel=30" + switch], events=[event])
                flag = os.path.join(w.drive_c, "sem", "DONE.FLG")
                os.mkdir(os.path.dirname(flag))
                open(flag, "w").close()
                run = Run(self, w, tty=False)
                run.wait_for(b"Semaphore DONE.FLG found")
                os.unlink(flag)
                if not switch:
                    self.assertEqual(run.wait(), 30)
                    match_output(self, run.output, start_lines(next_event(0, 40, "250619 16:00")) + [
                        Clocks(), found, Clocks(), semaphore_exit("C:\\SEM\\DONE.FLG", 30)])
                    continue
                self.assertTrue(wait_until(lambda: run.output.count(b"Next event: 0") == 2, 10), run.output)
                run.wait_clocks(20, timeout=10)
                self.assertIsNone(run.proc.poll(), "the exit of a semaphore another instance took was taken")
                run.signal(signal.SIGTERM)
                run.wait()
                match_output(self, run.output, start_lines(next_event(0, 40, "250619 16:00")) + [
                    Clocks(), found, Clocks(), next_event(0, 40, "250619 16:00"), Clocks()])

    def test_one_deleted_semaphore_is_taken_by_one_of_many_instances(self):
        # Ten instances of one task schedule the same file; the first whose
        # exit falls due takes it, and the others wait on for their event.
        # The file comes once all wait, so that each scan meets it (one a
        # real second, 30 fake seconds before its exit).
        w = world(self, ["/semaphore=JOB.SEM /errorlevel=30 /waittime=30 /deletesemaphore"],
                  events=[Event("X", hour=16, minute=0, errorlevel=40)])
        sem = os.path.join(w.drive_c, "sem")
        os.mkdir(sem)
        runs = [Run(self, w, tty=False) for _ in range(10)]
        for run in runs:
            run.wait_for(WAITING)
        open(os.path.join(sem, "JOB.SEM"), "w").close()
        for run in runs:
            run.wait_for(b"Semaphore JOB.SEM found", timeout=15)
        self.assertTrue(wait_until(lambda: any(r.proc.poll() is not None for r in runs), 15), "nobody took it")
        # Every other instance's exit has fallen due since, and found it gone.
        for run in runs:
            if run.proc.poll() is None:
                run.wait_clocks(40, timeout=10)
        exits = [r.proc.poll() for r in runs]
        self.assertEqual(exits.count(30), 1, "exits: %r" % exits)
        self.assertEqual(exits.count(None), 9, "exits: %r" % exits)
        self.assertFalse(os.path.exists(os.path.join(sem, "JOB.SEM")))
        for run in runs:
            if run.proc.poll() is None:
                self.assertEqual(run.output.count(b"Next event: 0"), 2, run.output)
                run.signal(signal.SIGTERM)
                run.wait()


NEXT_EVENT = next_event(0, 40, "250619 14:31")
FIRED = event_exit(0, 40)


def undeletable(test, path):
    """Makes `path` a file the program can't delete: immutable when running
    as root (whom permissions don't stop), else its directory read-only."""
    if os.geteuid() == 0:
        set_immutable(test, path)
        return
    directory = os.path.dirname(path)
    os.chmod(directory, 0o555)
    test.addCleanup(os.chmod, directory, 0o755)


class HostileSemaphoreNames(unittest.TestCase):
    """Names in the semaphore directory, which other programs and people
    write: none may name another file, end every start at once, or reach the
    terminal as control bytes."""

    def sem(self, w, *parts):
        return os.path.join(w.drive_c, "sem", *parts)

    def keeps_waiting_then_exits(self, w, run):
        """Three scans without an exit, then an ordinary exit semaphore is
        taken: the program went on waiting."""
        run.wait_for(WAITING)
        run.wait_clocks(30, timeout=15)
        self.assertIsNone(run.proc.poll(), "the program ended on a name it must pass by; output: %r" % run.output)
        open(self.sem(w, "FDXIT1.4"), "w").close()
        self.assertEqual(run.wait(), 4)
        match_output(self, run.output, START + [Clocks(), semaphore_exit("FDXIT1.4", 4)])

    def test_names_that_lead_out_of_the_directory_are_never_taken(self):
        # (directory beside it, the file's name, settings, the file it would delete)
        cases = [
            ("FDXIT1.", "FDXIT1.\\..\\..\\victim", [], "victim"),
            ("IN", "IN\\..\\..\\REPORT.SEM", ["/semaphore=*.SEM /errorlevel=30 /deletesemaphore"], "REPORT.SEM"),
            (None, "FDXIT1.5\\x", [], None),
        ]
        for directory, name, settings, victim in cases:
            with self.subTest(name=name):
                w = world(self, settings)
                os.mkdir(self.sem(w))
                if directory:
                    os.mkdir(self.sem(w, directory))
                open(self.sem(w, name), "w").close()
                if victim:
                    with open(os.path.join(w.drive_c, victim), "w") as f:
                        f.write("keep me\n")
                self.keeps_waiting_then_exits(w, Run(self, w, tty=False))
                self.assertTrue(os.path.exists(self.sem(w, name)))
                if victim:
                    self.assertEqual(w.read(os.path.join(w.drive_c, victim)), b"keep me\n",
                                     "a file outside the semaphore directory was deleted")

    def test_file_beside_a_directory_of_its_name_is_the_one_taken(self):
        w = world(self)
        os.makedirs(self.sem(w, "FDXIT1.5"))
        open(self.sem(w, "fdxit1.5"), "w").close()
        self.assertEqual(Run(self, w, tty=False).wait(), 5)
        self.assertFalse(os.path.exists(self.sem(w, "fdxit1.5")), "the file found is the one deleted")
        self.assertTrue(os.path.isdir(self.sem(w, "FDXIT1.5")))
        # The next start waits: nothing is left to end it at once.
        self.keeps_waiting_then_exits(w, Run(self, w, tty=False))

    def test_undeletable_exit_semaphore_is_reported_once_and_the_program_waits_on(self):
        for name, shown in [("FDXIT1.5", "FDXIT1.5"), ("FDXIT1.5\x1b[2J", "FDXIT1.5?[2J")]:
            with self.subTest(name=name):
                w = world(self, events=[Event("X", hour=14, minute=31, errorlevel=40)])
                os.mkdir(self.sem(w))
                path = self.sem(w, name)
                open(path, "w").close()
                undeletable(self, path)
                run = Run(self, w, tty=False)
                self.assertEqual(run.wait(), 40, "the event fires with its errorlevel")
                match_output(self, run.output, start_lines(NEXT_EVENT) + [
                    Clock(), dos("Unable to delete 'C:\\SEM\\%s' : Access denied\r\n" % shown), Clock(),
                    Clocks(), FIRED])
                self.assertTrue(os.path.exists(path))

    def test_undeletable_configured_semaphore_gives_its_exit_up_once(self):
        w = world(self, ["/semaphore=DONE.FLG /errorlevel=30 /deletesemaphore"],
                  events=[Event("X", hour=14, minute=31, errorlevel=40)])
        os.mkdir(self.sem(w))
        path = self.sem(w, "DONE.FLG")
        open(path, "w").close()
        undeletable(self, path)
        run = Run(self, w, tty=False)
        self.assertEqual(run.wait(), 40, "the event fires with its errorlevel")
        match_output(self, run.output, start_lines(NEXT_EVENT) + [
            Clock(), Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 \d\d:\d\d:\d\d\r\r\n"), Clock(),
            Clock(), dos("Unable to delete 'C:\\SEM\\DONE.FLG' : Access denied\r\n"), Clock(),
            NEXT_EVENT, Clock(), Clocks(), FIRED])
        self.assertTrue(os.path.exists(path))

    def test_control_bytes_in_names_are_shown_as_question_marks(self):
        # (the file's name, settings, exit code, the lines after the start)
        cases = [
            ("\x1b]0;owned\x07\x1b[2JX.SEM", ["/semaphore=*.SEM /errorlevel=30"], 30, [
                Clock(),
                Text(rb"Semaphore \?\]0;owned\?\?\[2JX\.SEM found, errorlevel 30, at 250619 \d\d:\d\d:\d\d\r\r\n"),
                Clock(),
                Clock(), semaphore_exit("C:\\SEM\\?]0;owned??[2JX.SEM", 30)]),
            ("FDXIT1.5\nEvent 3, exiting with errorlevel 99", [], 5, [
                Clock(), semaphore_exit("FDXIT1.5?Event 3, exiting with errorlevel 99", 5)]),
            # C1 controls: CSI as U+009B in UTF-8, and as a bare byte.
            ("FDXIT1.5\u009b1A\u009b2KEvent 0, exiting with errorlevel 40", [], 5, [
                Clock(), semaphore_exit("FDXIT1.5?1A?2KEvent 0, exiting with errorlevel 40", 5)]),
            (b"FDXIT1.5\x9b1A\x9b2K\x85", [], 5, [Clock(), semaphore_exit("FDXIT1.5?1A?2K?", 5)]),
        ]
        for name, settings, status, lines in cases:
            with self.subTest(name=name):
                w = world(self, settings)
                os.mkdir(self.sem(w))
                path = os.path.join(os.fsencode(self.sem(w)), name) if isinstance(name, bytes) else self.sem(w, name)
                open(path, "w").close()
                run = Run(self, w, tty=False)
                self.assertEqual(run.wait(), status)
                self.assertNotIn(b"\x1b", run.output)
                self.assertNotIn(b"\x9b", run.output)
                self.assertNotIn(b"\nEvent 3", run.output)
                match_output(self, run.output, START + lines)


TAKEN_PREFIX = ".tarvik-taken-"


def hidden_name(original):
    """A take's hidden name carrying `original`: the taker's kind and machine,
    its process and start, 48 random bits."""
    return re.compile(r"\.tarvik-taken-p[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{12}-%s\Z" % re.escape(original))


class TakeFaults(unittest.TestCase):
    """The take of a found semaphore: renamed to a hidden name of the
    taker's own, then deleted. Each fault is made by a small preload library
    on the hidden names alone."""

    def setUp(self):
        self.library = os.environ.get("TARVIK_TAKE_FAULTS_LIB", os.path.join(
            TOP, "build", "default", "tests", "faults", "libtarvik_take_faults.so"))
        if not os.path.exists(self.library):
            self.skipTest("the take-fault preload library is not built: %s" % self.library)

    def faulty_env(self, w, fault, **more):
        env = w.env(TARVIK_FAULT=fault, **more)
        env["LD_PRELOAD"] = self.library + ":" + env["LD_PRELOAD"]
        return env

    def sem(self, w, *parts):
        return os.path.join(w.drive_c, "sem", *parts)

    def killed_take(self, w, name):
        """`name` taken by a program killed between the rename and the
        deletion: the hidden name it leaves, the only entry left."""
        os.makedirs(self.sem(w), exist_ok=True)
        with open(self.sem(w, name), "w") as f:
            f.write("semaphore\n")
        run = Run(self, w, env=self.faulty_env(w, "kill-before-delete"), tty=False)
        self.assertEqual(run.wait(), -signal.SIGKILL, run.output)
        left = os.listdir(self.sem(w))
        self.assertEqual(len(left), 1, left)
        self.assertRegex(left[0], hidden_name(name))
        # Taken ten minutes before the clock of the runs that follow starts.
        taken = fake_epoch("2025-06-19 14:19:55")
        os.utime(self.sem(w, left[0]), (taken, taken))
        return left[0]

    def check_report(self, w):
        done = run_once(w, "--check")
        self.assertEqual(done.returncode, 0, done.stdout)
        return done.stdout.decode("latin-1")

    def test_a_take_killed_before_its_deletion_is_given_back_and_taken_at_the_restart(self):
        # (settings, the semaphore, the exit code, the lines after the start)
        found = Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 \d\d:\d\d:\d\d\r\r\n")
        cases = [
            ([], "FDXIT1.5", 5, [Clocks(), semaphore_exit("FDXIT1.5", 5)]),
            (["/semaphore=DONE.FLG /errorlevel=30 /deletesemaphore"], "DONE.FLG", 30,
             [Clocks(), found, Clocks(), semaphore_exit("C:\\SEM\\DONE.FLG", 30)]),
        ]
        for settings, name, level, lines in cases:
            with self.subTest(name):
                w = world(self, settings)
                hidden = self.killed_take(w, name)
                # The check lists it and gives nothing back.
                report = self.check_report(w)
                self.assertRegex(report, r"\n  leftover: +%s, 10 min old, of process \d+ of this machine, which has "
                                 r"ended: the first scan gives it back\n" % re.escape(name))
                self.assertEqual(os.listdir(self.sem(w)), [hidden])
                run = Run(self, w, tty=False)
                self.assertEqual(run.wait(), level, run.output)
                match_output(self, run.output, START + lines)
                self.assertEqual(os.listdir(self.sem(w)), [], "the semaphore was taken whole")

    def test_another_machines_leftover_is_left_alone_and_the_check_lists_it(self):
        w = world(self, [])
        hidden = self.killed_take(w, "FDXIT1.5")
        # The same name with another machine's hash.
        machine = "%08x" % (int(hidden[15:23], 16) ^ 1)
        other = hidden[:15] + machine + hidden[23:]
        os.rename(self.sem(w, hidden), self.sem(w, other))
        run = Run(self, w, tty=False)
        run.wait_for(WAITING)
        run.wait_clocks(30, timeout=15)
        self.assertIsNone(run.proc.poll(), run.output)
        self.assertEqual(os.listdir(self.sem(w)), [other])
        run.signal(signal.SIGTERM)
        run.wait()
        report = self.check_report(w)
        self.assertRegex(report, r"\n  leftover: +FDXIT1\.5, 10 min old, of another machine \(p%s\): left alone, "
                         r"only that machine gives it back\n" % machine)
        self.assertRegex(report, r"\nWarnings\n(  .*\n)*  semaphore dir C:\\SEM\\ \(.*\) holds FDXIT1\.5, taken on another "
                         r"machine 10 min ago and not deleted: only that machine gives it back\n")
        self.assertEqual(os.listdir(self.sem(w)), [other])

    def test_of_several_instances_that_find_one_leftover_one_takes_it(self):
        w = world(self, [])
        self.killed_take(w, "FDXIT1.5")
        runs = [Run(self, w, tty=False) for _ in range(8)]
        self.assertTrue(wait_until(lambda: any(r.proc.poll() is not None for r in runs), 15), "nobody took it")
        # Three more scans for the others: they wait on.
        waiting = [r for r in runs if r.proc.poll() is None]
        if waiting:
            waiting[0].wait_clocks(30, timeout=15)
        taken = [r for r in runs if r.proc.poll() is not None]
        self.assertEqual(len(taken), 1, [r.output for r in taken])
        self.assertEqual(taken[0].wait(), 5)
        self.assertEqual(os.listdir(self.sem(w)), [])

    def test_hidden_names_made_beforehand_are_passed_at_once(self):
        # The first three hidden names tried exist already: others at once,
        # each carrying the name, and nothing of it is reported.
        w = world(self, [])
        os.mkdir(self.sem(w))
        open(self.sem(w, "FDXIT1.5"), "w").close()
        log = os.path.join(w.root, "tried")
        run = Run(self, w, env=self.faulty_env(w, "names-exist", TARVIK_FAULT_ARG="3", TARVIK_FAULT_LOG=log),
                  tty=False)
        self.assertEqual(run.wait(), 5, run.output)
        match_output(self, run.output, START + [Clock(), semaphore_exit("FDXIT1.5", 5)])
        with open(log) as f:
            tried = f.read().split()
        self.assertEqual(len(tried), 4, tried)
        self.assertEqual(len(set(tried)), 4, "a name tried twice: %r" % tried)
        for name in tried:
            self.assertRegex(os.path.basename(name), hidden_name("FDXIT1.5"))
        self.assertEqual(os.listdir(self.sem(w)), [])

    def test_a_refused_rename_deletes_the_semaphore_as_found(self):
        # A drop directory whose access list allows deleting but no new
        # entry: the semaphore is still taken, at the same scan.
        found = Text(rb"Semaphore DONE\.FLG found, errorlevel 30, at 250619 \d\d:\d\d:\d\d\r\r\n")
        cases = [
            ([], "FDXIT1.5", 5, [Clock(), semaphore_exit("FDXIT1.5", 5)]),
            (["/semaphore=DONE.FLG /errorlevel=30 /deletesemaphore"], "DONE.FLG", 30,
             [Clock(), found, Clocks(), semaphore_exit("C:\\SEM\\DONE.FLG", 30)]),
        ]
        for settings, name, level, lines in cases:
            with self.subTest(name):
                w = world(self, settings)
                os.mkdir(self.sem(w))
                open(self.sem(w, name), "w").close()
                log = os.path.join(w.root, "tried")
                run = Run(self, w, env=self.faulty_env(w, "rename-denied", TARVIK_FAULT_LOG=log), tty=False)
                self.assertEqual(run.wait(), level, run.output)
                match_output(self, run.output, START + lines)
                self.assertEqual(os.listdir(self.sem(w)), [])
                with open(log) as f:
                    self.assertEqual(len(f.read().split()), 1, "the rename was tried once")


if __name__ == "__main__":
    unittest.main()
