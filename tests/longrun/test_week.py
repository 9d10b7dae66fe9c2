"""A week of one task at high speed. The test is the batch file: it starts
the program again after every exit, under a clock that runs on across the
restarts, while semaphore files appear and vanish. Exactly the expected
exits must come, in order and on time, and descriptors, memory and the
processor time of the waiting program must stay flat."""

import datetime
import os
import re
import statistics
import sys
import time
import unittest
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
from harness import (SIGTERM, Event, FdWorld, Run, dos, packed_date, require_programs,  # noqa: E402
                     seconds)

# 7200 fake seconds a real one: the week takes 84 s, and the program still
# sees nearly every second (its idle wait sleeps to the next fake second).
SPEED = 7200
START = datetime.datetime(2025, 6, 16, 0, 0, 0)  # a Monday
END = START + datetime.timedelta(days=7)
WAITING = dos("Waiting for semaphore or event\r\n")
RECORDS = [Event("@", fill=0x10), Event("X", days=0x80, hour=6, minute=0, errorlevel=50, fill=0x20)]
SETTINGS = ["/semaphore=DONE.FLG /waittime=3600 /errorlevel=30 /deletesemaphore",
            "/scancode=3b00 /key=F1 /errorlevel=20 /description=Mail"]


def setUpModule():
    require_programs()


def day(n, hms):
    """Day n of the week (0: Monday) at "HH:MM:SS"."""
    return START + datetime.timedelta(days=n, seconds=seconds(hms))


# (due, exit code) of every exit of the week, in order; each exit comes at
# or after its time, within the slack below.
EXPECTED = [
    (day(0, "06:00:00"), 50), (day(1, "06:00:00"), 50),
    (day(1, "14:00:00"), 7),                      # FDXIT1.7 appears at 14:00
    (day(2, "06:00:00"), 50), (day(3, "06:00:00"), 50),
    (day(3, "21:00:00"), 30),                     # DONE.FLG at 20:00, an hour's wait
    (day(4, "06:00:00"), 50), (day(5, "06:00:00"), 50),
    (day(5, "10:00:00"), 30),                     # DONE.FLG at 09:00, gone at 09:30: the exit stands
    (day(6, "06:00:00"), 50),
]
# A fake minute is 8 real milliseconds: the slack absorbs a program held up
# for a moment on a busy machine, and the test's own delays.
SLACK = datetime.timedelta(minutes=15)


class Week(unittest.TestCase):
    def test_a_week_in_the_batch_loop(self):
        w = FdWorld(self)
        w.write_setup()
        w.write_settings(SETTINGS)
        path = w.write_events("EVENT1.FD", RECORDS)
        original = w.read(path)
        done = w.fd("DONE.FLG")
        other_task = w.fd("FDXIT2.3")

        def touch(p):
            open(p, "w").close()

        def remove(p):
            try:
                os.unlink(p)
            except FileNotFoundError:
                pass  # the program was quicker: the exit came already

        actions = [
            (day(1, "14:00:00"), lambda: touch(w.fd("FDXIT1.7"))),
            (day(2, "12:00:00"), lambda: touch(other_task)),   # another task's: never ours
            (day(3, "20:00:00"), lambda: touch(done)),
            (day(5, "09:00:00"), lambda: touch(done)),
            (day(5, "09:30:00"), lambda: remove(done)),
        ]

        real0 = time.monotonic()

        def fake_now():
            return START + datetime.timedelta(seconds=(time.monotonic() - real0) * SPEED)

        runs = []
        while fake_now() < END:
            began = fake_now()
            env = w.env(FAKETIME="@%s x%d" % (began.strftime("%Y-%m-%d %H:%M:%S"), SPEED))
            run = Run(self, w, env=env, tty=False)
            samples = []  # (real time, cpu seconds, rss kB, descriptors), while waiting
            last_sample = 0
            while run.proc.poll() is None:
                now = fake_now()
                while actions and actions[0][0] <= now:
                    actions.pop(0)[1]()
                if now >= END:
                    run.signal(SIGTERM)
                    break
                if time.monotonic() - last_sample >= 0.25 and WAITING in run.output:
                    s = sample(run.proc.pid)
                    if s:
                        samples.append(s)
                    last_sample = time.monotonic()
                time.sleep(0.005)
            code = run.wait(timeout=30)
            runs.append({"began": began, "ended": fake_now(), "code": code, "output": run.output,
                         "samples": samples})

        codes = [r["code"] for r in runs]
        self.assertEqual(codes, [c for _, c in EXPECTED] + [-SIGTERM], "exit codes of the week")
        for (due, code), r in zip(EXPECTED, runs):
            with self.subTest(due=str(due), code=code):
                ended = exit_time(r)
                # An event's time is the program's own clock; a semaphore's
                # is when the test made the file, by the test's reckoning
                # of the fake clock, which may run a little ahead.
                early = datetime.timedelta(0) if code == 50 else SLACK
                self.assertGreaterEqual(ended, due - early, "exit before its time")
                self.assertLess(ended, due + SLACK, "exit late")
                last = {50: "Event 1, exiting with errorlevel 50\r\n",
                        7: "Semaphore FDXIT1.7, exiting with errorlevel 7\r\n",
                        30: "Semaphore C:\\FD\\DONE.FLG, exiting with errorlevel 30\r\n"}[code]
                self.assertTrue(r["output"].endswith(dos(last)), r["output"][-200:])
        # Each run schedules the next morning's event once today's has fired.
        for r in runs:
            nxt = next_event_day(r["began"])
            self.assertIn(dos("Next event: 1, errorlevel  50, at %s 06:00\r\n" % nxt.strftime("%y%m%d")),
                          r["output"])

        # The files afterwards: the event marked with the week's last day,
        # the semaphores used up, the other task's left alone.
        marked = bytearray(original)
        marked[22 + 14:22 + 16] = packed_date(2025, 6, 22).to_bytes(2, "little")
        self.assertEqual(w.read(path), bytes(marked))
        self.assertFalse(os.path.exists(w.fd("FDXIT1.7")))
        self.assertFalse(os.path.exists(done))
        self.assertTrue(os.path.exists(other_task))

        self.check_resources(runs, w.root)

    def check_resources(self, runs, root):
        waiting = [r for r in runs if len(r["samples"]) >= 8]
        self.assertGreaterEqual(len(waiting), 8, "too few runs long enough to sample")
        # A descriptor that the program opens for a moment (a directory
        # search) may show in a sample; a leaked one stays to the end. Which
        # descriptors a run has differs (libfaketime may hold two, and the
        # handle reservation fills up to handle 13 around them); how many
        # does not.
        counts = set()
        for r in waiting:
            sets = [s[3] for s in r["samples"]]
            common = Counter(sets).most_common(1)[0][0]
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
            rss = [s[2] for s in r["samples"]]
            self.assertLessEqual(max(rss) - min(rss), 256, "memory grew within a run (kB): %s" % rss)
        steady = [r["samples"][-1][2] for r in waiting]
        self.assertLessEqual(max(steady) - min(steady), 512, "memory differs between runs (kB): %s" % steady)
        # Processor share of the waiting program: the same from run to run,
        # and in the second half of each run as in the first.
        shares = []
        for r in waiting:
            s = r["samples"]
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


def sample(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        with open("/proc/%d/status" % pid) as f:
            rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
        # What each descriptor is, without the numbers that differ between
        # runs (pipe inodes, libfaketime's shared memory).
        fds = tuple(sorted(re.sub(r"\d+", "N", os.readlink("/proc/%d/fd/%s" % (pid, fd)))
                           for fd in os.listdir("/proc/%d/fd" % pid)))
    except (OSError, StopIteration):
        return None
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return (time.monotonic(), cpu, rss, fds)


def share(samples):
    (t0, c0, _, _), (t1, c1, _, _) = samples[0], samples[-1]
    return (c1 - c0) / (t1 - t0) if t1 > t0 else 0.0


def exit_time(run):
    """The fake date and time of the exit: the time of the last clock line
    of its output, on the day that puts it nearest to when the test saw
    the end."""
    clocks = re.findall(rb"\r(\d\d):(\d\d):(\d\d)  ", run["output"])
    h, m, s = (int(x) for x in clocks[-1])
    t = datetime.datetime.combine(run["ended"].date(), datetime.time(h, m, s))
    half = datetime.timedelta(hours=12)
    if t - run["ended"] > half:
        t -= datetime.timedelta(days=1)
    elif run["ended"] - t > half:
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
