"""The terminal going away and signals arriving at any moment: the process
ends by the signal (as its caller expects) with the terminal's modes put
back, and every file is whole: the event file holds its old bytes or the
one mark of a completed firing, nothing else."""

import os
import random
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from faults_support import WAITING, at, cpu_seconds  # noqa: E402
from harness import Event, FdWorld, Run, packed_date, require_programs  # noqa: E402

THURSDAY = packed_date(2025, 6, 19)
RECORDS = [Event("@", fill=0x10), Event("X", hour=14, minute=31, errorlevel=40, fill=0x20)]


def setUpModule():
    require_programs()


def world(test):
    w = FdWorld(test)
    w.write_setup()
    w.write_settings(["/scancode=3b00 /key=F1 /errorlevel=20"])
    path = w.write_events("EVENT1.FD", RECORDS)
    return w, path


def marked(data, number):
    b = bytearray(data)
    b[number * 22 + 14:number * 22 + 16] = THURSDAY.to_bytes(2, "little")
    return bytes(b)


class TerminalFaults(unittest.TestCase):
    def waiting_run(self, **kwargs):
        w, path = world(self)
        run = Run(self, w, env=w.env(FAKETIME=at("10:00:00")), **kwargs)
        run.wait_for(WAITING)
        run.wait_clocks(2)
        self.assertNotEqual(run.modes(), run.modes_before, "the wait loop reads keys without line editing")
        return w, run

    def test_sighup(self):
        _, run = self.waiting_run()
        run.signal(signal.SIGHUP)
        self.assertEqual(run.wait(), -signal.SIGHUP)
        self.assertEqual(run.modes(), run.modes_before)

    def test_terminal_hangs_up(self):
        # The other side of the terminal closes: the kernel sends SIGHUP to
        # the program, which controls the terminal, and it ends by it.
        _, run = self.waiting_run()
        os.close(run.master)
        run.master = None
        self.assertEqual(run.wait(), -signal.SIGHUP)

    def test_hang_up_while_sighup_is_ignored(self):
        # Started with SIGHUP ignored (nohup): the program keeps running
        # after the terminal is gone, without spinning on the dead terminal,
        # and still ends by an exit semaphore with its errorlevel.
        old = signal.signal(signal.SIGHUP, signal.SIG_IGN)  # inherited by the child
        try:
            w, run = self.waiting_run()
        finally:
            signal.signal(signal.SIGHUP, old)
        os.close(run.master)
        run.master = None
        time.sleep(0.5)
        self.assertIsNone(run.proc.poll(), "ended although SIGHUP is ignored")
        used = cpu_seconds(run.proc.pid)
        time.sleep(3)
        self.assertIsNone(run.proc.poll())
        self.assertLess(cpu_seconds(run.proc.pid) - used, 0.75, "the program spins on the hung-up terminal")
        open(w.fd("FDXIT1.6"), "w").close()
        self.assertEqual(run.wait(), 6)

    def test_signals_at_any_point(self):
        # The event falls due 0.2 s after the start: a signal lands in
        # start-up, in the wait, in the firing or after the exit.
        # How long a run takes here, signal or not, sets the range.
        w, _ = world(self)
        started = time.monotonic()
        self.assertEqual(Run(self, w, env=w.env(FAKETIME=at("14:30:58"))).wait(), 40)
        span = 1.5 * (time.monotonic() - started)
        rnd = random.Random(1)
        sigs = [signal.SIGTERM, signal.SIGINT, signal.SIGQUIT, signal.SIGHUP]
        outcomes = set()
        for n in range(32):
            sig = sigs[n % len(sigs)]
            delay = rnd.uniform(0, span)
            with self.subTest(run=n, signal=sig.name, delay=round(delay, 4)):
                w, path = world(self)
                before = w.read(path)
                run = Run(self, w, env=w.env(FAKETIME=at("14:30:58")))
                time.sleep(delay)
                try:
                    run.signal(sig)
                except ProcessLookupError:
                    pass
                code = run.wait()
                self.assertIn(code, (40, -sig), run.output)
                outcomes.add(code == 40)
                self.assertEqual(run.modes(), run.modes_before)
                after = w.read(path)
                # Whole either way, and marked exactly when the exit came:
                # a signal during the firing waits for the exit.
                self.assertEqual(after, marked(before, 1) if code == 40 else before)
                self.assertEqual(sorted(os.listdir(w.fd_dir)), ["EVENT1.FD", "SETUP.FD"])
        self.assertEqual(outcomes, {True, False}, "the signals all fell on one side of the exit")


if __name__ == "__main__":
    unittest.main()
