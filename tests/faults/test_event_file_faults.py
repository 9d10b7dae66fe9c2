"""The event file meets trouble between start-up and the firing of its
event: held by another program, shortened, replaced, made read-only or
removed. Each case shows the exit code, the messages and what the file
holds afterwards: a mark in the scheduled record at most, and never in a
record that is no longer the scheduled event."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from faults_support import WAITING, at, hold_deny_all, set_immutable  # noqa: E402
from harness import (Clock, Clocks, Event, FdWorld, Run, banner, dos, match_output, packed_date,  # noqa: E402
                     require_programs)

THURSDAY = packed_date(2025, 6, 19)
RECORDS = [Event("@", fill=0x10), Event("X", hour=14, minute=31, errorlevel=40, fill=0x20),
           Event("X", hour=18, minute=0, errorlevel=41, fill=0x30)]


def setUpModule():
    require_programs()


def marked(data, number):
    b = bytearray(data)
    b[number * 22 + 14:number * 22 + 16] = THURSDAY.to_bytes(2, "little")
    return bytes(b)


class EventFileFaults(unittest.TestCase):
    def start(self):
        """A program waiting for record 1, due at 14:31, about 2 s away."""
        w = FdWorld(self)
        w.write_setup()
        w.write_settings([])
        path = w.write_events("EVENT1.FD", RECORDS)
        run = Run(self, w, env=w.env(FAKETIME=at("14:30:40")), tty=False)
        run.wait_for(WAITING)
        return w, path, run

    def expect_output(self, run, last):
        match_output(self, run.output, [
            banner(1), Clock(), dos("Next event: 1, errorlevel  40, at 250619 14:31\r\n"), Clock(), WAITING,
            Clocks(), dos(last)], start="2025-06-19 14:30:40")

    def test_held_denying_all_access_at_firing(self):
        # Another program took the file after start-up and denies all
        # access: the mark can't be written, so the exit code is 2 (the
        # batch file sees a failure, not the event), and the file is as it was.
        w, path, run = self.start()
        before = w.read(path)
        fd = hold_deny_all(path)
        self.addCleanup(os.close, fd)
        self.assertEqual(run.wait(), 2)
        self.expect_output(run, "C:\\FD\\EVENT1.FD : Access denied\r\n")
        self.assertEqual(w.read(path), before)

    def test_shortened_before_the_record(self):
        # FD cut the file to record 0: there is no record 1 to mark, nothing
        # is written (the file does not grow), and the event still ends the
        # program with its errorlevel.
        w, path, run = self.start()
        with open(path, "r+b") as f:
            f.truncate(22 + 10)
        short = w.read(path)
        self.assertEqual(run.wait(), 40)
        self.expect_output(run, "Event 1, exiting with errorlevel 40\r\n")
        self.assertEqual(w.read(path), short)

    def test_replaced_by_a_new_file(self):
        # FD wrote a new file and renamed it over the old one. Record 1 of
        # the new file is still the scheduled event, so the mark goes there;
        # the old file, still open elsewhere, is not touched.
        w, path, run = self.start()
        with open(path, "rb") as old:
            old_bytes = old.read()
            fresh = [Event("@", fill=0x50), Event("X", hour=14, minute=31, errorlevel=40, fill=0x60)]
            tmp = path + ".new"
            with open(tmp, "wb") as f:
                f.write(b"".join(e.bytes() for e in fresh))
            new_bytes = w.read(tmp)
            os.replace(tmp, path)
            self.assertEqual(run.wait(), 40)
            old.seek(0)
            self.assertEqual(old.read(), old_bytes)
        self.expect_output(run, "Event 1, exiting with errorlevel 40\r\n")
        self.assertEqual(w.read(path), marked(new_bytes, 1))

    def test_replaced_by_a_file_with_another_record_there(self):
        # The new file's record 1 is a time offset now: no mark lands in it.
        w, path, run = self.start()
        tmp = path + ".new"
        with open(tmp, "wb") as f:
            f.write(Event("X", hour=9, minute=0, errorlevel=40).bytes() + Event("@", hour=1).bytes())
        new_bytes = w.read(tmp)
        os.replace(tmp, path)
        self.assertEqual(run.wait(), 40)
        self.expect_output(run, "Event 1, exiting with errorlevel 40\r\n")
        self.assertEqual(w.read(path), new_bytes)

    def test_made_read_only(self):
        # The file can't be opened for writing any more: reported as a
        # failed open with exit code 2, the file unchanged.
        w, path, run = self.start()
        before = w.read(path)
        set_immutable(self, path)
        self.assertEqual(run.wait(), 2)
        self.expect_output(run, "C:\\FD\\EVENT1.FD : Access denied\r\n")
        self.assertEqual(w.read(path), before)

    def test_removed(self):
        # Nothing to mark and nothing is created: exit code 2.
        w, path, run = self.start()
        os.unlink(path)
        self.assertEqual(run.wait(), 2)
        self.expect_output(run, "C:\\FD\\EVENT1.FD : No such file or directory\r\n")
        self.assertFalse(os.path.exists(path))


if __name__ == "__main__":
    unittest.main()
