"""Clocks that jump, and events at midnight. The clock is moved while the
program waits through libfaketime's timestamp file (re-read at every clock
read), with the monotonic clock left real so that the program can tell a
moved clock from time that passed. Each restart of the batch loop starts
at the fake time where the last run ended."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import faketime  # noqa: E402
from harness.files import Event, last_run, packed_date  # noqa: E402
from harness.output import WAITING, next_event  # noqa: E402
from harness.process import Run  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402


def setUpModule():
    require_programs()


class MovedClock:
    """A fake clock that a test can set while the program runs."""

    def __init__(self, world, when):
        self.path = world.path("faketime")
        self.set(when)

    def set(self, when):
        tmp = self.path + ".new"
        with open(tmp, "w") as f:
            f.write(faketime(when) + "\n")
        os.replace(tmp, self.path)

    def env(self, world, **changes):
        env = world.env(**changes)
        env.pop("FAKETIME", None)
        env.update(FAKETIME_TIMESTAMP_FILE=self.path, FAKETIME_NO_CACHE="1", DONT_FAKE_MONOTONIC="1")
        return env


class ClockFaults(unittest.TestCase):
    def last_run(self, w):
        return last_run(w.read(w.event_file), 0)

    def test_forward_by_days_while_waiting_takes_the_new_day(self):
        # A Monday-only event, waited for from Monday morning; the machine
        # sleeps until Thursday, just before the event's time of day.
        w = FdWorld.with_files(self, events=[Event("X", days=0x01, hour=14, minute=0, errorlevel=40)])
        clock = MovedClock(w, "2025-06-23 10:00:00")
        run = Run(self, w, env=clock.env(w), tty=False)
        run.wait_for(WAITING)
        clock.set("2025-06-26 13:59:50")
        run.wait_for(next_event(0, 40, "250630 14:00"))
        time.sleep(2.5)  # 25 fake seconds: past Thursday 14:00
        self.assertIsNone(run.proc.poll(), "a Monday-only event fired on a Thursday: %r" % run.output)
        self.assertEqual(self.last_run(w), 0)

    def test_set_back_across_midnight_after_the_event_ran(self):
        # 00:10 every day. It fires; the batch loop starts the program again;
        # the clock is then set back to 23:50 the day before, and later comes
        # past 00:10 again. The event runs once, not three times.
        w = FdWorld.with_files(self, events=[Event("X", hour=0, minute=10, errorlevel=40)])
        clock = MovedClock(w, "2025-06-20 00:09:55")
        run = Run(self, w, env=clock.env(w), tty=False)
        self.assertEqual(run.wait(), 40)
        self.assertEqual(self.last_run(w), packed_date(2025, 6, 20))

        clock.set("2025-06-20 00:10:05")
        run = Run(self, w, env=clock.env(w), tty=False)
        run.wait_for(WAITING)
        run.wait_clocks(1)  # a pass of the loop before the move
        clock.set("2025-06-19 23:50:00")
        run.wait_for(b"\r23:5")
        again = next_event(0, 40, "250621 00:10")
        deadline = time.monotonic() + 5
        while run.output.count(again) < 2 and run.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertIsNone(run.proc.poll(), "the event ran again at once: %r" % run.output)
        self.assertEqual(run.output.count(again), 2, "the schedule made anew after the move: %r" % run.output)
        run.close()

        # A restart at the set-back time, then the clock passes 00:10 again.
        run = Run(self, w, env=clock.env(w), tty=False)
        run.wait_for(again)
        clock.set("2025-06-20 00:09:55")
        time.sleep(2)
        self.assertIsNone(run.proc.poll(), "the event ran again: %r" % run.output)
        self.assertEqual(self.last_run(w), packed_date(2025, 6, 20))


class MidnightEvents(unittest.TestCase):
    def test_an_event_at_24_00_fires_every_night(self):
        # Run at the midnight that began the 19th, fired at 00:00 on the 20th;
        # the batch loop's next start, at once or later that day, waits for
        # the coming midnight, not the one after.
        w = FdWorld.with_files(self, events=[Event("@", hour=1, minute=0),
                                             Event("X", sign="+", hour=23, minute=0, errorlevel=40,
                                                   last_run=packed_date(2025, 6, 19))])
        run = Run(self, w, env=w.env(FAKETIME=faketime("2025-06-19 23:59:55")), tty=False)
        self.assertEqual(run.wait(), 40)
        self.assertEqual(last_run(w.read(w.event_file), 1), packed_date(2025, 6, 20))
        for when in ("2025-06-20 00:00:05", "2025-06-20 18:00:00"):
            run = Run(self, w, env=w.env(FAKETIME=faketime(when)), tty=False)
            run.wait_for(next_event(1, 40, "250621 00:00"))
            run.close()


if __name__ == "__main__":
    unittest.main()
