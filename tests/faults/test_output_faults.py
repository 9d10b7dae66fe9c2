"""Standard output closed, on a full disk or a pipe nobody reads: every
write fails, and the program neither loops on that nor crashes. It waits as
usual (without spinning) and ends with the exit code of what ended it."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from faults_support import at, cpu_seconds, spawn, wait_exit  # noqa: E402
from harness import Event, FdWorld, packed_date, require_programs, settings_name  # noqa: E402

THURSDAY = packed_date(2025, 6, 19)
RECORDS = [Event("@", fill=0x10), Event("X", hour=14, minute=31, errorlevel=40, fill=0x20)]


def setUpModule():
    require_programs()


def marked(data, number):
    b = bytearray(data)
    b[number * 22 + 14:number * 22 + 16] = THURSDAY.to_bytes(2, "little")
    return bytes(b)


class BrokenOutput:
    """Standard output of one kind of broken; `open` gives what spawn takes."""

    def __init__(self, name):
        self.name = name
        self.keep = []

    def open(self):
        if self.name == "closed":
            return None
        if self.name == "full disk":
            f = open("/dev/full", "wb")
            self.keep.append(f)
            return f
        r, w = os.pipe()
        os.close(r)  # a pipe nobody reads: EPIPE (SIGPIPE is ignored by the program)
        self.keep.append(w)
        return w

    def close(self):
        for k in self.keep:
            k.close() if hasattr(k, "close") else os.close(k)


KINDS = ["closed", "full disk", "broken pipe"]


class OutputFaults(unittest.TestCase):
    def world(self):
        w = FdWorld(self)
        w.write_setup()
        w.write_settings(["/scancode=3b00 /key=F1 /errorlevel=20 /description=Mail"])
        path = w.write_events("EVENT1.FD", RECORDS)
        return w, path

    def test_event_fires_with_output_failing(self):
        # The event was missed earlier today: it fires at the first pass,
        # its mark is written, and its errorlevel is the exit code.
        for kind in KINDS:
            for video in ("DOS", "BIOS"):
                with self.subTest(output=kind, video=video):
                    w, path = self.world()
                    before = w.read(path)
                    out = BrokenOutput(kind)
                    self.addCleanup(out.close)
                    proc = spawn(w, w.env(FAKETIME=at("14:31:05"), VIDEO=video), out.open())
                    self.assertEqual(wait_exit(self, proc, 20), 40)
                    self.assertEqual(w.read(path), marked(before, 1))
                    self.assertEqual(proc.stderr.read(), b"")
                    proc.stderr.close()

    def test_waits_without_spinning(self):
        # Three seconds of a running clock that can't be written cost far
        # less than a second of processor time; then an exit semaphore ends
        # the program with its errorlevel.
        for kind in KINDS:
            with self.subTest(output=kind):
                w, _ = self.world()
                out = BrokenOutput(kind)
                self.addCleanup(out.close)
                proc = spawn(w, w.env(FAKETIME=at("10:00:00")), out.open())
                time.sleep(0.5)
                self.assertIsNone(proc.poll(), "ended at start-up")
                used = cpu_seconds(proc.pid)
                time.sleep(3)
                self.assertIsNone(proc.poll())
                self.assertLess(cpu_seconds(proc.pid) - used, 0.75, "the program spins while output fails")
                open(w.fd("FDXIT1.5"), "w").close()
                self.assertEqual(wait_exit(self, proc, 20), 5)
                self.assertFalse(os.path.exists(w.fd("FDXIT1.5")))
                proc.stderr.close()

    def test_all_standard_handles_closed(self):
        # Files the program opens take the free low descriptors; text meant
        # for standard output must never land in one of them.
        w, path = self.world()
        before = w.read(path)
        settings = w.read(settings_name(w.program))
        setup = w.read(w.fd("SETUP.FD"))

        def close_all():
            os.close(0)
            os.close(2)
        proc = spawn(w, w.env(FAKETIME=at("14:31:05")), None, preexec_fn=close_all)
        self.assertEqual(wait_exit(self, proc, 20), 40)
        self.assertEqual(w.read(path), marked(before, 1))
        self.assertEqual(w.read(w.fd("SETUP.FD")), setup)
        self.assertEqual(w.read(settings_name(w.program)), settings)
        proc.stderr.close()


if __name__ == "__main__":
    unittest.main()
