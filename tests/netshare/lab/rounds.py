"""The tasks of the shared disks and the rounds they run.

Every task runs the program in a batch loop with FD=C:\\FD and TASK=1, so
the tasks of one disk share EVENT1.FD and the FD exit semaphores FDXIT1.*;
drive C: is the mounted share on a client guest, and the served directory
for a task on the server itself (the host's for Samba, the server guest's
for the kernel's NFS server).

The program reads the system clock, to the minute in the event file. Each
round gives every task of a disk the same zone: an offset of whole seconds
(TZ=LAB-00:00:SS) that puts the disk's due moment on a whole minute of local
time a few seconds ahead, so no round waits for the wall clock's minute. The
disks of a round fall due a few seconds apart, so that their critical
sections do not share the guests' processors.

The machines' clocks are set apart on purpose (see `sweep`): every task of
a kind reaches the due moment with the same latency, so only clocks that
stand a little apart make two machines' reads, locks and writes meet."""

import datetime
import math
import os
import random
import re
import subprocess
import threading
import time
from typing import List, NamedTuple

from harness.files import Event, event_file, marked, packed_date
from lab.processes import detached, stop

TASK = "1"
LEAD = 8.0  # seconds from the tasks' start to the first due moment
STAGGER = 2.0  # seconds between the due moments of the disks of a round
SETTLE = 5.0  # seconds after the last due moment for late runs and restarts
SCAN = 10  # the program's semaphore scan spacing, in whole seconds of its clock
LATE = 1.0  # seconds after the due moment within which the winner exits
EARLY = 0.1  # seconds before it that a clock ahead of the host's may show
GUEST_FIXTURE = "/opt/tarvik/tarvik-fixture"
NEXT_EVENT = "Next event:"


class Exit(NamedTuple):
    task: str
    code: int
    when: float  # host seconds
    output: str


class Run(NamedTuple):
    task: str
    started: float  # host seconds
    ended: float  # host seconds; None while it ran at the stop
    code: int  # None when the stop ended it
    output: str


def zone(shift):
    """The TZ value of local time `shift` whole seconds ahead of UTC."""
    return "LAB-00:00:%02d" % shift


def sweep(names, count, width, seed):
    """Each machine's clock offset (seconds) for each of `count` rounds: a
    Latin hypercube over [-width, width] for every machine, so that every
    machine, and every pair's difference, passes through the window in steps
    of 2 * width / count, each round at a point of its own (the seed is in
    the report, to run a sweep again)."""
    rng = random.Random(seed)
    table = [dict() for _ in range(count)]
    for name in names:
        strata = list(range(count))
        rng.shuffle(strata)
        for n, s in enumerate(strata):
            table[n][name] = -width + 2 * width * (s + rng.random()) / count
    return table


def set_offsets(machines, wanted):
    """Steps each machine's clock to its wanted offset from the host's; the
    offsets measured after."""
    return {g.name: g.set_offset(wanted.get(g.name, 0.0)) for g in machines}


class HostTask:
    """The task on the server's own directory, on the host: the program in a
    batch loop, as the guests' task-loop runs it."""

    def __init__(self, program, drive, tz):
        self.runs: List[Run] = []
        self.env = {"PATH": "/usr/bin:/bin", "FD": "C:\\FD", "TASK": TASK, "TARVIK_DRIVE_C": drive, "TZ": tz,
                    "VIDEO": "DOS", "TARVIK_CLOCK": "off"}
        self.program, self.stopping, self.process = program, False, None
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._loop, daemon=True)
        self.thread.start()

    def _loop(self):
        while True:
            with self.lock:
                if self.stopping:
                    return
                started = time.time()
                self.process = subprocess.Popen([self.program], env=self.env, stdin=subprocess.DEVNULL,
                                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                                preexec_fn=detached)
            out, _ = self.process.communicate()
            with self.lock:
                output = out.decode(errors="replace")
                if self.stopping and self.process.returncode < 0:
                    self.runs.append(Run("server", started, None, None, output))
                    return
                self.runs.append(Run("server", started, time.time(), self.process.returncode, output))
            time.sleep(1)

    def stop(self):
        with self.lock:
            self.stopping = True
            process = self.process
        if process:
            stop(process)
        self.thread.join(15)
        return self.runs


class Disk:
    """One shared disk as a round set: the FD directory on the server's
    share, the client guests that mount it, and the task on the server
    itself where there is one (`host_program` on the host, or the server
    guest `server.host`)."""

    def __init__(self, name, server, clients, host_program=None, server_task=False):
        self.name, self.server, self.clients = name, server, clients
        self.host_program = host_program
        self.server_guest = server.host if server_task else None
        self.mount_point = "/mnt/" + name
        self.run_dir = "/run/" + name
        # The FD files are written through the share, by the first client,
        # as an FD set-up program on a workstation would: a user-space
        # server such as nfs-ganesha keeps its own view of the files it
        # serves and does not see a change made behind its back on its disk.
        self.writer = clients[0]
        for g in clients:
            g.run("mkdir -p %s && %s" % (self.mount_point, server.mount(self.mount_point, g.address)), timeout=90)
        self.writer.run("mkdir -p %s/FD/SEM && %s setup %s/FD/SETUP.FD --system-dir 'C:\\FD\\' "
                        "--semaphore-dir 'C:\\FD\\SEM\\'" % (self.mount_point, GUEST_FIXTURE, self.mount_point),
                        timeout=90)
        self.host = None

    def unmount(self):
        for g in self.clients:
            g.run("umount %s" % self.mount_point, timeout=60, check=False)

    def task_names(self):
        names = ["%s%d" % (g.name, n) for g in self.clients for n in (1, 2)]
        if self.server_guest:
            names.append(self.server_guest.name + "1")
        return names + (["server"] if self.host_program else [])

    def read(self, relative):
        """A file of the FD directory as the server's disk holds it, or None."""
        if self.server.share:
            try:
                with open(os.path.join(self.server.share, relative), "rb") as f:
                    return f.read()
            except FileNotFoundError:
                return None
        path = "%s/%s" % (self.server.export, relative)
        out = self.server.host.run("if [ -e %s ]; then od -An -v -tx1 %s; else echo missing; fi" % (path, path))
        return None if out.strip() == "missing" else bytes.fromhex("".join(out.split()))

    def write_events(self, events):
        """The event file of these records, written on the first client by
        tarvik-fixture (no task runs meanwhile); its bytes as the server's
        disk holds them."""
        args = " ".join("'%s'" % a for e in events for a in e.fixture_args())
        self.writer.run("%s events %s/FD/EVENT1.FD %s" % (GUEST_FIXTURE, self.mount_point, args))
        data = self.read("FD/EVENT1.FD")
        if data != event_file(events):
            raise AssertionError("%s: the event file on the server is not what was written: %r" % (self.name, data))
        return data

    def _start_loops(self, guest, drive, numbers, tz):
        env = "FD='C:\\FD' TASK=%s TARVIK_DRIVE_C=%s TZ=%s VIDEO=DOS TARVIK_CLOCK=off" % (TASK, drive, tz)
        # Started from a subshell, so that they belong to process 1.
        loops = " ".join("(setsid env %s task-loop %s%d %s </dev/null >/dev/null 2>&1 &);" % (
            env, guest.name, n, self.run_dir) for n in numbers)
        guest.run("rm -rf %s && mkdir -p %s; %s" % (self.run_dir, self.run_dir, loops))

    def start(self, tz):
        """Every task's batch loop, from a clean slate."""
        for g in self.clients:
            self._start_loops(g, self.mount_point, (1, 2), tz)
        if self.server_guest:
            self._start_loops(self.server_guest, self.server.export, (1,), tz)
        self.host = HostTask(self.host_program, self.server.share, tz) if self.host_program else None

    def _guest_runs(self, guest):
        guest.run("task-stop %s" % self.run_dir, timeout=90)
        starts, ends = {}, {}
        for line in guest.run("cat %s/*.log 2>/dev/null" % self.run_dir, check=False).splitlines():
            parts = line.split()
            if len(parts) != 4:
                continue
            name, what, when, run = parts
            # The guest's clock, less its offset: the host's.
            when = float(when) - guest.offset
            if what == "start":
                starts[(name, run)] = when
            else:
                ends[(name, run)] = (None if what == "stopped" else int(what), when)
        runs = []
        for (name, run), started in starts.items():
            code, ended = ends.get((name, run), (None, None))
            out = guest.run("cat %s/%s.%s.out" % (self.run_dir, name, run), check=False).strip()
            runs.append(Run(name, started, ended if code is not None else None, code, out))
        return runs

    def stop(self):
        """Ends every loop and its program (by the ids the loops wrote);
        every task's runs, by the host's clock."""
        runs = []
        for g in self.clients + ([self.server_guest] if self.server_guest else []):
            runs += self._guest_runs(g)
        if self.host:
            runs += self.host.stop()
        return sorted(runs, key=lambda r: r.started)


class Round(NamedTuple):
    disk: str
    kind: str  # "event" or "semaphore"
    number: int
    errorlevel: int
    label: str  # the local due time, or the semaphore's writer
    took: float  # seconds the round took
    runs: List[Run]
    changed: bool  # the event file is what the round must leave
    left: bool  # a semaphore file is still there
    offsets: dict  # each machine's clock offset in the round
    moment: float  # host seconds: the due moment, or when the semaphore was made
    tasks: tuple  # every task's name

    @property
    def exits(self):
        return [Exit(r.task, r.code, r.ended, r.output) for r in self.runs if r.code is not None]

    @property
    def winners(self):
        return [e for e in self.exits if e.code == self.errorlevel]

    @property
    def failures(self):
        return [e for e in self.exits if e.code == 2]

    @property
    def others(self):
        return [e for e in self.exits if e.code not in (2, self.errorlevel)]

    @property
    def lateness(self):
        """Seconds from the moment to the first winner's exit, or None."""
        whens = [e.when for e in self.winners]
        return min(whens) - self.moment if whens else None

    def _current(self, task):
        # A machine's clock may stand ahead of the host's: its run may end
        # a little before the moment by the host's clock.
        return [r for r in self.runs if r.task == task and r.started < self.moment - 1 and
                (r.ended is None or r.ended >= self.moment - EARLY)]

    def dead(self):
        """The tasks whose loop had no program running from before the
        moment until after it (one that never started, or ended early)."""
        return [t for t in self.tasks if not self._current(t)]

    def held(self):
        """In an event round, the tasks whose program ran on but never
        showed the next event anew, as a task that finds the occurrence run
        by another does: held somewhere (a hung program, a file system that
        does not answer)."""
        if self.kind != "event":
            return []
        return [t for t in self.tasks if self._current(t) and
                not any(r.ended is not None or r.output.count(NEXT_EVENT) >= 2 for r in self._current(t))]


def event_round(disks, number, offsets):
    """For each disk, an event due at the same moment for its tasks (the
    disks a few seconds apart): a new event file with an offset record and
    the event (FD's bytes seeded in both)."""
    began = time.time()
    first = math.ceil(time.time()) + LEAD
    plans = []
    for i, disk in enumerate(disks):
        due = first + i * STAGGER
        shift = (-due) % 60
        local = datetime.datetime.fromtimestamp(due + shift, datetime.timezone.utc)
        errorlevel = 40 + number
        before = disk.write_events([Event("@", fill=0x10),
                                    Event("X", hour=local.hour, minute=local.minute, errorlevel=errorlevel,
                                          fill=0x20)])
        plans.append((disk, due, shift, local, errorlevel, before))
    for disk, due, shift, *_ in plans:
        disk.start(zone(shift))
    time.sleep(max(0.0, plans[-1][1] + SETTLE - time.time()))
    done = []
    for disk, due, shift, local, errorlevel, before in plans:
        runs = disk.stop()
        after = disk.read("FD/EVENT1.FD")
        exact = after == marked(before, 1, packed_date(local.year, local.month, local.day))
        done.append(Round(disk.name, "event", number, errorlevel, local.strftime("%H:%M"), time.time() - began, runs,
                          exact, False, offsets, due, tuple(disk.task_names())))
    return done


def scan_second(runs):
    """The second (host seconds, whole) at which the most tasks scan, each
    from its run's start: the program scans at its first pass, just after it
    starts, and then at each tenth whole second of its clock from there."""
    phases = {}
    for r in runs:
        if r.ended is None:
            # About 0.1 s from the loop's start to the first pass.
            phases.setdefault(int(r.started + 0.1) % SCAN, []).append(r.task)
    return max(phases.items(), key=lambda kv: len(kv[1]))[0] if phases else 0


def semaphore_round(disks, number, writer, offsets, skew):
    """On each disk, an FD exit semaphore made on `writer` at the moment
    that most of its tasks scan (`skew` seconds off it), while every task
    waits for an event hours away; taken by exactly one task, which deletes
    it. The files are made by the writer's own clock, so that the console's
    delay does not count."""
    began = time.time()
    now = datetime.datetime.fromtimestamp(time.time(), datetime.timezone.utc)
    later = now + datetime.timedelta(hours=3)
    errorlevel = 60 + number
    name = "FDXIT%s.%d" % (TASK, errorlevel)
    plans = []
    for disk in disks:
        # Marked as run today: when three hours on is past midnight, today's
        # occurrence at that time of day has gone by and would fall due at once.
        before = disk.write_events([Event("X", hour=later.hour, minute=later.minute, errorlevel=90,
                                          last_run=packed_date(now.year, now.month, now.day))])
        plans.append((disk, before))
    for disk, _ in plans:
        disk.start("UTC")
    time.sleep(4)
    targets = []
    for disk, _ in plans:
        phase = scan_second(_peek_starts(disk))
        target = math.floor(time.time()) + 3
        target += (phase - target) % SCAN
        made = "/run/%s.made" % disk.name
        writer.run("rm -f %s; (lab-clock at %.6f %s/FD/SEM/%s > %s 2>&1 &)" % (
            made, target + writer.offset + skew, disk.mount_point, name, made))
        targets.append((made, target + skew))
    latest = max(t for _, t in targets)
    # Every task scans within one spacing of the file's arrival.
    time.sleep(max(0.0, latest + SCAN + 3 - time.time()))
    done = []
    for (disk, before), (made, target) in zip(plans, targets):
        out = writer.run("cat %s" % made, check=False)
        found = re.search(r"made (\d+\.\d+)", out)
        written = float(found.group(1)) - writer.offset if found else target
        runs = disk.stop()
        unchanged = disk.read("FD/EVENT1.FD") == before
        left = disk.read("FD/SEM/" + name) is not None
        label = "on %s, scan %+.0f ms" % (writer.name, skew * 1000) if found else "NOT MADE: " + out.strip()[:40]
        done.append(Round(disk.name, "semaphore", number, errorlevel, label, time.time() - began, runs, unchanged,
                          left, offsets, written, tuple(disk.task_names())))
    return done


def _peek_starts(disk):
    """The runs started so far on the disk's guests, by their logs (the
    loops go on)."""
    runs = []
    for g in disk.clients + ([disk.server_guest] if disk.server_guest else []):
        for line in g.run("cat %s/*.log 2>/dev/null" % disk.run_dir, check=False).splitlines():
            parts = line.split()
            if len(parts) == 4 and parts[1] == "start":
                runs.append(Run(parts[0], float(parts[2]) - g.offset, None, None, ""))
    return runs


def report(rounds):
    """The rounds as lines: what ran, who won, how late, exits with 2 and
    why, loops that did not live through it or were held, the clock
    offsets."""
    lines = ["%-13s %-9s %2s %4s  %-24s %-12s %7s %6s %s" % (
        "disk", "round", "#", "code", "when", "winners", "late", "took",
        "exits with 2, other exits, dead or held loops, clock offsets")]
    for r in rounds:
        twos = ", ".join("%s (%s)" % (e.task, last_line(e.output)) for e in r.failures) or "none"
        others = ", ".join("%s=%d" % (e.task, e.code) for e in r.others)
        offsets = " ".join("%s %+.1f ms" % (k, v * 1000) for k, v in sorted(r.offsets.items()))
        state = "" if r.changed else " FILE NOT AS EXPECTED"
        state += " SEMAPHORE LEFT" if r.left else ""
        dead = r.dead()
        held = r.held()
        late = "%+.2fs" % r.lateness if r.lateness is not None else "-"
        lines.append("%-13s %-9s %2d %4d  %-24s %-12s %7s %5.1fs 2: %d [%s]%s%s%s%s; %s" % (
            r.disk, r.kind, r.number, r.errorlevel, r.label, ",".join(e.task for e in r.winners) or "none", late,
            r.took, len(r.failures), twos, (" other: " + others) if others else "",
            (" dead: " + ",".join(dead)) if dead else "", (" held: " + ",".join(held)) if held else "", state,
            offsets))
    return lines


def last_line(output):
    lines = [line for line in output.splitlines() if line.strip()]
    return lines[-1].strip() if lines else ""
