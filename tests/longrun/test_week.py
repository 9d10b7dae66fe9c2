"""A week of one task at high speed. The test is the batch file: it starts
the program again after every exit, under a clock that runs on across the
restarts, while semaphore files appear and vanish. Exactly the expected
exits must come, in order and on time, and descriptors, memory and the
processor time of the waiting program must stay flat."""

import datetime
import os
import re
import signal
import statistics
import sys
import time
import unittest
from collections import Counter
from dataclasses import dataclass
from typing import Callable, List, NamedTuple, Optional, Tuple

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from harness.clock import faketime  # noqa: E402
from harness.files import Event, marked, packed_date, touch  # noqa: E402
from harness.output import WAITING, clock_lines, event_exit, next_event, seconds, semaphore_exit  # noqa: E402
from harness.process import Run, cpu_times, kib, proc_status  # noqa: E402
from harness.programs import require_programs  # noqa: E402
from harness.world import FdWorld  # noqa: E402

# 7200 fake seconds a real one: the week takes 84 s, and the program still
# sees nearly every second (its idle wait sleeps to the next fake second).
SPEED = 7200
START = datetime.datetime(2025, 6, 16, 0, 0, 0)  # a Monday
END = START + datetime.timedelta(days=7)
RECORDS = [Event("@", fill=0x10), Event("X", days=0x80, hour=6, minute=0, errorlevel=50, fill=0x20)]
SETTINGS = ["/semaphore=DONE.FLG /waittime=3600 /errorlevel=30 /deletesemaphore",
            "/scancode=3b00 /key=F1 /errorlevel=20 /description=Mail"]


def setUpModule():
    require_programs()


def day(n, hms):
    """Day n of the week (0: Monday) at "HH:MM:SS"."""
    return START + datetime.timedelta(days=n, seconds=seconds(hms))


class Exit(NamedTuple):
    due: datetime.datetime
    code: int


# Every exit of the week, in order; each comes at or after its time, within
# the slack below.
EXPECTED = [
    Exit(day(0, "06:00:00"), 50), Exit(day(1, "06:00:00"), 50),
    Exit(day(1, "14:00:00"), 7),                      # FDXIT1.7 appears at 14:00
    Exit(day(2, "06:00:00"), 50), Exit(day(3, "06:00:00"), 50),
    Exit(day(3, "21:00:00"), 30),                     # DONE.FLG at 20:00, an hour's wait
    Exit(day(4, "06:00:00"), 50), Exit(day(5, "06:00:00"), 50),
    # DONE.FLG at 09:00, gone at 09:30: taken by someone else, so its exit
    # at 10:00 gives way to the next event.
    Exit(day(6, "06:00:00"), 50),
]
# The last line of each kind of exit.
LAST_LINES = {50: event_exit(1, 50), 7: semaphore_exit("FDXIT1.7", 7), 30: semaphore_exit("C:\\FD\\DONE.FLG", 30)}
# A fake minute is 8 real milliseconds: the slack absorbs a program held up
# for a moment on a busy machine, and the test's own delays.
SLACK = datetime.timedelta(minutes=15)


class Action(NamedTuple):
    when: datetime.datetime
    do: Callable[[], None]


class Sample(NamedTuple):
    """A waiting program, seen from outside."""
    real: float          # monotonic seconds
    cpu: float           # its processor time, seconds
    rss_kib: int
    descriptors: Tuple[str, ...]  # what each open descriptor is, numbers left out


@dataclass
class WeekRun:
    began: datetime.datetime
    ended: datetime.datetime
    code: int
    output: bytes
    samples: List[Sample]


class Week(unittest.TestCase):
    def test_a_week_in_the_batch_loop(self):
        w = FdWorld.with_files(self, settings=SETTINGS, events=RECORDS)
        path = w.event_file
        original = w.read(path)
        done = w.fd("DONE.FLG")
        other_task = w.fd("FDXIT2.3")

        def remove(p):
            try:
                os.unlink(p)
            except FileNotFoundError:
                pass  # the program was quicker: the exit came already

        actions = [
            Action(day(1, "14:00:00"), lambda: touch(w.fd("FDXIT1.7"))),
            Action(day(2, "12:00:00"), lambda: touch(other_task)),   # another task's: never ours
            Action(day(3, "20:00:00"), lambda: touch(done)),
            Action(day(5, "09:00:00"), lambda: touch(done)),
            Action(day(5, "09:30:00"), lambda: remove(done)),
        ]

        real0 = time.monotonic()

        def fake_now():
            return START + datetime.timedelta(seconds=(time.monotonic() - real0) * SPEED)

        runs = []
        while fake_now() < END:
            began = fake_now()
            run = Run(self, w, env=w.env(FAKETIME=faketime(began, SPEED)), tty=False)
            samples = []  # while waiting
            last_sample = 0
            while run.proc.poll() is None:
                now = fake_now()
                while actions and actions[0].when <= now:
                    actions.pop(0).do()
                if now >= END:
                    run.signal(signal.SIGTERM)
                    break
                if time.monotonic() - last_sample >= 0.25 and WAITING in run.output:
                    s = sample(run.proc.pid)
                    if s:
                        samples.append(s)
                    last_sample = time.monotonic()
                time.sleep(0.005)
            code = run.wait(timeout=30)
            runs.append(WeekRun(began, fake_now(), code, run.output, samples))

        codes = [r.code for r in runs]
        self.assertEqual(codes, [e.code for e in EXPECTED] + [-signal.SIGTERM], "exit codes of the week")
        for expected, r in zip(EXPECTED, runs):
            with self.subTest(due=str(expected.due), code=expected.code):
                ended = exit_time(r)
                # An event's time is the program's own clock; a semaphore's
                # is when the test made the file, by the test's reckoning
                # of the fake clock, which may run a little ahead.
                early = datetime.timedelta(0) if expected.code == 50 else SLACK
                self.assertGreaterEqual(ended, expected.due - early, "exit before its time")
                self.assertLess(ended, expected.due + SLACK, "exit late")
                self.assertTrue(r.output.endswith(LAST_LINES[expected.code]), r.output[-200:])
        # Each run schedules the next morning's event once today's has fired.
        for r in runs:
            nxt = next_event_day(r.began)
            self.assertIn(next_event(1, 50, "%s 06:00" % nxt.strftime("%y%m%d")), r.output)

        # The files afterwards: the event marked with the week's last day,
        # the semaphores used up, the other task's left alone.
        self.assertEqual(w.read(path), marked(original, 1, packed_date(2025, 6, 22)))
        self.assertFalse(os.path.exists(w.fd("FDXIT1.7")))
        self.assertFalse(os.path.exists(done))
        self.assertTrue(os.path.exists(other_task))

        self.check_resources(runs, w.root)

    def check_resources(self, runs, root):
        waiting = [r for r in runs if len(r.samples) >= 8]
        self.assertGreaterEqual(len(waiting), 8, "too few runs long enough to sample")
        # A descriptor that the program opens for a moment (a directory
        # search) may show in a sample; a leaked one stays to the end. Which
        # descriptors a run has differs (libfaketime may hold two, and the
        # handle reservation fills up to handle 13 around them); how many
        # does not.
        counts = set()
        for r in waiting:
            sets = [s.descriptors for s in r.samples]
            [(common, _)] = Counter(sets).most_common(1)
            usual = sum(1 for x in sets if x == common)
            self.assertGreaterEqual(usual, len(sets) * 2 // 3, "open descriptors differ: %s" % sets)
            extra = [Counter(x) - Counter(common) for x in sets[-3:]]
            lasting = extra[0] & extra[1] & extra[2]
            self.assertEqual(sorted(lasting.elements()), [], "descriptors that stay open")
            # Files are open only inside the operation that uses them.
            held = [f for f in common if f.startswith(re.sub(r"\d+", "N", root))]
            self.assertEqual(held, [], "FD files held open while waiting")
            counts.add(len(common))
        self.assertEqual(len(counts), 1, "runs differ in their number of descriptors: %s" % sorted(counts))
        for r in waiting:
            rss = [s.rss_kib for s in r.samples]
            self.assertLessEqual(max(rss) - min(rss), 256, "memory grew within a run (kB): %s" % rss)
        steady = [r.samples[-1].rss_kib for r in waiting]
        self.assertLessEqual(max(steady) - min(steady), 512, "memory differs between runs (kB): %s" % steady)
        # Processor share of the waiting program: the same from run to run,
        # and in the second half of each run as in the first.
        shares = []
        for r in waiting:
            s = r.samples
            mid = len(s) // 2
            first, second = share(s[:mid + 1]), share(s[mid:])
            self.assertLess(second, 2 * first + 0.05, "CPU use grew within a run: %.3f -> %.3f" % (first, second))
            shares.append(share(s))
        median = statistics.median(shares)
        sys.stderr.write("\nweek: %d runs; waiting program: %d descriptors, %d-%d kB resident, "
                         "CPU share %.3f-%.3f (median %.3f)\n"
                         % (len(runs), counts.pop(), min(steady), max(steady), min(shares), max(shares), median))
        self.assertLess(max(shares), 2 * median + 0.05, "CPU use differs between runs: %s" % shares)
        self.assertLess(median, 0.5, "the waiting program keeps a processor busy")


def sample(pid) -> Optional[Sample]:
    try:
        cpu = cpu_times(pid).own
        rss = kib(proc_status(pid)["VmRSS"])
        # What each descriptor is, without the numbers that differ between
        # runs (pipe inodes, libfaketime's shared memory).
        fds = tuple(sorted(re.sub(r"\d+", "N", os.readlink("/proc/%d/fd/%s" % (pid, fd)))
                           for fd in os.listdir("/proc/%d/fd" % pid)))
    except (OSError, KeyError):
        return None
    return Sample(time.monotonic(), cpu, rss, fds)


def share(samples):
    first, last = samples[0], samples[-1]
    return (last.cpu - first.cpu) / (last.real - first.real) if last.real > first.real else 0.0


def exit_time(run):
    """The fake date and time of the exit: the time of the last clock line
    of its output, on the day that puts it nearest to when the test saw
    the end."""
    last = clock_lines(run.output)[-1]
    t = datetime.datetime.combine(run.ended.date(), datetime.time(last.hour, last.minute, last.second))
    half = datetime.timedelta(hours=12)
    if t - run.ended > half:
        t -= datetime.timedelta(days=1)
    elif run.ended - t > half:
        t += datetime.timedelta(days=1)
    return t


def next_event_day(began):
    """The day whose 06:00 event a run started at `began` schedules: today
    until it has fired (at 06:00), tomorrow after."""
    if began.time() < datetime.time(6, 0):
        return began.date()
    return began.date() + datetime.timedelta(days=1)


if __name__ == "__main__":
    unittest.main()
