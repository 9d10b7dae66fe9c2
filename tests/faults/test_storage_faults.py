"""The event's mark at the edges of storage: a full disk, a failing device,
a file system that loses writes or takes no locks, a lock query that lies,
an editor's save between the open and the write. Each fault is made by a
small preload library on the event file alone. The promise: no errorlevel
for an event that is not marked, so a batch never runs an event that would
run again at the next start."""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import DAY, THURSDAY, at  # noqa: E402
from harness.faults import hold_deny_all  # noqa: E402
from harness.files import DUE_AT_14_31, Event, event_file, marked, settings_name  # noqa: E402
from harness.output import WAITING, Clocks, banner, dos, event_exit, match_output, next_event, start_lines  # noqa: E402
from harness.process import Run, run_once, run_to_end  # noqa: E402
from harness.programs import TOP, require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402

FIRED = event_exit(1, 40)


def setUpModule():
    require_programs()


def reported(reason):
    return dos("C:\\FD\\EVENT1.FD : %s\r\n" % reason)


class StorageFaults(unittest.TestCase):
    def setUp(self):
        self.library = os.environ.get("TARVIK_STORAGE_FAULTS_LIB", os.path.join(
            TOP, "build", "default", "tests", "faults", "libtarvik_storage_faults.so"))
        if not os.path.exists(self.library):
            self.skipTest("the storage-fault preload library is not built: %s" % self.library)

    def faulty_env(self, w, fault, target, **more):
        env = w.env(FAKETIME=at("14:30:40"), TARVIK_FAULT=fault, TARVIK_FAULT_FILE=target, **more)
        env["LD_PRELOAD"] = self.library + ":" + env["LD_PRELOAD"]
        return env

    def run_to_the_event(self, fault, **more):
        """A program waiting for record 1, due at 14:31, under `fault`; its
        exit code, output and the event file's bytes before and after."""
        w = FdWorld.with_files(self, events=DUE_AT_14_31)
        before = w.read(w.event_file)
        run = Run(self, w, env=self.faulty_env(w, fault, w.event_file, **more), tty=False)
        code = run.wait()
        return w, code, run.output, before, w.read(w.event_file)

    def expect_output(self, output, last):
        match_output(self, output, start_lines(next_event(1, 40, "250619 14:31")) + [Clocks(), last],
                     start=DAY + " 14:30:40")

    def test_a_mark_that_is_not_stored_gives_no_errorlevel(self):
        # (fault, the report); the file keeps its bytes, and the exit code is
        # 2, so the batch loop starts the program again rather than running
        # an event that the next start would run once more.
        cases = [
            ("write-enospc", "Disk full"),
            ("write-eio", "I/O error"),
            ("write-lost", "Mark not stored"),
            ("read-eio-rw", "I/O error"),
        ]
        for fault, reason in cases:
            with self.subTest(fault):
                _, code, output, before, after = self.run_to_the_event(fault)
                self.assertEqual(code, 2, output)
                self.expect_output(output, reported(reason))
                self.assertEqual(after, before)

    def test_a_mark_read_back_after_a_failed_flush_or_close_is_run(self):
        # The mark is in the file as read back, though the flush or the close
        # failed: the failure is said on a line of its own, then the event
        # runs; the restart finds it marked and schedules tomorrow's
        # occurrence, so today's is not lost.
        for fault in ("fsync-eio", "close-eio-rw"):
            with self.subTest(fault):
                w, code, output, before, after = self.run_to_the_event(fault)
                self.assertEqual(code, 40, output)
                match_output(self, output, start_lines(next_event(1, 40, "250619 14:31")) + [
                    Clocks(), reported("I/O error") + FIRED], start=DAY + " 14:30:40")
                self.assertEqual(after, marked(before, 1, THURSDAY))
                restart = Run(self, w, env=w.env(FAKETIME=at("14:32:00")), tty=False)
                restart.wait_for(next_event(1, 40, "250620 14:31"))

    def test_a_read_that_fails_for_a_moment_is_tried_again(self):
        # A network disk's server fails one read of the write-back: tried
        # again within the retry, the event runs, marked.
        _, code, output, before, after = self.run_to_the_event("read-eio-once")
        self.assertEqual(code, 40, output)
        self.expect_output(output, FIRED)
        self.assertEqual(after, marked(before, 1, THURSDAY))

    def test_without_locks_the_event_runs_and_is_marked(self):
        # A file system that takes no locks (NFSv3 without its lock daemon):
        # the sharing lock and the record lock fail alike, the program goes
        # on without them, and the event runs, marked.
        w, code, output, before, after = self.run_to_the_event("locks-enolck")
        self.assertEqual(code, 40, output)
        self.expect_output(output, FIRED)
        self.assertEqual(after, marked(before, 1, THURSDAY))
        # --check says what that means for tasks that share the file; on a
        # file system with locks it says nothing of it.
        warning = b"locks are not supported where the event file is; tasks sharing it can run an event twice"
        for fault, warned in (("locks-enolck", True), ("", False)):
            check = run_once(w, "--check", env=self.faulty_env(w, fault, w.event_file))
            self.assertEqual(check.returncode, 0, check.stdout)
            self.assertEqual(warning in check.stdout, warned, check.stdout)

    def test_a_file_saved_over_between_open_and_write_is_marked_again(self):
        # An editor's save renames a new file over the event file just as the
        # mark is written into the old one: the mark is made again in the
        # file that is there now.
        w = FdWorld.with_files(self, events=DUE_AT_14_31)
        fresh = event_file([Event("@", fill=0x50), Event("X", hour=14, minute=31, errorlevel=40, fill=0x60)])
        new_file = w.fd("EVENT1.NEW")
        with open(new_file, "wb") as f:
            f.write(fresh)
        run = Run(self, w, env=self.faulty_env(w, "replace-on-write", w.event_file, TARVIK_FAULT_ARG=new_file),
                  tty=False)
        self.assertEqual(run.wait(), 40, run.output)
        self.expect_output(run.output, FIRED)
        self.assertEqual(w.read(w.event_file), marked(fresh, 1, THURSDAY))

    def test_a_lock_query_that_lies_lets_no_reader_in(self):
        # A network client under a lease can answer a lock query with "free"
        # while the lock itself would fail: the settings file, held denying
        # all access while it is rewritten, is still not read half-written.
        w = FdWorld.with_files(self, settings=["/semaphore=DONE.FLG /errorlevel=30"], events=DUE_AT_14_31)
        cfg = settings_name(w.program)
        fd = hold_deny_all(cfg)
        self.addCleanup(os.close, fd)
        run = run_to_end(self, w, tty=False, env=self.faulty_env(w, "getlk-free", cfg))
        self.assertEqual(run.returncode, 2, run.output)
        self.assertEqual(run.output, banner(1) + dos("%s : Error 32\r\n" % cfg))


class HostFailureTexts(unittest.TestCase):
    """Each host failure has one text, whichever operation meets it and on
    whichever file: a failing device "I/O error", a full disk "Disk full"."""

    def setUp(self):
        StorageFaults.setUp(self)

    def run_under(self, w, target, fault):
        env = StorageFaults.faulty_env(self, w, fault, target)
        return Run(self, w, env=env, tty=False)

    def test_each_failure_has_its_text_on_each_operation(self):
        # (file, fault, exit code, the output's end). The event file at the
        # start-up (every descriptor) and at the mark (-rw: the write-back's
        # descriptor); a flush or close that fails with the mark read back
        # is said before the event's line.
        event = "C:\\FD\\EVENT1.FD : "
        mark = "\r14:31:00  " + event
        ran = "\r\nEvent 1, exiting with errorlevel 40"
        cases = [
            ("event", "open-eio", 2, event + "I/O error"),
            ("event", "read-eio", 2, event + "I/O error"),
            ("event", "open-eio-rw", 2, mark + "I/O error"),
            # Tried again for 2 seconds, the clock going on meanwhile.
            ("event", "read-eio-rw", 2, event + "I/O error"),
            ("event", "write-eio", 2, mark + "I/O error"),
            ("event", "write-enospc", 2, mark + "Disk full"),
            ("event", "fsync-eio", 40, mark + "I/O error" + ran),
            ("event", "fsync-enospc", 40, mark + "Disk full" + ran),
            ("event", "close-eio-rw", 40, mark + "I/O error" + ran),
            ("event", "close-enospc-rw", 40, mark + "Disk full" + ran),
            ("event", "lock-eio-rw", 2, mark + "I/O error"),
            # No locks at all: the program goes on without them, unreported.
            ("event", "lock-enolck-rw", 40, "\r14:31:00  Event 1, exiting with errorlevel 40"),
            ("setup", "open-eio", 2, "Unable to open 'SETUP.FD' : I/O error"),
            ("setup", "read-eio", 2, "Error reading 'SETUP.FD' : I/O error"),
            ("settings", "open-eio", 2, "{cfg} : I/O error"),
            # Entries read before the failure are not the whole file.
            ("settings", "read-eio", 2, "{cfg} : I/O error"),
        ]
        for which, fault, code, end in cases:
            with self.subTest(file=which, fault=fault):
                w = FdWorld.with_files(self, settings=["/semaphore=DONE.FLG /errorlevel=30"], events=DUE_AT_14_31)
                cfg = settings_name(w.program)
                target = {"event": w.event_file, "setup": w.fd("SETUP.FD"), "settings": cfg}[which]
                run = self.run_under(w, target, fault)
                self.assertEqual(run.wait(), code, run.output)
                self.assertTrue(run.output.endswith(dos(end.replace("{cfg}", cfg) + "\r\n")), run.output)

    def test_a_failing_close_or_lock_of_a_file_only_read_changes_nothing(self):
        # SETUP.FD and the settings file are only read: a close that fails
        # loses nothing, and a sharing lock the file system fails is no
        # other program's; the program starts and waits as usual.
        for which in ("setup", "settings"):
            for fault in ("close-eio", "lock-eio"):
                with self.subTest(file=which, fault=fault):
                    w = FdWorld.with_files(self, settings=["/semaphore=DONE.FLG /errorlevel=30"],
                                           events=DUE_AT_14_31)
                    target = w.fd("SETUP.FD") if which == "setup" else settings_name(w.program)
                    run = self.run_under(w, target, fault)
                    run.wait_for(WAITING)
                    self.assertEqual(run.wait(), 40, run.output)
                    self.assertTrue(run.output.endswith(FIRED), run.output)


class HeldEventFile(unittest.TestCase):
    """Another program holds the event file for a moment: waited out, as a
    network disk's lock while another task writes its mark."""

    def test_a_holder_that_lets_go_within_two_seconds(self):
        w = FdWorld.with_files(self, events=DUE_AT_14_31)
        before = w.read(w.event_file)
        # A clock at its real pace: the retry's bound is real time too.
        run = Run(self, w, env=w.env(FAKETIME=at("14:30:58", speed=1)), tty=False)
        run.wait_for(WAITING)
        fd = hold_deny_all(w.event_file)
        try:
            # Held from before the due time until about a second after it,
            # the clock going on meanwhile.
            run.wait_for(b"\r14:31:01  ")
        finally:
            os.close(fd)
        self.assertEqual(run.wait(), 40, run.output)
        self.assertTrue(run.output.endswith(FIRED), run.output)
        self.assertEqual(w.read(w.event_file), marked(before, 1, THURSDAY))


if __name__ == "__main__":
    unittest.main()
