"""The event file meets trouble between start-up and the firing of its
event: held by another program, shortened, replaced, made read-only or
removed. Each case shows the exit code, the messages and what the file
holds afterwards: a mark in the scheduled record at most, and never in a
record that is no longer the scheduled event."""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import DAY, THURSDAY, at  # noqa: E402
from harness.faults import hold_deny_all, set_immutable  # noqa: E402
from harness.files import DUE_AT_14_31, Event, event_file, marked  # noqa: E402
from harness.output import WAITING, Clocks, dos, event_exit, match_output, next_event, start_lines  # noqa: E402
from harness.process import Run  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402

RECORDS = DUE_AT_14_31 + (Event("X", hour=18, minute=0, errorlevel=41, fill=0x30),)
FIRED = event_exit(1, 40)
ACCESS_DENIED = dos("C:\\FD\\EVENT1.FD : Access denied\r\n")


def setUpModule():
    require_programs()


class EventFileFaults(unittest.TestCase):
    def start(self):
        """A program waiting for record 1, due at 14:31, about 2 s away."""
        w = FdWorld.with_files(self, events=RECORDS)
        run = Run(self, w, env=w.env(FAKETIME=at("14:30:40")), tty=False)
        run.wait_for(WAITING)
        return w, w.event_file, run

    def expect_output(self, run, last):
        match_output(self, run.output, start_lines(next_event(1, 40, "250619 14:31")) + [Clocks(), last],
                     start=DAY + " 14:30:40")

    def hold(self, path):
        fd = hold_deny_all(path)
        self.addCleanup(os.close, fd)

    def replace(self, path, data):
        """The file written anew under another name and renamed over `path`,
        as FD writes it; its bytes."""
        tmp = path + ".new"
        with open(tmp, "wb") as f:
            f.write(data)
        with open(tmp, "rb") as f:
            written = f.read()
        os.replace(tmp, path)
        return written

    def test_trouble_before_the_firing(self):
        # (what happens to the file, exit code, the last line); afterwards
        # the file holds exactly what it held once changed.
        cases = [
            # Another program took the file after start-up and denies all
            # access: the mark can't be written, so the exit code is 2 (the
            # batch file sees a failure, not the event), and the file is as
            # it was.
            ("held denying all access", self.hold, 2, ACCESS_DENIED),
            # FD cut the file to record 0: there is no record 1 to mark and
            # nothing is written (the file does not grow); the event is gone,
            # so nothing could run it again, and it runs.
            ("shortened before the record", lambda path: os.truncate(path, 22 + 10), 40, FIRED),
            # The new file's record 1 is a time offset now: no mark lands in
            # it, and the event, gone from the file, runs.
            ("replaced by a file with another record there", lambda path: self.replace(path, event_file(
                [Event("X", hour=9, minute=0, errorlevel=40), Event("@", hour=1)])), 40, FIRED),
            # The file can't be opened for writing any more: reported as a
            # failed open with exit code 2, the file unchanged.
            ("made read-only", lambda path: set_immutable(self, path), 2, ACCESS_DENIED),
            # Nothing to mark and nothing is created: exit code 2.
            ("removed", os.unlink, 2, dos("C:\\FD\\EVENT1.FD : No such file or directory\r\n")),
        ]
        for what, change, code, last in cases:
            with self.subTest(what):
                w, path, run = self.start()
                change(path)
                changed = w.read(path) if os.path.exists(path) else None
                self.assertEqual(run.wait(), code)
                self.expect_output(run, last)
                self.assertEqual(w.read(path) if os.path.exists(path) else None, changed)

    def test_replaced_by_a_new_file(self):
        # FD wrote a new file and renamed it over the old one. Record 1 of
        # the new file is still the scheduled event, so the mark goes there;
        # the old file, still open elsewhere, is not touched.
        w, path, run = self.start()
        with open(path, "rb") as old:
            old_bytes = old.read()
            fresh = [Event("@", fill=0x50), Event("X", hour=14, minute=31, errorlevel=40, fill=0x60)]
            new_bytes = self.replace(path, event_file(fresh))
            self.assertEqual(run.wait(), 40)
            old.seek(0)
            self.assertEqual(old.read(), old_bytes)
        self.expect_output(run, FIRED)
        self.assertEqual(w.read(path), marked(new_bytes, 1, THURSDAY))


if __name__ == "__main__":
    unittest.main()
