"""Events: a day of one task, from event to event, as the batch loop around
the program sees it: exit codes, messages and the marks in the event file."""

import fcntl
import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (SIGTERM, Clock, Clocks, Event, FdWorld, Run, assert_fires_at, banner, dos,  # noqa: E402
                     match_output, packed_date, require_programs, run_to_end, seconds)

WAITING = dos("Waiting for semaphore or event\r\n")
THURSDAY = packed_date(2025, 6, 19)
WEDNESDAY = packed_date(2025, 6, 18)


def setUpModule():
    require_programs()


def at(when, speed=10):
    return "@2025-06-19 %s x%d" % (when, speed)


def event_run(test, w, start, event, errorlevel, due, missed=False, env=None, **kwargs):
    """Runs until the scheduled event fires; checks the whole output and
    the exit code. A missed event fires at the first pass of the loop."""
    code, out, _ = run_to_end(test, w, env=env or w.env(FAKETIME=at(start)), **kwargs)
    running = [] if missed else [Clocks()]
    r = match_output(test, out, [
        banner(1), Clock(), dos("Next event: %d, errorlevel %3d, at 250619 %s\r\n" % (event, errorlevel, due)),
        Clock(), WAITING] + running + [Clock(), dos("Event %d, exiting with errorlevel %d\r\n" % (event, errorlevel))],
        start="2025-06-19 " + start)
    if not missed:
        assert_fires_at(test, r[5], r[6], seconds(due + ":00"))
    test.assertEqual(code, errorlevel)
    return r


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
        w = FdWorld(self)
        w.write_setup()
        w.write_settings(["/scancode=3b00 /key=F1 /errorlevel=20 /description=Mail"])
        path = w.write_events("EVENT1.FD", records)
        original = w.read(path)
        self.assertEqual(len(original), 5 * 22)

        def expect_marked(numbers):
            data = bytearray(original)
            for n in numbers:
                data[n * 22 + 14:n * 22 + 16] = THURSDAY.to_bytes(2, "little")
            self.assertEqual(w.read(path), bytes(data))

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
        run = Run(self, w, env=w.env(FAKETIME=at("14:32:00")), tty=False)
        run.wait_for(WAITING)
        run.wait_clocks(2)
        run.signal(SIGTERM)
        self.assertEqual(run.wait(), -SIGTERM)
        match_output(self, run.output, [
            banner(1), Clock(), dos("Next event: 2, errorlevel  20, at 250620 08:00\r\n"), Clock(), WAITING,
            Clocks()], start="2025-06-19 14:32:00")
        expect_marked([3, 4])

    def test_without_a_terminal(self):
        # Started from cron or a service: no controlling terminal, no input.
        # The screen channel (VIDEO unset) writes to standard output then.
        for video in ("DOS", None):
            with self.subTest(video=video):
                w = FdWorld(self)
                w.write_setup()
                w.write_settings([])
                path = w.write_events("EVENT1.FD", [Event("@"), Event("X", hour=14, minute=30, errorlevel=40)])
                event_run(self, w, "14:29:55", 1, 40, "14:30", env=w.env(VIDEO=video, FAKETIME=at("14:29:55")),
                          tty=False)
                self.assertEqual(w.read(path)[22 + 14:22 + 16], THURSDAY.to_bytes(2, "little"))

    def test_local_time_in_another_zone(self):
        # Just after midnight in Japan it is still the day before in UTC: the
        # clock, the schedule and the mark follow the local date and time.
        w = FdWorld(self)
        w.write_setup()
        w.write_settings([])
        path = w.write_events("EVENT1.FD", [
            Event("@"),
            Event("X", hour=0, minute=1, errorlevel=33, last_run=WEDNESDAY),
            Event("X", days=0x08, hour=0, minute=0, errorlevel=34, last_run=THURSDAY),  # Thursdays, fired
        ])
        env = w.env(TZ="JST-9", FAKETIME=at("00:00:55"))
        code, out, _ = run_to_end(self, w, env=env)
        r = match_output(self, out, [
            banner(1), Clock(), dos("Next event: 1, errorlevel  33, at 250619 00:01\r\n"), Clock(), WAITING,
            Clocks(), Clock(), dos("Event 1, exiting with errorlevel 33\r\n")], start="2025-06-19 00:00:55")
        assert_fires_at(self, r[5], r[6], seconds("00:01:00"))
        self.assertEqual(code, 33)
        self.assertEqual(w.read(path)[22 + 14:22 + 16], THURSDAY.to_bytes(2, "little"))

    def test_past_midnight(self):
        # An event at 24:00 is the coming midnight. It fires on the new day,
        # and the mark is that day's date.
        w = FdWorld(self)
        w.write_setup()
        w.write_settings([])
        path = w.write_events("EVENT1.FD", [Event("@"), Event("X", hour=24, minute=0, errorlevel=24)])
        code, out, _ = run_to_end(self, w, env=w.env(FAKETIME=at("23:59:55")))
        r = match_output(self, out, [
            banner(1), Clock(), dos("Next event: 1, errorlevel  24, at 250620 00:00\r\n"), Clock(), WAITING,
            Clocks(), Clock(), dos("Event 1, exiting with errorlevel 24\r\n")], start="2025-06-19 23:59:55")
        self.assertIn(seconds("23:59:59"), r[5])
        self.assertLess(r[6], seconds("00:00:03"), "fired on the new day")
        self.assertEqual(code, 24)
        self.assertEqual(w.read(path)[22 + 14:22 + 16], packed_date(2025, 6, 20).to_bytes(2, "little"))


def hold_event_file(path):
    """Opens the file as another DOS program would that reads it denying
    others write access (the lock of that sharing mode on the host)."""
    fd = os.open(path, os.O_RDONLY)
    lock = struct.pack("hhxxxxqqixxxx", fcntl.F_RDLCK, os.SEEK_SET, 0x100000000, 1, 0)
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, lock)
    return fd


class EventFileInUse(unittest.TestCase):
    def test_held_open_when_the_event_fires(self):
        # Reading it at start-up is allowed; writing the mark is not, so the
        # exit code is 2 and the file is unchanged.
        w = FdWorld(self)
        w.write_setup()
        w.write_settings([])
        path = w.write_events("EVENT1.FD", [Event("@"), Event("X", hour=14, minute=30, errorlevel=40)])
        before = w.read(path)
        fd = hold_event_file(path)
        self.addCleanup(os.close, fd)
        code, out, _ = run_to_end(self, w)
        match_output(self, out, [
            banner(1), Clock(), dos("Next event: 1, errorlevel  40, at 250619 14:30\r\n"), Clock(), WAITING,
            Clocks(), dos("C:\\FD\\EVENT1.FD : Access denied\r\n")])
        self.assertEqual(code, 2)
        self.assertEqual(w.read(path), before)

    def test_changed_since_start_up(self):
        # FD rewrote the file while the program waited: record 1 is no longer
        # the event scheduled, so nothing is written, and the exit follows.
        w = FdWorld(self)
        w.write_setup()
        w.write_settings([])
        path = w.write_events("EVENT1.FD", [Event("@"), Event("X", hour=14, minute=30, errorlevel=40)])
        run = Run(self, w, env=w.env(FAKETIME=at("14:29:40")), tty=False)
        run.wait_for(WAITING)
        w.write_events("EVENT1.FD", [Event("@"), Event("X", hour=14, minute=30, errorlevel=41)])
        changed = w.read(path)
        self.assertEqual(run.wait(), 40)
        self.assertEqual(w.read(path), changed)
        self.assertTrue(run.output.endswith(dos("Event 1, exiting with errorlevel 40\r\n")), run.output)


if __name__ == "__main__":
    unittest.main()
