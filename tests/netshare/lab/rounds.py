"""The tasks of one shared disk and the rounds they run.

Every task runs the program in a batch loop with FD=C:\\FD and TASK=1, so
they all share EVENT1.FD and the FD exit semaphores FDXIT1.*; drive C: is
the mounted share on a guest and the server's own directory on the host.

The program reads the system clock, to the minute in the event file. The
guests' clocks are the host's (set and measured, see Guest.align_clock), and
each round gives every task the same zone: an offset of whole seconds
(TZ=LAB-00:00:SS) that puts the round's due moment on a whole minute of local
time a few seconds ahead, so no round waits for the wall clock's minute."""

import datetime
import math
import os
import subprocess
import threading
import time
from typing import List, NamedTuple

from harness.files import Event, event_file, marked, packed_date
from lab.processes import detached, stop

TASK = "1"
LEAD = 8.0  # seconds from the tasks' start to the due moment
SETTLE = 6.0  # seconds after it for late runs and restarts
SCAN = 10.0  # the program's semaphore scan interval
GUEST_DRIVE = "/mnt/share"
GUEST_FIXTURE = "/opt/tarvik/tarvik-fixture"


class Exit(NamedTuple):
    task: str
    code: int
    when: float  # host seconds
    output: str


def zone(shift):
    """The TZ value of local time `shift` whole seconds ahead of UTC."""
    return "LAB-00:00:%02d" % shift


class HostTask:
    """The task on the server's own directory: the program in a batch loop
    on the host, as the guests' task-loop runs it."""

    def __init__(self, program, drive, tz):
        self.exits: List[Exit] = []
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
                self.process = subprocess.Popen([self.program], env=self.env, stdin=subprocess.DEVNULL,
                                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                                preexec_fn=detached)
            out, _ = self.process.communicate()
            with self.lock:
                if self.stopping and self.process.returncode < 0:
                    return
                self.exits.append(Exit("server", self.process.returncode, time.time(), out.decode(errors="replace")))
            time.sleep(1)

    def stop(self):
        with self.lock:
            self.stopping = True
            process = self.process
        if process:
            stop(process)
        self.thread.join(15)
        return self.exits


class Disk:
    """One shared disk as a round set: the FD directory on the server's
    share, the guests that mount it, and the host task where there is one."""

    def __init__(self, name, share, guests, server, host_program=None):
        self.name, self.share, self.guests, self.server = name, share, guests, server
        self.host_program = host_program
        self.fd = os.path.join(share, "FD")
        self.sem = os.path.join(self.fd, "SEM")
        self.events = os.path.join(self.fd, "EVENT1.FD")
        # The FD files are written through the share, by the first guest, as
        # an FD set-up program on a workstation would: a user-space server
        # such as nfs-ganesha keeps its own view of the files it serves and
        # does not see a change made behind its back on its disk.
        self.writer = guests[0]
        for g in guests:
            g.run("mkdir -p %s && %s" % (GUEST_DRIVE, server.mount(GUEST_DRIVE, g.address)), timeout=60)
        self.writer.run("mkdir -p %s/FD/SEM && %s setup %s/FD/SETUP.FD --system-dir 'C:\\FD\\' "
                        "--semaphore-dir 'C:\\FD\\SEM\\'" % (GUEST_DRIVE, GUEST_FIXTURE, GUEST_DRIVE))

    def unmount(self):
        for g in self.guests:
            g.run("umount %s" % GUEST_DRIVE, timeout=60, check=False)

    def task_names(self):
        names = ["%s%d" % (g.name, n) for g in self.guests for n in (1, 2)]
        return names + (["server"] if self.host_program else [])

    def write_events(self, events):
        """The event file of these records, written on the first guest by
        tarvik-fixture (no task runs meanwhile); its bytes as the server's
        disk holds them."""
        args = " ".join("'%s'" % a for e in events for a in e.fixture_args())
        self.writer.run("%s events %s/FD/EVENT1.FD %s" % (GUEST_FIXTURE, GUEST_DRIVE, args))
        with open(self.events, "rb") as f:
            data = f.read()
        if data != event_file(events):
            raise AssertionError("the event file on the server is not what was written: %r" % data)
        return data

    def start(self, tz):
        """Every task's batch loop, from a clean slate in each guest."""
        for g in self.guests:
            env = "FD='C:\\FD' TASK=%s TARVIK_DRIVE_C=%s TZ=%s VIDEO=DOS TARVIK_CLOCK=off" % (TASK, GUEST_DRIVE, tz)
            # Started from a subshell, so that they belong to process 1.
            loops = " ".join("(setsid env %s task-loop %s%d </dev/null >/dev/null 2>&1 &);" % (env, g.name, n)
                             for n in (1, 2))
            g.run("rm -f /run/stop /run/*.log /run/*.out /run/*.pid; " + loops)
        self.host = HostTask(self.host_program, self.share, tz) if self.host_program else None

    def stop(self):
        """Ends every loop and its program (by the ids the loops wrote); every
        task's exits, by the host's clock."""
        exits = []
        for g in self.guests:
            g.run("task-stop", timeout=30)
            for line in g.run("cat /run/*.log 2>/dev/null", check=False).splitlines():
                parts = line.split()
                if len(parts) != 4 or not parts[1].isdigit():
                    continue
                name, code, when, run = parts
                out = g.run("cat /run/%s.%s.out" % (name, run), check=False).strip()
                exits.append(Exit(name, int(code), float(when), out))
        if self.host:
            exits += self.host.stop()
        return sorted(exits, key=lambda e: e.when)


class Round(NamedTuple):
    disk: str
    kind: str  # "event" or "semaphore"
    number: int
    errorlevel: int
    label: str  # the local due time, or the semaphore's writer
    took: float  # seconds the round took
    exits: List[Exit]
    changed: bool  # the event file is what the round must leave
    left: bool  # a semaphore file is still there
    offsets: dict  # each guest's clock offset at the round's start
    untouched: bool = False  # the event file is as the round found it

    @property
    def winners(self):
        return [e for e in self.exits if e.code == self.errorlevel]

    @property
    def failures(self):
        return [e for e in self.exits if e.code == 2]

    @property
    def others(self):
        return [e for e in self.exits if e.code not in (2, self.errorlevel)]


def align(guests):
    return {g.name: g.align_clock() for g in guests}


def event_round(disk, number):
    """An event due at the same moment for every task: a new event file with
    an offset record and the event (FD's bytes seeded in both)."""
    began = time.time()
    offsets = align(disk.guests)
    due = math.ceil(time.time()) + LEAD
    shift = (-due) % 60
    local = datetime.datetime.fromtimestamp(due + shift, datetime.timezone.utc)
    errorlevel = 40 + number
    before = disk.write_events([Event("@", fill=0x10),
                                Event("X", hour=local.hour, minute=local.minute, errorlevel=errorlevel, fill=0x20)])
    disk.start(zone(shift))
    time.sleep(max(0.0, due + SETTLE - time.time()))
    exits = disk.stop()
    with open(disk.events, "rb") as f:
        after = f.read()
    exact = after == marked(before, 1, packed_date(local.year, local.month, local.day))
    label = "%s (due %+.2f s)" % (local.strftime("%H:%M"), min((e.when for e in exits if e.code == errorlevel),
                                                                default=due) - due)
    return Round(disk.name, "event", number, errorlevel, label, time.time() - began, exits, exact, False, offsets,
                 after == before)


def semaphore_round(disk, number, writer):
    """An FD exit semaphore written on `writer` while every task waits for an
    event hours away; taken by one task, which deletes it."""
    began = time.time()
    offsets = align(disk.guests)
    now = datetime.datetime.fromtimestamp(time.time(), datetime.timezone.utc)
    later = now + datetime.timedelta(hours=3)
    # Marked as run today: when three hours on is past midnight, today's
    # occurrence at that time of day has gone by and would fall due at once.
    before = disk.write_events([Event("X", hour=later.hour, minute=later.minute, errorlevel=90,
                                      last_run=packed_date(now.year, now.month, now.day))])
    errorlevel = 60 + number
    name = "FDXIT%s.%d" % (TASK, errorlevel)
    disk.start("UTC")
    time.sleep(4)
    writer.run("touch %s/FD/SEM/%s" % (GUEST_DRIVE, name))
    written = time.time()
    # Every task scans within one interval of the file's arrival.
    time.sleep(SCAN + 3)
    exits = disk.stop()
    with open(disk.events, "rb") as f:
        unchanged = f.read() == before
    left = os.path.exists(os.path.join(disk.sem, name))
    label = "written on %s, taken %+.1f s" % (writer.name, min((e.when for e in exits if e.code == errorlevel),
                                                               default=written) - written)
    return Round(disk.name, "semaphore", number, errorlevel, label, time.time() - began, exits, unchanged, left,
                 offsets)


def report(rounds):
    """The rounds as lines: what ran, who won, exits with 2 and why."""
    lines = ["%-6s %-9s %2s %4s  %-30s %-14s %6s %s" % ("disk", "round", "#", "code", "when", "winners", "took",
                                                        "exits with 2, other exits, clock offsets")]
    for r in rounds:
        twos = ", ".join("%s (%s)" % (e.task, last_line(e.output)) for e in r.failures) or "none"
        others = ", ".join("%s=%d" % (e.task, e.code) for e in r.others)
        offsets = " ".join("%s %+.0f ms" % (k, v * 1000) for k, v in r.offsets.items())
        state = "" if r.changed else " FILE NOT AS EXPECTED"
        state += " SEMAPHORE LEFT" if r.left else ""
        lines.append("%-6s %-9s %2d %4d  %-30s %-14s %5.1fs 2: %d [%s]%s%s; %s" % (
            r.disk, r.kind, r.number, r.errorlevel, r.label, ",".join(e.task for e in r.winners) or "none", r.took,
            len(r.failures), twos, (" other: " + others) if others else "", state, offsets))
    return lines


def last_line(output):
    lines = [line for line in output.splitlines() if line.strip()]
    return lines[-1].strip() if lines else ""
