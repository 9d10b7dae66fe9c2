"""Tasks sharing one event file, and an event file edited while the program
waits. Thirty programs wait for the same occurrence; each runs in its own batch
loop. Across them every occurrence runs exactly once: one exit with the
event's errorlevel per round, and the mark of that day in the record. A task
that meets the file held by another's write-back waits it out: none ends
with 2."""

import datetime
import os
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import SPEED, THURSDAY, faketime  # noqa: E402
from harness.files import Event, last_run, packed_date  # noqa: E402
from harness.output import WAITING, event_exit  # noqa: E402
from harness.process import Run  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402

INSTANCES = 30
ROUNDS = 4


def setUpModule():
    require_programs()


class SharedEventFile(unittest.TestCase):
    def test_each_occurrence_runs_exactly_once(self):
        w = FdWorld.with_files(self, events=None)
        # EVENT.FD only: every task reads it through the fallback.
        path = w.write_events("EVENT.FD", [Event("X", hour=23, minute=0, errorlevel=1),
                                           Event("X", hour=14, minute=30, errorlevel=40)])
        first = datetime.datetime(2025, 6, 19, 14, 29, 57)
        for n in range(ROUNDS):
            start = first + datetime.timedelta(days=n)
            with self.subTest(round=n):
                runs = self.round(w, start)
                self.assertEqual(runs, 1, "the event ran %d times on %s" % (runs, start.date()))
                self.assertEqual(last_run(w.read(path), 1), packed_date(start.year, start.month, start.day))

    def round(self, w, start):
        """The batch loops until 20 fake seconds after the due time; the
        number of exits with the event's errorlevel."""
        real0 = time.monotonic()

        def launch(i):
            fake = start + datetime.timedelta(seconds=(time.monotonic() - real0) * SPEED)
            env = w.env(TASK=str(i % 3 + 1), FAKETIME=faketime(fake))
            return Run(self, w, env=env, tty=False)

        loops = [launch(i) for i in range(INSTANCES)]
        runs = 0
        deadline = real0 + 23.0 / SPEED
        while time.monotonic() < deadline:
            for i, run in enumerate(loops):
                code = run.proc.poll()
                if code is None:
                    continue
                run.wait()
                if code == 40:
                    runs += 1
                    loops[i] = launch(i)
                else:
                    self.fail("unexpected exit %d: %r" % (code, run.output))
            time.sleep(0.01)
        # The others saw the mark and wait for a later event.
        for run in loops:
            self.assertIsNone(run.proc.poll(), run.output)
            run.close()
        return runs


class EditedEventFile(unittest.TestCase):
    def test_the_mark_lands_on_the_event_that_fired(self):
        # While the program waits for record 1 (14:30, errorlevel 40), an
        # editor writes the file anew with a record inserted in front and
        # another event of the same errorlevel where record 1 was.
        w = FdWorld.with_files(self, events=[Event("X", hour=20, minute=0, errorlevel=1),
                                             Event("X", hour=14, minute=30, errorlevel=40)])
        run = Run(self, w, env=w.env(FAKETIME=faketime("2025-06-19 14:29:57")), tty=False)
        run.wait_for(WAITING)
        edited = [Event("X", hour=21, minute=0, errorlevel=2), Event("X", hour=22, minute=0, errorlevel=40),
                  Event("X", hour=20, minute=0, errorlevel=1), Event("X", hour=14, minute=30, errorlevel=40)]
        w.write_events("EVENT1.FD", edited)
        self.assertEqual(run.wait(), 40)
        self.assertIn(event_exit(3, 40), run.output)
        marks = [last_run(w.read(w.event_file), n) for n in range(4)]
        self.assertEqual(marks, [0, 0, 0, THURSDAY])


if __name__ == "__main__":
    unittest.main()
