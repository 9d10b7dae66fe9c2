"""Events: a day of one task, from event to event, as the batch loop around
the program sees it: exit codes, messages and the marks in the event file."""

import os
import signal
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import DAY, THURSDAY, at  # noqa: E402
from harness.faults import hold_deny_write  # noqa: E402
from harness.files import Event, last_run, marked, packed_date  # noqa: E402
from harness.output import (WAITING, Clock, Clocks, assert_fires_at, dos, event_exit, match_output,  # noqa: E402
                            next_event, seconds, start_lines, unwrap)
from harness.process import Run, run_to_end, waiting_run  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402

WEDNESDAY = packed_date(2025, 6, 18)


def setUpModule():
    require_programs()


def event_run(test, w, start, event, errorlevel, due, missed=False, env=None, **kwargs):
    """Runs until the scheduled event fires; checks the whole output and
    the exit code. A missed event fires at the first pass of the loop. The
    clock runs ten times as fast: a loaded machine may start the program so
    late that its first pass is due already, or show no pass in a second."""
    run = run_to_end(test, w, env=env or w.env(FAKETIME=at(start)), **kwargs)
    running = [] if missed else [Clocks(name="running", optional=True)]
    r = match_output(test, run.output, start_lines(next_event(event, errorlevel, "250619 " + due)) + running
                     + [Clock(name="exit"), event_exit(event, errorlevel)], start=DAY + " " + start)
    if not missed:
        assert_fires_at(test, r.running, r.exit, seconds(due + ":00"))
    test.assertEqual(run.returncode, errorlevel)


class TypicalDay(unittest.TestCase):
    def test_from_event_to_event(self):
        # The schedule of task 1. Every record carries FD's own bytes, which
        # a write-back must leave alone.
        records = [
            Event("@", hour=0, minute=0, fill=0x11),                                   # 0: offset 0
            Event("Y", fill=0x22),                                                     # 1: not ours
            Event("X", days=0x80, hour=8, minute=0, errorlevel=20, last_run=THURSDAY, fill=0x33),  # fired today
            Event("X", days=0x80, hour=14, minute=30, errorlevel=40, last_run=WEDNESDAY, fill=0x44),
            Event("X", days=0x1F, hour=14, minute=31, errorlevel=50, fill=0x55),          # Monday to Friday
        ]
        w = FdWorld.with_files(self, settings=["/scancode=3b00 /key=F1 /errorlevel=20 /description=Mail"],
                               events=records)
        original = w.read(w.event_file)
        self.assertEqual(len(original), 5 * 22)

        def expect_marked(numbers):
            data = original
            for n in numbers:
                data = marked(data, n, THURSDAY)
            self.assertEqual(w.read(w.event_file), data)

        # 14:29:55: the 14:30 event is next; it fires, and only its date is
        # written.
        event_run(self, w, "14:29:55", 3, 40, "14:30")
        expect_marked([3])

        # Started again the same day, after 14:31: the 14:31 event was missed
        # and falls due at the first pass.
        event_run(self, w, "14:31:05", 4, 50, "14:31", missed=True)
        expect_marked([3, 4])

        # Nothing left today: the first event of tomorrow (the earliest
        # record of those at the same time stays chosen).
        run = waiting_run(self, w, env=w.env(FAKETIME=at("14:32:00")), tty=False)
        run.signal(signal.SIGTERM)
        self.assertEqual(run.wait(), -signal.SIGTERM)
        match_output(self, run.output, start_lines(next_event(2, 20, "250620 08:00")) + [Clocks()],
                     start=DAY + " 14:32:00")
        expect_marked([3, 4])

    def test_without_a_terminal(self):
        # Started from cron or a service: no controlling terminal, no input.
        # The screen channel (VIDEO unset) writes to standard output then.
        for video in ("DOS", None):
            with self.subTest(video=video):
                w = FdWorld.with_files(self, events=[Event("@"), Event("X", hour=14, minute=30, errorlevel=40)])
                event_run(self, w, "14:29:55", 1, 40, "14:30", env=w.env(VIDEO=video, FAKETIME=at("14:29:55")),
                          tty=False)
                self.assertEqual(last_run(w.read(w.event_file), 1), THURSDAY)

    def test_local_time_in_another_zone(self):
        # Just after midnight in Japan it is still the day before in UTC: the
        # clock, the schedule and the mark follow the local date and time.
        w = FdWorld.with_files(self, events=[
            Event("@"),
            Event("X", hour=0, minute=1, errorlevel=33, last_run=WEDNESDAY),
            Event("X", days=0x08, hour=0, minute=0, errorlevel=34, last_run=THURSDAY),  # Thursdays, fired
        ])
        event_run(self, w, "00:00:55", 1, 33, "00:01", env=w.env(TZ="JST-9", FAKETIME=at("00:00:55")))
        self.assertEqual(last_run(w.read(w.event_file), 1), THURSDAY)

    def test_past_midnight(self):
        # An event at 24:00 that ran at the midnight that began the day is
        # next due at the coming midnight. It fires on the new day, and the
        # mark is that day's date.
        w = FdWorld.with_files(self, events=[Event("@"), Event("X", hour=24, minute=0, errorlevel=24,
                                                              last_run=THURSDAY)])
        run = run_to_end(self, w, env=w.env(FAKETIME=at("23:59:55")))
        r = match_output(self, run.output, start_lines(next_event(1, 24, "250620 00:00")) + [
            Clocks(name="running", optional=True), Clock(name="exit"), event_exit(1, 24)], start=DAY + " 23:59:55")
        # Every pass of the old day went by without the exit, and the first
        # of the new day took it (the clock counted on past midnight).
        times = unwrap([seconds("23:59:55")] + r.running + [r.exit])
        assert_fires_at(self, times[1:-1], times[-1], seconds("24:00:00"))
        self.assertEqual(run.returncode, 24)
        self.assertEqual(last_run(w.read(w.event_file), 1), packed_date(2025, 6, 20))


class EventFileInUse(unittest.TestCase):
    def test_held_open_when_the_event_fires(self):
        # Reading it at start-up is allowed; writing the mark is not, so the
        # exit code is 2 and the file is unchanged.
        w = FdWorld.with_files(self, events=[Event("@"), Event("X", hour=14, minute=30, errorlevel=40)])
        before = w.read(w.event_file)
        fd = hold_deny_write(w.event_file)
        self.addCleanup(os.close, fd)
        run = run_to_end(self, w)
        match_output(self, run.output, start_lines(next_event(1, 40, "250619 14:30")) + [
            Clocks(), dos("C:\\FD\\EVENT1.FD : Access denied\r\n")])
        self.assertEqual(run.returncode, 2)
        self.assertEqual(w.read(w.event_file), before)

    def test_changed_since_start_up(self):
        # FD rewrote the file while the program waited: record 1 is no longer
        # the event scheduled and no record holds it, so nothing is written,
        # and the event runs with its errorlevel, as nothing could run it again.
        w = FdWorld.with_files(self, events=[Event("@"), Event("X", hour=14, minute=30, errorlevel=40)])
        run = Run(self, w, env=w.env(FAKETIME=at("14:29:40")), tty=False)
        run.wait_for(WAITING)
        w.write_events("EVENT1.FD", [Event("@"), Event("X", hour=14, minute=30, errorlevel=41)])
        changed = w.read(w.event_file)
        self.assertEqual(run.wait(), 40)
        self.assertEqual(w.read(w.event_file), changed)
        self.assertTrue(run.output.endswith(dos("Event 1, exiting with errorlevel 40\r\n")), run.output)


if __name__ == "__main__":
    unittest.main()
