#!/usr/bin/env python3
"""Measures what tarvik costs against the floors of its work and writes the report.

bench/run.sh builds the programs and the floor programs and calls this;
docs/BENCHMARKS.md (which this rewrites) says what is measured and how. The
report's text is bench/report.md.in; this computes the figures that fill it.
Everything runs on fixtures in a work directory, which is drive C: of the FD
system: FD systems with event files of 10, 10,000 and 1,000,000 records, and
semaphore directories of 100 to 1,000,000 files that match none of the
watched names. Each measure sets the program beside its floor (the least the
same work can cost) in the same run, alternately, and reports the median
ratio with its spread; what a user would write instead (a shell loop, find)
comes second.
"""

import argparse
import collections
import datetime
import json
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time
from typing import Dict, List, NamedTuple, Optional

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "support"))
from harness.files import Event, packed_date, run_fixture, write_settings  # noqa: E402
from harness.output import WAITING_TEXT as WAITING, clock_lines, clocks_after_waiting  # noqa: E402
from harness.process import cpu_times, kib, proc_status  # noqa: E402

TASK = 1
# The README's layout: the program and its settings file in lower case, the
# directories on disk in lower case, the files in upper case; the FD system
# names them in upper case (C:\FD10\ is fd10 on disk), so every path is
# resolved the way a user's machine resolves it.
PROGRAM = "tarvik"
SETTINGS_FILE = "tarvik.CFG"
CADENCE_SCANS = 3          # scans at the real cadence per repetition and side
CROWD_FILES = 100_000      # the parent of a small semaphore directory
CROWD_DIR = "flags"        # that directory, in the parent of CROWD_FILES files
REPORT_TEMPLATE = os.path.join(HERE, "report.md.in")

# The watched names: the FD exit semaphore of task 1 and the five settings
# entries (DOS names are upper case; the long one is a host name).
EXIT_PATTERN = "FDXIT1.*"
CONFIGURED = ["DONE.FLG", "*.SEM", "RESULT.?", "JOB*.RDY", "OUTBOUND-READY-*.FLAG"]
SETTINGS = [
    "/semaphore=DONE.FLG /errorlevel=30",
    "/semaphore=*.SEM /errorlevel=31 /deletesemaphore",
    "/semaphore=RESULT.? /errorlevel=0",
    "/semaphore=JOB*.RDY /errorlevel=33 /waittime=60",
    "/semaphore=OUTBOUND-READY-*.FLAG /errorlevel=34 /sincetime=300",
    "/scancode=3b00 /key=F1 /errorlevel=20 /description=\"Mail; fax\"",
]

SEM_SIZES = [100, 10_000, 100_000, 1_000_000]
EVENT_SIZES = [10, 10_000, 1_000_000]
LOAD_RECORDS = 1_000_000   # the next-event search against the block-read loop
IDLE_SEM = 100             # the semaphore directory of the idle run
IDLE_EVENTS = 10           # and its event file
SUBWINDOW = 10             # seconds: the program's scan spacing, one scan in each
PROFILE_FILES = 10_000     # the scan profiled for instructions per file

# Targets.
MAX_WAKEUPS_PER_S = 1.05
MAX_IDLE_CPU_RATIO = 1.2   # program / its floor over the whole window, both idle modes
MAX_SCAN_RATIO = 1.3       # program's scan / one raw directory pass, hot, every size
MAX_CADENCE_RATIO = 1.15   # the same at the real cadence, 10,000 files and more
MAX_CADENCE_SMALL = 1.3    # and below
MAX_CROWD_RATIO = 1.1      # a directory found in another case / the same named as it is
MAX_STARTUP_RATIO = 1.3    # to the exit with 10 records / /bin/true to its exit
MAX_LOAD_RATIO = 1.5       # load_events / block-read loop, 1,000,000 records
MAX_MEMORY_RATIO = 1.2     # VmHWM while waiting / minimal clock loop

# Room asked for each semaphore file still to be made (inode and directory
# entry on file systems that allocate inodes on demand), and a margin.
BYTES_PER_FILE = 1024
SPACE_MARGIN = 256 << 20


def n_(n):
    return "{:,}".format(n)


def note(text):
    print(text, flush=True)


def need_tool(name, package):
    path = shutil.which(name)
    if not path:
        sys.exit("measure.py: %s not found (Debian package %s)" % (name, package))
    return path


# --- Fixtures ---------------------------------------------------------------

def event_records(count, today):
    """`count` records as FD writes them: one offset record in ten, the rest
    exit events on every day or on chosen weekdays, with and without the
    offset, all marked as fired today, so that none falls due during a run."""
    fired = packed_date(today.year, today.month, today.day)
    pattern = [Event("@", hour=0, minute=30).bytes()]
    for i in range(1, 10):
        pattern.append(Event("X", days=0x80 if i % 2 else (0x1F if i % 4 == 2 else 0x60 | (1 << (i % 5))),
                             sign="+" if i % 3 == 0 else " ", hour=(i * 5) % 24, minute=(i * 7) % 60,
                             errorlevel=20 + i, last_run=fired).bytes())
    whole, rest = divmod(count, 10)
    return b"".join(pattern) * whole + b"".join(pattern[:rest])


def fixture(tool, *args):
    r = run_fixture([tool], *args)
    if r.returncode != 0:
        sys.exit("tarvik-fixture %s failed: %s%s" % (" ".join(map(str, args)), r.stdout.decode(errors="replace"),
                                                     r.stderr.decode(errors="replace")))


def sem_name(i):
    """Nine in ten 8.3 names, one in ten long host names; none watched."""
    if i % 10 == 9:
        return "mail-queue-%07d.partial" % i
    return "N%07d.%s" % (i, ("TMP", "DAT", "LOG", "BAK")[i % 4])


class SemDir(NamedTuple):
    path: Optional[str]
    why_not: Optional[str] = None   # when there is no room for it


def fill_semaphore_dir(work, count):
    """The directory of `count` files, made once and kept: a stamp beside it
    holds its modification time when it was complete, so a later run trusts
    it without reading it. A half-made one (an interrupted run) is completed.
    No path (and the reason) when the disk has no room for it."""
    path = os.path.join(work, "sem%d" % count)
    legacy = os.path.join(work, "SEM%d" % count)
    if os.path.isdir(legacy) and not os.path.exists(path):
        os.rename(legacy, path)  # a run of the upper-case layout made it
        if os.path.exists(legacy + ".complete"):
            os.rename(legacy + ".complete", path + ".complete")
    stamp = path + ".complete"
    if os.path.isdir(path) and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read().strip() == str(os.stat(path).st_mtime_ns):
                return SemDir(path)
    os.makedirs(path, exist_ok=True)
    have = set(os.listdir(path))
    want = set(sem_name(i) for i in range(count))
    missing = want - have
    if missing:
        st = os.statvfs(path)
        free = st.f_bavail * st.f_frsize
        need = len(missing) * BYTES_PER_FILE + SPACE_MARGIN
        if free < need:
            return SemDir(None, "%s files need about %d MiB free on the work directory's disk, %d MiB are" % (
                n_(count), need >> 20, free >> 20))
        if st.f_files > 0 and st.f_favail < len(missing) + 10_000:
            return SemDir(None, "%s files need %s free inodes, the disk has %s" % (
                n_(count), n_(len(missing)), n_(st.f_favail)))
        if len(missing) > 100_000:
            note("  making %s files in %s (once; kept for later runs)" % (n_(len(missing)), path))
    for name in have - want:
        if name == CROWD_DIR and count == CROWD_FILES:
            continue
        full = os.path.join(path, name)
        if os.path.isdir(full):
            shutil.rmtree(full)
        else:
            os.unlink(full)
    for name in missing:
        os.close(os.open(os.path.join(path, name), os.O_CREAT | os.O_WRONLY, 0o644))
    with open(stamp, "w") as f:
        f.write(str(os.stat(path).st_mtime_ns))
    return SemDir(path)


class Fixtures(NamedTuple):
    sem_dirs: Dict[int, str]     # the semaphore directories by their number of files
    skipped: Dict[int, str]      # and why one is missing


def prepare(args):
    work = args.work
    os.makedirs(work, exist_ok=True)
    shutil.copy2(args.program, os.path.join(work, PROGRAM))
    write_settings(os.path.join(work, SETTINGS_FILE), SETTINGS)
    sem_dirs, skipped = {}, {}
    for n in sorted(set(args.scan_sizes + [IDLE_SEM])):
        made = fill_semaphore_dir(work, n)
        if made.path:
            sem_dirs[n] = made.path
        else:
            skipped[n] = made.why_not
            note("  skipped %s files: %s" % (n_(n), made.why_not))
    today = datetime.date.today()
    for n in EVENT_SIZES:
        fd_dir = os.path.join(work, "fd%d" % n)
        os.makedirs(fd_dir, exist_ok=True)
        fixture(args.fixture, "setup", os.path.join(fd_dir, "SETUP.FD"),
                "--system-dir", "C:\\FD%d\\" % n, "--semaphore-dir", "C:\\SEM%d\\" % IDLE_SEM)
        # Raw records, written as they are (marked as fired today).
        with open(os.path.join(fd_dir, "EVENT1.FD"), "wb") as f:
            f.write(event_records(n, today))
        # The start-up to the exit: the same system, its semaphore directory
        # its own, where an FD exit semaphore is put before each start.
        exit_dir = os.path.join(work, "exit%d" % n)
        os.makedirs(exit_dir, exist_ok=True)
        fixture(args.fixture, "setup", os.path.join(exit_dir, "SETUP.FD"),
                "--system-dir", "C:\\EXIT%d\\" % n, "--semaphore-dir", "C:\\EXIT%d\\" % n)
        shutil.copyfile(os.path.join(fd_dir, "EVENT1.FD"), os.path.join(exit_dir, "EVENT1.FD"))
    if CROWD_FILES in sem_dirs:
        crowd = os.path.join(sem_dirs[CROWD_FILES], CROWD_DIR)
        os.makedirs(crowd, exist_ok=True)
        for i in range(IDLE_SEM):
            name = os.path.join(crowd, sem_name(i))
            if not os.path.exists(name):
                os.close(os.open(name, os.O_CREAT | os.O_WRONLY, 0o644))
    return Fixtures(sem_dirs, skipped)


def base_env():
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C",
            "TZ": os.environ.get("TZ", ":/etc/localtime")}


def program_env(work, events, system="FD"):
    env = base_env()
    env.update({"HOME": work, "FD": "C:\\%s%d" % (system, events), "TASK": str(TASK), "VIDEO": "DOS",
                "TARVIK_DRIVE_C": work})
    return env


def exit_semaphore(work, events):
    """The FD exit semaphore that ends a start-up subject (errorlevel 5)."""
    os.close(os.open(os.path.join(work, "exit%d" % events, "FDXIT%d.5" % TASK), os.O_CREAT | os.O_WRONLY, 0o644))


# --- Processes --------------------------------------------------------------

def proc_figures(pid):
    """CPU seconds (the scheduler's exact count), context switches and peak
    resident memory of a live process, over all its threads (one: on a local
    disk the program's scans run on its own thread; a helper process, for a
    directory that may not answer, is not counted)."""
    cpu = 0.0
    wakeups = preempted = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                on_cpu_ns, _waiting_ns, _slices = f.read().split()
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                status = dict(line.split(":", 1) for line in f if ":" in line)
        except FileNotFoundError:  # a thread that ended meanwhile
            continue
        cpu += int(on_cpu_ns) / 1e9
        wakeups += int(status["voluntary_ctxt_switches"])  # each a sleep ended
        preempted += int(status["nonvoluntary_ctxt_switches"])  # other work took the core
    return {"cpu": cpu, "wakeups": wakeups, "preempted": preempted, "hwm_kib": kib(proc_status(pid)["VmHWM"])}


def rss_by_mapping(pid):
    """Resident KiB of a live process by what is mapped: each file by name,
    [heap], [stack], anonymous memory, the vDSO."""
    sizes = collections.OrderedDict()
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                _address, _perms, _offset, _device, _inode, *mapped = line.split()
                name = mapped[0] if mapped else "(anonymous)"
                if name.startswith("/"):
                    name = os.path.basename(name)
            elif line.startswith("Rss:"):
                _, kib, _unit = line.split()
                sizes[name] = sizes.get(name, 0) + int(kib)
    return sizes


class Pty(NamedTuple):
    master: int
    slave: int


def spawn(argv, env, tty=None, stdout=None, stdin=None):
    """Starts a process in a session of its own. With `tty` (a pseudo-terminal
    name) that terminal is its standard input and controlling terminal, as an
    operator's would be; every subject of a measure starts the same way and
    pays the same for it."""
    actions = []
    if tty:
        actions.append((os.POSIX_SPAWN_OPEN, 0, tty, os.O_RDWR, 0))
    elif stdin is not None:
        actions.append((os.POSIX_SPAWN_DUP2, stdin, 0))
    if stdout is not None:
        actions += [(os.POSIX_SPAWN_DUP2, stdout, 1), (os.POSIX_SPAWN_DUP2, stdout, 2)]
    return os.posix_spawn(argv[0], argv, env, setsid=True, file_actions=actions)


def end_session(pid, sig=signal.SIGTERM):
    """Ends a process and its session's group; its resource usage, with every
    descendant that it waited for."""
    try:
        os.killpg(pid, sig)
    except ProcessLookupError:
        pass
    _, status, usage = os.wait4(pid, 0)
    return status, usage


def run_measured(argv, env, work, label):
    """Runs a program to its end: its standard output, and its resource usage
    (user and system time) from wait4."""
    out_path = os.path.join(work, "%s.out" % label)
    err_path = os.path.join(work, "%s.err" % label)
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        pid = os.posix_spawn(argv[0], argv, env, file_actions=[
            (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
            (os.POSIX_SPAWN_DUP2, out.fileno(), 1), (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
        _, status, usage = os.wait4(pid, 0)
    with open(out_path) as f:
        text = f.read()
    if status != 0:
        with open(err_path) as f:
            sys.exit("%s failed (status %d):\n%s%s" % (" ".join(argv), status, text[-2000:], f.read()[-2000:]))
    return text, usage


def read_until(path, predicate, pids, timeout):
    """Waits until the file's content satisfies `predicate`; exits when one of
    `pids` ends first or the time runs out."""
    deadline = time.monotonic() + timeout
    while True:
        with open(path, "rb") as f:
            data = f.read()
        if predicate(data):
            return data
        for pid in pids:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                sys.exit("a measured process ended early (status %d); see %s" % (status, path))
        if time.monotonic() > deadline:
            sys.exit("no expected output in %.0f s; see %s" % (timeout, path))
        time.sleep(0.002)


def at_half_second():
    """Sleeps to the middle of a second of the clock. The subjects wake just
    after each whole second and are then asleep, so their figures are exact
    (the scheduler's count lags while a process runs)."""
    time.sleep((0.5 - time.time() % 1.0) % 1.0)


def spread(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


# --- Idle cost --------------------------------------------------------------

SHELL_LOOP = """shopt -s nocaseglob
while sleep 1; do
  date +%%T
  for f in %s; do [ -e "$f" ] && break 2; done
done"""


def shell_loop_script(sem_dir):
    tests = " ".join('"$d"/%s' % p for p in [EXIT_PATTERN] + CONFIGURED)
    return "d=%s\n" % sem_dir + SHELL_LOOP % tests


def measure_idle(args):
    """tarvik, the minimal clock loop and the shell loop from the same
    moment, each in a session of its own on a pseudo-terminal. The window
    starts at the first half second after tarvik's "Waiting" line and is cut
    into sub-windows of 10 s, one scan of tarvik in each; tarvik and the
    clock loop are read at every cut, the shell loop (whose children's time
    is only known once they are reaped) over the whole window."""
    work = args.work
    k = max(1, int(args.idle_seconds // SUBWINDOW))
    paths = {s: os.path.join(work, "idle-%s.out" % s) for s in ("tarvik", "floor", "shell")}
    ptys = {s: Pty(*os.openpty()) for s in paths}
    files = {s: open(p, "wb") for s, p in paths.items()}
    time.sleep((0.02 - time.time() % 1.0) % 1.0)  # just after a whole second
    pids = {
        "tarvik": spawn([os.path.join(work, PROGRAM)], program_env(work, IDLE_EVENTS),
                        os.ttyname(ptys["tarvik"].slave), files["tarvik"].fileno()),
        "floor": spawn([args.floors["clock"]], program_env(work, IDLE_EVENTS), os.ttyname(ptys["floor"].slave),
                       files["floor"].fileno()),
        "shell": spawn([shutil.which("bash"), "-c", shell_loop_script(os.path.join(work, "sem%d" % IDLE_SEM))],
                       base_env(), os.ttyname(ptys["shell"].slave), files["shell"].fileno()),
    }
    for s in paths:
        os.close(ptys[s].slave)
        files[s].close()
    read_until(paths["tarvik"], lambda d: WAITING in d, list(pids.values()), 30)
    at_half_second()
    start = time.monotonic()
    cuts = [{s: proc_figures(pids[s]) for s in ("tarvik", "floor")}]
    # Its children's CPU (clock-tick resolution) once it has waited for them.
    shell_start = proc_figures(pids["shell"])["cpu"] + cpu_times(pids["shell"]).children
    for i in range(1, k + 1):
        time.sleep(max(0.0, start + i * SUBWINDOW - time.monotonic()))
        cuts.append({s: proc_figures(pids[s]) for s in ("tarvik", "floor")})
    window = time.monotonic() - start
    for s, pid in pids.items():
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            sys.exit("the %s process of the idle run ended early (status %d); see %s" % (s, status, paths[s]))
    _, shell_usage = end_session(pids["shell"])
    end_session(pids["tarvik"])
    end_session(pids["floor"])
    for s in paths:
        os.close(ptys[s].master)

    def deltas(subject, key):
        return [b[subject][key] - a[subject][key] for a, b in zip(cuts, cuts[1:])]

    with open(paths["tarvik"], "rb") as f:
        seconds = [c.seconds for c in clock_lines(f.read())]
    with open(paths["shell"], "rb") as f:
        shell_lines = f.read().count(b"\n")
    res = {"window": window, "subwindows": k, "clock_lines": len(seconds),
           "clock_skips": sum(1 for a, b in zip(seconds, seconds[1:]) if b - a > 1), "shell_lines": shell_lines,
           "shell_cpu": shell_usage.ru_utime + shell_usage.ru_stime - shell_start,
           "hwm_end": {s: cuts[-1][s]["hwm_kib"] for s in ("tarvik", "floor")}}
    for s in ("tarvik", "floor"):
        res[s] = {"cpu": deltas(s, "cpu"), "wakeups": deltas(s, "wakeups"), "preempted": deltas(s, "preempted")}
    return res


def measure_idle_quiet(args):
    """tarvik with TARVIK_CLOCK=off, its output to a file and no terminal (as
    under a service manager), against bench/floor_sleep.c, which only sleeps
    to the next second; from the same moment, cut like the idle run."""
    work = args.work
    k = max(1, int(args.idle_seconds // SUBWINDOW))
    paths = {s: os.path.join(work, "quiet-%s.out" % s) for s in ("tarvik", "floor")}
    files = {s: open(p, "wb") for s, p in paths.items()}
    devnull = os.open(os.devnull, os.O_RDONLY)
    env = dict(program_env(work, IDLE_EVENTS), TARVIK_CLOCK="off")
    time.sleep((0.02 - time.time() % 1.0) % 1.0)
    pids = {"tarvik": spawn([os.path.join(work, PROGRAM)], env, None, files["tarvik"].fileno(), devnull),
            "floor": spawn([args.floors["sleep"]], base_env(), None, files["floor"].fileno(), devnull)}
    for f in files.values():
        f.close()
    os.close(devnull)
    read_until(paths["tarvik"], lambda d: WAITING in d, list(pids.values()), 30)
    at_half_second()
    start = time.monotonic()
    cuts = [{s: proc_figures(pids[s]) for s in pids}]
    for i in range(1, k + 1):
        time.sleep(max(0.0, start + i * SUBWINDOW - time.monotonic()))
        cuts.append({s: proc_figures(pids[s]) for s in pids})
    window = time.monotonic() - start
    for s, pid in pids.items():
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            sys.exit("the %s process of the quiet idle run ended early (status %d); see %s" % (s, status, paths[s]))
        end_session(pid)
    res = {"window": window, "subwindows": k}
    for s in pids:
        res[s] = {key: [b[s][key] - a[s][key] for a, b in zip(cuts, cuts[1:])] for key in ("cpu", "wakeups")}
    return res


def window_ratio(tarvik_cpu, floor_cpu):
    """The ratio over the whole window, with the spread of its sub-windows."""
    subs = [a / b for a, b in zip(tarvik_cpu, floor_cpu) if b > 0]
    whole = sum(tarvik_cpu) / max(1e-12, sum(floor_cpu))
    return {"median": whole, "min": min(subs + [whole]), "max": max(subs + [whole]), "n": len(subs)}


# --- Peak memory while waiting ----------------------------------------------

class Started(NamedTuple):
    """A subject started on a pseudo-terminal of its own."""
    pid: int
    output: str     # the file of its output (or of its trace)
    master: int     # the terminal's side that the measure holds


def measure_memory(args):
    """VmHWM of tarvik and of the minimal clock loop once both wait: tarvik
    after two clock lines past its "Waiting" line (its first pass has scanned),
    the clock loop after two clock lines. args.reps pairs side by side; the
    resident memory of the first pair by mapping."""
    work = args.work
    trials = []
    for i in range(args.reps):
        t = {}
        for s, argv in (("tarvik", [os.path.join(work, PROGRAM)]), ("floor", [args.floors["clock"]])):
            path = os.path.join(work, "memory-%s-%d.out" % (s, i))
            master, slave = os.openpty()
            with open(path, "wb") as out:
                pid = spawn(argv, program_env(work, IDLE_EVENTS), os.ttyname(slave), out.fileno())
            os.close(slave)
            t[s] = Started(pid, path, master)
        trials.append(t)
    hwm = {"tarvik": [], "floor": []}
    maps = {}
    for i, t in enumerate(trials):
        read_until(t["tarvik"].output, lambda d: clocks_after_waiting(d) >= 2, [t["tarvik"].pid], 30)
        read_until(t["floor"].output, lambda d: len(clock_lines(d)) >= 2, [t["floor"].pid], 30)
        for s in ("tarvik", "floor"):
            hwm[s].append(proc_figures(t[s].pid)["hwm_kib"])
            if i == 0:
                maps[s] = rss_by_mapping(t[s].pid)
    for t in trials:
        for s in ("tarvik", "floor"):
            end_session(t[s].pid, signal.SIGKILL)
            os.close(t[s].master)
    return {"hwm": hwm, "maps": maps}


# --- Start-up ---------------------------------------------------------------

def read_to_marker(fd, marker):
    """What a pipe brings up to `marker` (to its end when `marker` is None,
    or when the marker never comes)."""
    seen = b""
    while marker is None or marker not in seen:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        seen += chunk
    return seen


class ToExit(NamedTuple):
    elapsed: float            # seconds from the spawn to the end of the process (wait4)
    hwm_kib: Optional[int]    # none: see the memory measure
    minor_faults: int
    cpu: float                # user and system seconds
    status: int


def time_to_exit(argv, env, tty):
    """Seconds from the spawn to the process's end as its parent sees it
    (wait4 returning), its output read meanwhile, with its peak memory, minor
    page faults and CPU from wait4. Every subject is spawned the same way."""
    r, w = os.pipe()
    t0 = time.perf_counter()
    pid = spawn(argv, env, tty, w)
    os.close(w)
    read_to_marker(r, None)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - t0
    os.close(r)
    # ru_maxrss is no figure here: it keeps the spawning parent's size across exec.
    return ToExit(elapsed, None, usage.ru_minflt, usage.ru_utime + usage.ru_stime, status)


class Subject(NamedTuple):
    """What a start-up measure starts: /bin/true, the static floor, or tarvik
    on an event file of `records` records, which ends on the FD exit
    semaphore present at its start (errorlevel 5)."""
    name: str
    argv: List[str]
    env: Dict[str, str]
    records: Optional[int] = None
    status: int = 0           # the exit status it must end with (os.wait4's)

    def prepare(self, work):
        if self.records is not None:
            exit_semaphore(work, self.records)


def startup_subjects(args):
    work = args.work
    subjects = [Subject("true", ["/bin/true"], base_env()), Subject("floor", [args.floors["start"]], base_env())]
    for n in EVENT_SIZES:
        subjects.append(Subject("events%d" % n, [os.path.join(work, PROGRAM)], program_env(work, n, "EXIT"), n,
                                5 << 8))
    return subjects


def measure_startup(args):
    """args.reps repetitions of args.startup_rounds interleaved rounds (the
    order turned each round, so a disturbance hits every subject alike).
    The largest event file takes a few rounds per repetition only."""
    master, slave = os.openpty()
    tty = os.ttyname(slave)
    subjects = startup_subjects(args)
    runs = {s.name: [[] for _ in range(args.reps)] for s in subjects}
    hwm, faults, cpu = collections.defaultdict(list), collections.defaultdict(list), collections.defaultdict(list)
    for rep in range(args.reps):
        for rnd in range(args.startup_rounds):
            turn = subjects[rnd % len(subjects):] + subjects[:rnd % len(subjects)]
            for s in turn:
                if s.records == EVENT_SIZES[-1] and rnd >= max(3, args.startup_rounds // 8):
                    continue
                s.prepare(args.work)
                m = time_to_exit(s.argv, s.env, tty)
                if m.status != s.status:
                    sys.exit("%s ended with status %d, not %d" % (s.name, m.status, s.status))
                runs[s.name][rep].append(m.elapsed)
                faults[s.name].append(m.minor_faults)
                cpu[s.name].append(m.cpu)
                if m.hwm_kib:
                    hwm[s.name].append(m.hwm_kib)
    os.close(master)
    os.close(slave)
    res = {}
    for name in runs:
        medians = [statistics.median(r) for r in runs[name]]
        res[name] = {"runs": sum(len(r) for r in runs[name]), "rep_medians": medians,
                     "median": statistics.median([t for r in runs[name] for t in r]),
                     "faults": statistics.median(faults[name]), "cpu": statistics.median(cpu[name]),
                     "hwm_kib": max(hwm[name]) if hwm[name] else None}
    for floor in ("true", "floor"):
        for name in runs:
            res[name]["vs_" + floor] = spread([a / b for a, b in zip(res[name]["rep_medians"],
                                                                     res[floor]["rep_medians"])])
    return res


# --- Scans and the next-event search ----------------------------------------

class BenchmarkRun(NamedTuple):
    figures: dict    # seconds per iteration (time), iterations, the share of system time (sys_share)
    context: dict    # what Google Benchmark says of itself and the machine


def benchmark_once(binary, bench_filter, dirs, args, label):
    """One Google Benchmark run of one benchmark: seconds per iteration (wall
    clock; the scans' own time at the real cadence), the iterations and the
    process's user/system split."""
    # A benchmark with fixed iterations carries them in its name.
    # The figures go to a file of their own: what the program itself writes
    # meanwhile (a directory reported as not responding) is on the console.
    out = os.path.join(args.work, label + ".json")
    argv = [binary, "--benchmark_filter=^%s(/iterations:.*)?$" % bench_filter, "--benchmark_min_time=%g" % args.min_time,
            "--benchmark_repetitions=1", "--benchmark_out_format=json", "--benchmark_out=" + out] + dirs
    env = base_env()
    env.update({"TASK": str(TASK), "TARVIK_DRIVE_C": args.work, "TARVIK_BENCH_CADENCE": str(CADENCE_SCANS)})
    _text, usage = run_measured(argv, env, args.work, label)
    with open(out) as f:
        data = json.load(f)
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("%s: %s" % (b["name"], b.get("error_message")))
        if b["name"] == bench_filter or b["name"].startswith(bench_filter + "/iterations:"):
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            return BenchmarkRun({"time": b["real_time"] * scale, "iterations": b["iterations"],
                                 "sys_share": usage.ru_stime / max(1e-9, usage.ru_utime + usage.ru_stime)},
                                data.get("context", {}))
    sys.exit("%s ran no benchmark %s" % (binary, bench_filter))


def floor_once(binary, target, args, label, passes=None):
    argv = [binary, target, "%g" % args.min_time] + ([str(passes)] if passes else [])
    text, usage = run_measured(argv, base_env(), args.work, label)
    fields = text.split()
    values = dict(zip(fields[0::2], fields[1::2]))
    values["time"] = float(values["per_pass_ns"]) * 1e-9
    values["sys_share"] = usage.ru_stime / max(1e-9, usage.ru_utime + usage.ru_stime)
    return values


class Sides(NamedTuple):
    program: list    # the figures of each run, in order
    floor: list


def alternate(args, program, floor):
    """args.reps runs of each side, alternately (the side that starts turns
    each time, against drift)."""
    sides = Sides([], [])
    for rep in range(args.reps):
        for side in ((program, floor) if rep % 2 == 0 else (floor, program)):
            (sides.program if side is program else sides.floor).append(side())
    return sides


def find_runs(args, n):
    """Fewer runs of find on the large directories (ten seconds and more each)."""
    return args.reps if n <= 10_000 else 3 if n <= 100_000 else 1


class FindTimes(NamedTuple):
    six: float   # seconds per scan: one find per pattern
    one: float   # one find testing all six


def time_find(sem_dir, reps):
    """Seconds per scan with find (median): six runs, one per pattern, and
    one run testing all six patterns in one directory read."""
    find = need_tool("find", "findutils")
    patterns = [EXIT_PATTERN] + CONFIGURED
    six = [[find, sem_dir, "-maxdepth", "1", "-iname", p] for p in patterns]
    one = [find, sem_dir, "-maxdepth", "1", "("]
    for i, p in enumerate(patterns):
        one += (["-o"] if i else []) + ["-iname", p]
    one += [")", "-print"]
    devnull = os.open(os.devnull, os.O_WRONLY)

    def run(argv):
        pid = os.posix_spawn(argv[0], argv, base_env(), file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
        _, status = os.waitpid(pid, 0)
        if status != 0:
            sys.exit("find failed: %s" % " ".join(argv))

    t_six, t_one = [], []
    for _ in range(reps):
        t0 = time.perf_counter()
        for argv in six:
            run(argv)
        t_six.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        run(one)
        t_one.append(time.perf_counter() - t0)
    os.close(devnull)
    return FindTimes(statistics.median(t_six), statistics.median(t_one))


class Scans(NamedTuple):
    by_size: dict    # the figures of each directory, by its number of files
    context: dict    # Google Benchmark's


def measure_scans(args, sem_dirs):
    """Each size hot (a batch of scans back to back) and at the real cadence
    (one scan just after a whole second slept to, as the program scans), the
    program and the raw pass alternately; then find."""
    scans, context = {}, {}
    for n in args.scan_sizes:
        if n not in sem_dirs:
            continue
        note("  %s files" % n_(n))
        ctx = {}
        dos_dir = "%d=C:\\SEM%d\\" % (n, n)

        def program():
            run = benchmark_once(args.scan_bench, "sem_poll/%d" % n, [dos_dir], args, "scan")
            ctx.update(run.context)
            return run.figures

        def floor():
            return floor_once(args.floors["dirpass"], sem_dirs[n], args, "dirpass")

        def program_cadence():
            return benchmark_once(args.scan_bench, "sem_poll_cadence/%d" % n, [dos_dir], args, "scan").figures

        def floor_cadence():
            return floor_once(args.floors["dirpass"], sem_dirs[n], args, "dirpass", CADENCE_SCANS)

        sides = alternate(args, program, floor)
        cadence = alternate(args, program_cadence, floor_cadence)
        context = ctx
        find = time_find(sem_dirs[n], find_runs(args, n))
        first_floor = sides.floor[0]
        scans[n] = {
            "program": statistics.median(r["time"] for r in sides.program),
            "floor": statistics.median(r["time"] for r in sides.floor),
            "ratio": spread([p["time"] / f["time"] for p, f in zip(sides.program, sides.floor)]),
            "cadence_program": statistics.median(r["time"] for r in cadence.program),
            "cadence_floor": statistics.median(r["time"] for r in cadence.floor),
            "cadence_ratio": spread([p["time"] / f["time"] for p, f in zip(cadence.program, cadence.floor)]),
            "program_sys": statistics.median(r["sys_share"] for r in sides.program),
            "floor_sys": statistics.median(r["sys_share"] for r in sides.floor),
            "floor_calls": int(first_floor["calls"]), "floor_bytes": int(first_floor["bytes"]),
            "find6": find.six, "find1": find.one,
        }
    return Scans(scans, context)


def measure_crowd(args, sem_dirs):
    """A semaphore directory of IDLE_SEM files in the parent of CROWD_FILES:
    named in upper case as the FD system names it (found in lower case on
    disk) against the same directory named as it is on disk."""
    if CROWD_FILES not in sem_dirs:
        return None
    folded = "%d=C:\\SEM%d\\%s\\" % (IDLE_SEM, CROWD_FILES, CROWD_DIR.upper())
    exact = "%d=C:\\sem%d\\%s\\" % (IDLE_SEM, CROWD_FILES, CROWD_DIR)

    def side(dirs):
        return lambda: benchmark_once(args.scan_bench, "sem_poll/%d" % IDLE_SEM, [dirs], args, "crowd").figures

    sides = alternate(args, side(folded), side(exact))
    return {"folded": statistics.median(r["time"] for r in sides.program),
            "exact": statistics.median(r["time"] for r in sides.floor),
            "ratio": spread([p["time"] / f["time"] for p, f in zip(sides.program, sides.floor)])}


def measure_load(args):
    n = LOAD_RECORDS
    path = os.path.join(args.work, "fd%d" % n, "EVENT1.FD")

    def program():
        return benchmark_once(args.events_bench, "load_events/%d" % n, ["%d=C:\\FD%d\\" % (n, n)], args,
                              "events").figures

    def floor():
        r = floor_once(args.floors["records"], path, args, "records")
        if int(r["records"]) != n:
            sys.exit("the block-read loop saw %s records in %s, not %s" % (r["records"], path, n_(n)))
        return r

    sides = alternate(args, program, floor)
    return {
        "records": n,
        "program": statistics.median(r["time"] for r in sides.program),
        "floor": statistics.median(r["time"] for r in sides.floor),
        "ratio": spread([p["time"] / f["time"] for p, f in zip(sides.program, sides.floor)]),
        "program_sys": statistics.median(r["sys_share"] for r in sides.program),
        "floor_sys": statistics.median(r["sys_share"] for r in sides.floor),
    }


# --- Where the time and memory go -------------------------------------------

SYSCALL_RE = re.compile(r"^\d+\s+(?:\d+:\d+:\d+\.\d+\s+)?([a-z_0-9]+)\((.*)$")
SLEEPS = ("nanosleep", "clock_nanosleep", "clock_nanosleep_time64")
POLL_TIMEOUT_RE = re.compile(r"\], \d+, (\d+)\)")


def is_sleep(c):
    """The wait for the second: a sleep, or a poll of the terminal with a
    timeout (tarvik watches its keyboard while it waits)."""
    if c.name in SLEEPS:
        return True
    if c.name == "poll":
        m = POLL_TIMEOUT_RE.search(c.rest)
        return bool(m and int(m.group(1)) > 0 and "POLLIN" in c.rest)
    return False


class Call(NamedTuple):
    """One system call of an strace -f -o file."""
    name: str
    rest: str    # the rest of its line: its arguments, result and time


def traced_calls(path):
    """Each system call in an strace -f -o file."""
    calls = []
    if not os.path.exists(path):
        return calls  # strace could not run (no tracing allowed here)
    with open(path, errors="replace") as f:
        for line in f:
            m = SYSCALL_RE.match(line)
            if m and "resumed>" not in line:
                calls.append(Call(m.group(1), m.group(2)))
    return calls


def summary(counter):
    return ", ".join("%s %d" % (k, v) if v > 1 else k for k, v in counter.most_common())


def trace_idle(args, strace):
    """tarvik and the clock loop under strace -f for a while, on a
    pseudo-terminal each: the system calls of each pass of the wait (from one
    sleep to the next), the passes that scan told apart by their directory
    reads."""
    work = args.work
    seconds = SUBWINDOW + 2
    res = {}
    started = {}
    for s, argv in (("tarvik", [os.path.join(work, PROGRAM)]), ("floor", [args.floors["clock"]])):
        trace = os.path.join(work, "trace-idle-%s.txt" % s)
        out = os.path.join(work, "trace-idle-%s.out" % s)
        master, slave = os.openpty()
        with open(out, "wb") as f:
            pid = spawn([strace, "-f", "-qq", "-o", trace, "--"] + argv, program_env(work, IDLE_EVENTS),
                        os.ttyname(slave), f.fileno())
        os.close(slave)
        started[s] = Started(pid, trace, master)
    time.sleep(seconds)
    for s, subject in started.items():
        end_session(subject.pid)
        os.close(subject.master)
        calls = traced_calls(subject.output)
        # The wait begins after the "Waiting" line (tarvik) or at once.
        begin = 0
        if s == "tarvik":
            begin = next((i for i, c in enumerate(calls) if c.name == "write" and "Waiting" in c.rest), None)
            if begin is None:
                res[s] = None
                continue
        ticks, current, lines, current_lines = [], collections.Counter(), [], []
        for c in calls[begin + 1:]:
            current[c.name] += 1
            current_lines.append(c)
            if is_sleep(c):
                ticks.append(current)
                lines.append(current_lines)
                current, current_lines = collections.Counter(), []
        scan_lines = [pass_calls for t, pass_calls in zip(ticks, lines) if t.get("getdents64", 0)]
        opens = [c.rest for c in (scan_lines[-1] if scan_lines else [])
                 if c.name == "openat" and "O_DIRECTORY" in c.rest]
        # A pass that scans reads a directory; the first one may also open
        # the terminal, so the last one seen stands for them.
        scans = [t for t in ticks if t.get("getdents64", 0)]
        plain = [t for t in ticks if not t.get("getdents64", 0)]
        plain_most = collections.Counter(max(plain, key=lambda t: sum(1 for p in plain if p == t))) if plain else None
        res[s] = {
            "ticks": len(ticks),
            "plain": plain_most,
            "scans": len(scans),
            "scan": scans[-1] if scans else None,
            "directory_reads": sum(1 for o in opens if "O_PATH" not in o),
            "directory_lookups": sum(1 for o in opens if "O_PATH" in o),
            "scan_own": (scans[-1] - plain_most) if scans and plain_most else (scans[-1] if scans else None),
        }
    return res


def trace_startup(args, strace):
    """One start of each start-up subject under strace -f: the system calls
    to its end, the time inside them
    by name (strace -T: the kernel's part, tracing overhead included), the
    shared objects opened and the other files opened."""
    work = args.work
    res = {}
    master, slave = os.openpty()
    tty = os.ttyname(slave)
    for subject in startup_subjects(args):
        if subject.name not in ("true", "floor", "events10"):
            continue
        trace = os.path.join(work, "trace-start-%s.txt" % subject.name)
        subject.prepare(work)
        r, w = os.pipe()
        pid = spawn([strace, "-f", "-qq", "-T", "-o", trace, "--"] + subject.argv, subject.env, tty, w)
        os.close(w)
        read_to_marker(r, None)
        os.waitpid(pid, 0)
        os.close(r)
        calls = traced_calls(trace)
        calls = calls[1:]  # the execve of the subject itself
        opened = [c.rest.split('"')[1] for c in calls if c.name in ("openat", "open") and '"' in c.rest]
        spent = collections.Counter()
        for c in calls:
            t = re.search(r"<(\d+\.\d+)>\s*$", c.rest)
            if t:
                spent[c.name] += float(t.group(1))
        res[subject.name] = {
            "calls": len(calls), "by_name": collections.Counter(c.name for c in calls), "spent": spent,
            "libraries": [os.path.basename(p) for p in opened if ".so" in os.path.basename(p)],
            "files": collections.Counter(os.path.basename(p.rstrip("/")) if p.startswith(work) else p
                                         for p in opened if ".so" not in os.path.basename(p))}
    os.close(master)
    os.close(slave)
    return res


def loader_statistics(args):
    """The dynamic loader's own account of its start-up work (glibc's
    LD_DEBUG=statistics) for tarvik and /bin/true."""
    res = {}
    for name, argv, env in (("true", ["/bin/true"], base_env()),
                            ("events10", [os.path.join(args.work, PROGRAM)], program_env(args.work, 10, "EXIT"))):
        env = dict(env, LD_DEBUG="statistics", LD_DEBUG_OUTPUT=os.path.join(args.work, "ld-%s" % name))
        for old in os.listdir(args.work):
            if old.startswith("ld-%s." % name):
                os.unlink(os.path.join(args.work, old))
        if name != "true":
            exit_semaphore(args.work, 10)
        master, slave = os.openpty()
        r, w = os.pipe()
        pid = spawn(argv, env, os.ttyname(slave), w)
        os.close(w)
        read_to_marker(r, None)
        os.waitpid(pid, 0)
        os.close(r)
        os.close(master)
        os.close(slave)
        text = ""
        for f in os.listdir(args.work):
            if f.startswith("ld-%s." % name):
                with open(os.path.join(args.work, f)) as fh:
                    text += fh.read()
        figures = {}
        for key, pattern in (("cycles", r"total startup time in dynamic loader:\s*([\d,]+)"),
                             ("relocations", r"number of relocations:\s*([\d,]+)"),
                             ("relative", r"number of relative relocations:\s*([\d,]+)")):
            m = re.search(pattern, text)
            if m:
                figures[key] = int(m.group(1).replace(",", ""))
        res[name] = figures
    return res


class Cost(NamedTuple):
    instructions: int
    function: str


def callgrind(valgrind, argv, function, env, work, label, worker_function=None):
    """User-space instructions executed inside `function` (and what it
    calls) in one run, with the five costliest functions under it; with
    `worker_function`, those of the thread that runs it too."""
    out = os.path.join(work, "callgrind-%s.out" % label)
    cmd = [valgrind, "--tool=callgrind", "--callgrind-out-file=" + out, "--toggle-collect=" + function] + \
        (["--toggle-collect=" + worker_function] if worker_function else []) + argv
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        return None
    annotate = shutil.which("callgrind_annotate")
    if not annotate:
        return None
    text = subprocess.run([annotate, out], stdout=subprocess.PIPE, text=True).stdout
    total, top = None, []
    table = False  # within the table of functions, which a blank line ends
    for line in text.splitlines():
        if "file:function" in line:
            table = True
            continue
        if table and not line.strip():
            break
        m = re.match(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*)$", line)
        if not m:
            continue
        count = int(m.group(1).replace(",", ""))
        what = m.group(2)
        if what.startswith("PROGRAM TOTALS"):
            total = count
        elif table and len(top) < 5 and total and count * 100 >= total:
            func = what.split(" [")[0]
            func = func.split(":", 1)[1] if ":" in func else func
            func = func.replace("(anonymous namespace)::", "")
            top.append(Cost(count, re.sub(r"\(.*", "", func)))
    return {"total": total, "top": top, "output": r.stdout}


def profile(args, valgrind, sem_dirs):
    res = {}
    env = base_env()
    env.update({"TASK": str(TASK), "TARVIK_DRIVE_C": args.work})
    one = ["--benchmark_min_time=0", "--benchmark_repetitions=1"]  # one iteration
    n = PROFILE_FILES if PROFILE_FILES in sem_dirs else min(sem_dirs)
    scan = callgrind(valgrind, [args.scan_bench, "--benchmark_filter=^sem_poll/%d$" % n] + one +
                     ["%d=C:\\SEM%d\\" % (n, n)], "sem_poll*", env, args.work, "scan")
    if scan and scan["total"]:
        res["scan"] = dict(scan, files=n, calls=1)
    n = LOAD_RECORDS
    load = callgrind(valgrind, [args.events_bench, "--benchmark_filter=^load_events/%d$" % n] + one +
                     ["%d=C:\\FD%d\\" % (n, n)], "load_events*", env, args.work, "events")
    if load and load["total"]:
        res["load"] = dict(load, records=n, calls=1)
    floor = callgrind(valgrind, [args.floors["records"], os.path.join(args.work, "fd%d" % n, "EVENT1.FD"), "0"],
                      "pass", env, args.work, "records")
    if floor and floor["total"]:
        res["load_floor"] = dict(floor, records=n, calls=2)  # the warm-up pass and one timed
    return res


def diagnose(args, sem_dirs):
    res = {"missing": []}   # the tools that are not there
    strace = shutil.which("strace")
    if strace:
        note("  system calls while waiting (strace, %d s)" % (SUBWINDOW + 2))
        res["idle"] = trace_idle(args, strace)
        note("  system calls of a start (strace)")
        res["startup"] = trace_startup(args, strace)
    else:
        res["missing"].append("strace")
    res["loader"] = loader_statistics(args)
    valgrind = shutil.which("valgrind")
    if valgrind:
        note("  instructions per file and per record (callgrind)")
        res["profile"] = profile(args, valgrind, sem_dirs)
    else:
        res["missing"].append("valgrind")
    return res


# --- Report -----------------------------------------------------------------

class Template:
    """The report's text, bench/report.md.in: its parts by name, each
    filled with figures by fill()."""

    def __init__(self, path):
        self.parts = {}
        lines = None
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for line in text[:-1].split("\n") if text.endswith("\n") else text.split("\n"):
            if line.startswith("@@ "):
                lines = self.parts[line[3:].strip()] = []
            elif lines is not None:
                lines.append(line)

    def fill(self, part, **figures):
        """The part with its fields filled; a field alone on its line gives
        that many lines (none when it is empty)."""
        out = []
        for line in self.parts[part]:
            alone = re.fullmatch(r"\{(\w+)\}", line)
            if alone:
                value = figures[alone.group(1)]
                if value:
                    out += value.split("\n")
            else:
                out.append(line.format_map(figures))
        return "\n".join(out)

    def each(self, part, items, separator="\n"):
        """The part filled once for each dict of figures, joined."""
        return separator.join(self.fill(part, **figures) for figures in items)


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return {"cpu": model, "cores": os.cpu_count(), "kernel": "%s %s" % (platform.system(), platform.release())}


def load_average():
    return "%.2f %.2f %.2f" % os.getloadavg()


def fmt_time(s):
    if s >= 1:
        return "%.2f s" % s
    if s >= 1e-3:
        return "%.2f ms" % (s * 1e3)
    if s >= 1e-6:
        return "%.1f µs" % (s * 1e6)
    return "%.1f ns" % (s * 1e9)


def fmt_spread(s, target=None):
    # A third digit where two would show the target itself for a miss or a pass.
    digits = 3 if target is not None and round(s["median"], 2) == round(target, 2) and s["median"] != target else 2
    f = "%%.%df" % digits
    return (f + "× (" + f + "–" + f + ")") % (s["median"], s["min"], s["max"])


def deb_version(package):
    if not shutil.which("dpkg-query"):
        return "(version unknown)"
    r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 and r.stdout.strip() else "(version unknown)"


def linking(program):
    """The shared libraries a program asks for (its NEEDED entries)."""
    readelf = shutil.which("readelf")
    if not readelf:
        return "?"
    text = subprocess.run([readelf, "-d", program], capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", text)
    return ", ".join(needed) if needed else "static"


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            m = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", f.read(), re.M)
            return m.group(1) if m and m.group(1) else "no build type"
    except OSError:
        return "?"


def compiler_version(cc):
    r = subprocess.run([cc, "--version"], capture_output=True, text=True)
    return r.stdout.splitlines()[0] if r.returncode == 0 and r.stdout else cc


def times(n):
    return {0: "0 times", 1: "once", 2: "twice"}.get(n, "%d times" % n)


def runs_of(n):
    return "1 run" if n == 1 else "%d runs" % n


def spent_text(spent, most=4):
    """The largest shares of the time inside system calls (strace -T times
    carry the tracing overhead, so only the shares are shown)."""
    total = sum(spent.values())
    if not total:
        return ""
    return ", ".join("%s %.0f%%" % (n, t * 100 / total) for n, t in spent.most_common(most))


def verdict(ok):
    return "skipped" if ok is None else "pass" if ok else "miss"


class Target(NamedTuple):
    name: str
    measured: str
    ok: Optional[bool]   # None: not measured
    area: str            # the part of the report it belongs to


def write_report(args, m, load_start, load_end, sem_dirs, skipped, idle, memory, startup, scans, context, load,
                 diag, crowd, template=REPORT_TEMPLATE):
    """Writes the report of these figures to args.out (and shows it);
    whether every target is met."""
    t = Template(template)
    k = idle["subwindows"]
    tw, fw = idle["tarvik"], idle["floor"]
    window = k * SUBWINDOW
    wake_rate = sum(tw["wakeups"]) / window
    cpu_ratio = window_ratio(tw["cpu"], fw["cpu"])
    quiet = idle["quiet"]
    quiet_ratio = window_ratio(quiet["tarvik"]["cpu"], quiet["floor"]["cpu"])
    mem_ratio = spread([a / b for a, b in zip(memory["hwm"]["tarvik"], memory["hwm"]["floor"])])
    targets = targets_of(t, args, skipped, idle, cpu_ratio, wake_rate, scans, startup, load, mem_ratio, quiet_ratio,
                         crowd)
    it = diag.get("idle") or {}
    prof = diag.get("profile") or {}
    st = diag.get("startup") or {}
    ld = diag.get("loader") or {}
    figures = {"diag": diag, "tw": tw, "fw": fw, "scans": scans, "startup": startup, "load": load, "memory": memory,
               "wake_rate": wake_rate}
    missed = [target for target in targets if target.ok is False]
    in_the_way = [t.fill("missed", area=t.fill("area_" + area),
                         text=stands_in_the_way(t, area, figures) + " " + t.fill("rule_" + area))
                  for area in dict.fromkeys(target.area for target in missed)]
    in_the_way += [t.fill("note", text=t.fill("no_" + tool)) for tool in diag["missing"]]
    page = dict(
        date=datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"),
        cpu=m["cpu"], cores=m["cores"], kernel=m["kernel"], load_start=load_start, load_end=load_end,
        build=os.path.relpath(args.build, args.top), build_type=build_type(args.build),
        linking=linking(args.program), benchmark_version=deb_version("libbenchmark-dev"),
        benchmark_build=context.get("library_build_type", "?"),
        cc=os.path.basename(args.cc), compiler=compiler_version(args.cc),
        work=os.path.relpath(args.work, args.top), configured=", ".join(CONFIGURED),
        sem_sizes=", ".join(n_(n) for n in sorted(sem_dirs) if n in args.scan_sizes),
        event_sizes=", ".join(map(n_, EVENT_SIZES)),
        not_measured=t.each("not_measured", ({"files": n_(n), "why": skipped[n]} for n in sorted(skipped))),
        targets=t.each("target", ({"name": target.name, "measured": target.measured,
                                   "result": t.fill(verdict(target.ok))} for target in targets)),
        # Idle.
        idle_files=n_(IDLE_SEM), idle_records=n_(IDLE_EVENTS),
        shell_loop=SHELL_LOOP % " ".join('"$d"/%s' % p for p in [EXIT_PATTERN] + CONFIGURED),
        window=idle["window"], subwindows=k, subwindow=SUBWINDOW, window_whole=window,
        cpu_tarvik=fmt_time(statistics.median(tw["cpu"])), cpu_floor=fmt_time(statistics.median(fw["cpu"])),
        cpu_ratio=fmt_spread(cpu_ratio), quiet_ratio=fmt_spread(quiet_ratio),
        quiet_tarvik=fmt_time(sum(quiet["tarvik"]["cpu"])), quiet_floor=fmt_time(sum(quiet["floor"]["cpu"])),
        quiet_window=quiet["subwindows"] * SUBWINDOW,
        quiet_wake=sum(quiet["tarvik"]["wakeups"]) / (quiet["subwindows"] * SUBWINDOW),
        quiet_floor_wake=sum(quiet["floor"]["wakeups"]) / (quiet["subwindows"] * SUBWINDOW),
        crowd_text=t.fill("crowd", files=n_(CROWD_FILES), sem=n_(IDLE_SEM), folded=fmt_time(crowd["folded"]),
                          exact=fmt_time(crowd["exact"]), ratio=fmt_spread(crowd["ratio"])) if crowd else "",
        cpu_shell=fmt_time(idle["shell_cpu"] / window * SUBWINDOW),
        cpu_vs_shell=sum(tw["cpu"]) / max(1e-9, idle["shell_cpu"]),
        window_tarvik=fmt_time(sum(tw["cpu"])), window_floor=fmt_time(sum(fw["cpu"])),
        window_ratio=sum(tw["cpu"]) / max(1e-9, sum(fw["cpu"])), window_shell=fmt_time(idle["shell_cpu"]),
        wake_rate=wake_rate, wake_low=min(tw["wakeups"]), wake_high=max(tw["wakeups"]),
        floor_wake_rate=sum(fw["wakeups"]) / window, floor_wake_low=min(fw["wakeups"]),
        floor_wake_high=max(fw["wakeups"]),
        preempted_tarvik=sum(tw["preempted"]), preempted_floor=sum(fw["preempted"]),
        hour_tarvik=fmt_time(sum(tw["cpu"]) / window * 3600), hour_floor=fmt_time(sum(fw["cpu"]) / window * 3600),
        hour_shell=fmt_time(idle["shell_cpu"] / window * 3600),
        clock_lines=idle["clock_lines"], clock_skips=idle["clock_skips"], shell_lines=idle["shell_lines"],
        where_it_goes="", idle_calls="",
        # Scans.
        exit_pattern=EXIT_PATTERN, min_time=args.min_time,
        find_runs=", ".join(t.fill("find_run", runs=runs_of(find_runs(args, n)), files=n_(n)) for n in scans),
        scan_rows=t.each("scan_row", (dict(
            files=n_(n), tarvik=fmt_time(s["program"]), raw=fmt_time(s["floor"]), ratio=fmt_spread(s["ratio"]),
            cadence_tarvik=fmt_time(s["cadence_program"]), cadence_raw=fmt_time(s["cadence_floor"]),
            cadence_ratio=fmt_spread(s["cadence_ratio"]),
            per_file_tarvik=fmt_time(s["program"] / n), per_file_raw=fmt_time(s["floor"] / n),
            kernel_passes=s["program"] * s["program_sys"] / (s["floor"] * s["floor_sys"]),
            user_per_file=fmt_time(s["program"] * (1 - s["program_sys"]) / n),
            find1=fmt_time(s["find1"]), vs_find1=s["program"] / s["find1"],
            find6=fmt_time(s["find6"]), vs_find6=s["program"] / s["find6"]) for n, s in scans.items())),
        raw_pass="", scan_calls="", scan_profile="",
        # Start-up.
        reps=args.reps, startup_rounds=args.startup_rounds, cadence_scans=CADENCE_SCANS,
        startup_rows=t.each("startup_row", (dict(
            label=subject_label(t, subject), runs=startup[subject.name]["runs"],
            median=fmt_time(startup[subject.name]["median"]), vs_true=fmt_spread(startup[subject.name]["vs_true"]),
            vs_floor=fmt_spread(startup[subject.name]["vs_floor"]), cpu=fmt_time(startup[subject.name]["cpu"]),
            faults=startup[subject.name]["faults"],
            peak=t.fill("kib", kib=n_(startup[subject.name]["hwm_kib"])) if startup[subject.name]["hwm_kib"] else "")
            for subject in startup_subjects(args))),
        startup_calls="",
        # Next-event search.
        load_records=n_(load["records"]), load_program=fmt_time(load["program"]), load_floor=fmt_time(load["floor"]),
        load_ratio=fmt_spread(load["ratio"]), load_per_program=fmt_time(load["program"] / load["records"]),
        load_per_floor=fmt_time(load["floor"] / load["records"]),
        load_sys_program=load["program_sys"] * 100, load_sys_floor=load["floor_sys"] * 100,
        load_profile="",
        # Memory.
        hwm_tarvik=n_(round(statistics.median(memory["hwm"]["tarvik"]))),
        hwm_floor=n_(round(statistics.median(memory["hwm"]["floor"]))), hwm_ratio=fmt_spread(mem_ratio),
        hwm_end_tarvik=n_(idle["hwm_end"]["tarvik"]), hwm_end_floor=n_(idle["hwm_end"]["floor"]),
        hwm_end_ratio=idle["hwm_end"]["tarvik"] / idle["hwm_end"]["floor"],
        mapping_rows=mapping_rows(t, memory["maps"]),
        mapping_total_tarvik=n_(sum(memory["maps"]["tarvik"].values())),
        mapping_total_floor=n_(sum(memory["maps"]["floor"].values())),
        in_the_way="\n".join(in_the_way) or t.fill("all_met"),
    )
    split = idle_split(t, tw, fw, scans)
    if split:
        page["where_it_goes"] = t.fill("where_it_goes", split=split)
    if it.get("tarvik") and it.get("floor"):
        page["idle_calls"] = t.fill(
            "idle_calls", seconds=SUBWINDOW + 2, plain_tarvik=calls_text(t, it["tarvik"]["plain"]),
            plain_floor=calls_text(t, it["floor"]["plain"]), scans=it["tarvik"]["scans"],
            scan_own=calls_text(t, it["tarvik"]["scan_own"]))
    largest = max(scans) if scans else None
    if largest:
        page["raw_pass"] = t.fill("raw_pass", files=n_(largest), calls=scans[largest]["floor_calls"],
                                  bytes=n_(scans[largest]["floor_bytes"]))
    if it.get("tarvik") and it["tarvik"]["scan_own"]:
        sc = it["tarvik"]["scan_own"]
        page["scan_calls"] = t.fill("scan_calls", files=n_(IDLE_SEM), calls=sum(sc.values()), summary=summary(sc),
                                    reads=times(it["tarvik"]["directory_reads"]),
                                    lookups=times(it["tarvik"]["directory_lookups"]))
    if prof.get("scan"):
        p = prof["scan"]
        page["scan_profile"] = t.fill("scan_profile", files=n_(p["files"]), total=n_(p["total"]),
                                      per_file=p["total"] / p["files"], functions=function_shares(t, p))
    if st:
        rows = []
        for name, subject in (("floor", "subject_floor"), ("true", "subject_true"), ("events10", "subject_events")):
            s = st.get(name)
            if not s:
                continue
            loader = ld.get(name, {})
            rows.append(dict(
                label=t.fill(subject, records=n_(10)), calls=s["calls"], by_name=summary(s["by_name"]),
                spent=spent_text(s["spent"]), libraries=", ".join(s["libraries"]) or t.fill("none"),
                files=summary(s["files"]) or t.fill("none"),
                loader=t.fill("loader", cycles=n_(loader["cycles"]), relocations=n_(loader.get("relocations", 0)),
                              relative=n_(loader.get("relative", 0))) if "cycles" in loader else ""))
        page["startup_calls"] = t.fill("startup_calls", rows=t.each("startup_calls_row", rows))
    if prof.get("load") and prof.get("load_floor"):
        p, f = prof["load"], prof["load_floor"]
        page["load_profile"] = t.fill("load_profile", per_program=p["total"] / p["calls"] / p["records"],
                                      per_floor=f["total"] / f["calls"] / f["records"],
                                      functions=function_shares(t, p))
    text = t.fill("page", **page) + "\n"
    with open(args.out, "w") as f:
        f.write(text)
    print(text)
    return all(target.ok is not False for target in targets)


def targets_of(t, args, skipped, idle, cpu_ratio, wake_rate, scans, startup, load, mem_ratio, quiet_ratio, crowd):
    """Each target with what was measured against it and whether it is met."""
    tw = idle["tarvik"]
    targets = [
        Target(t.fill("target_wakeups", limit=MAX_WAKEUPS_PER_S),
               t.fill("wake_rate", rate=wake_rate, low=min(tw["wakeups"]), high=max(tw["wakeups"]),
                      subwindow=SUBWINDOW), wake_rate <= MAX_WAKEUPS_PER_S, "idle"),
        Target(t.fill("target_idle_cpu", limit=MAX_IDLE_CPU_RATIO), fmt_spread(cpu_ratio, MAX_IDLE_CPU_RATIO),
               cpu_ratio["median"] <= MAX_IDLE_CPU_RATIO, "idle"),
        Target(t.fill("target_quiet_cpu", limit=MAX_IDLE_CPU_RATIO), fmt_spread(quiet_ratio, MAX_IDLE_CPU_RATIO),
               quiet_ratio["median"] <= MAX_IDLE_CPU_RATIO, "idle")]
    for n, s in scans.items():
        targets.append(Target(t.fill("target_scan", files=n_(n), limit=MAX_SCAN_RATIO),
                              fmt_spread(s["ratio"], MAX_SCAN_RATIO), s["ratio"]["median"] <= MAX_SCAN_RATIO, "scan"))
        limit = MAX_CADENCE_RATIO if n >= 10_000 else MAX_CADENCE_SMALL
        targets.append(Target(t.fill("target_cadence", files=n_(n), limit=limit),
                              fmt_spread(s["cadence_ratio"], limit), s["cadence_ratio"]["median"] <= limit, "scan"))
    if crowd:
        targets.append(Target(t.fill("target_crowd", files=n_(CROWD_FILES), limit=MAX_CROWD_RATIO),
                              fmt_spread(crowd["ratio"], MAX_CROWD_RATIO), crowd["ratio"]["median"] <= MAX_CROWD_RATIO,
                              "scan"))
    for n in skipped:
        if n in args.scan_sizes:
            targets.append(Target(t.fill("target_scan", files=n_(n), limit=MAX_SCAN_RATIO),
                                  t.fill("not_measured_because", why=skipped[n]), None, "scan"))
    start_ratio = startup["events10"]["vs_true"]
    targets.append(Target(t.fill("target_startup", limit=MAX_STARTUP_RATIO),
                          fmt_spread(start_ratio, MAX_STARTUP_RATIO), start_ratio["median"] <= MAX_STARTUP_RATIO,
                          "startup"))
    targets.append(Target(t.fill("target_load", records=n_(load["records"]), limit=MAX_LOAD_RATIO),
                          fmt_spread(load["ratio"], MAX_LOAD_RATIO), load["ratio"]["median"] <= MAX_LOAD_RATIO,
                          "load"))
    targets.append(Target(t.fill("target_memory", limit=MAX_MEMORY_RATIO), fmt_spread(mem_ratio, MAX_MEMORY_RATIO),
                          mem_ratio["median"] <= MAX_MEMORY_RATIO, "memory"))
    return targets


def subject_label(t, subject):
    if subject.records is not None:
        return t.fill("subject_events", records=n_(subject.records))
    return t.fill("subject_" + subject.name)


def calls_text(t, calls):
    """The system calls of one pass of the wait."""
    return t.fill("calls", summary=summary(calls), total=sum(calls.values())) if calls else t.fill("no_calls")


def function_shares(t, profile, part="function_share", most=None, separator="; "):
    """The costliest functions of a callgrind profile, with their shares."""
    return separator.join(t.fill(part, function=cost.function, share=cost.instructions * 100 / profile["total"])
                          for cost in profile["top"][:most])


def mapping_rows(t, maps):
    names = list(dict.fromkeys(list(maps["tarvik"]) + list(maps["floor"])))
    rows = []
    for name in sorted(names, key=lambda x: -max(maps["tarvik"].get(x, 0), maps["floor"].get(x, 0))):
        a, b = maps["tarvik"].get(name, 0), maps["floor"].get(name, 0)
        if a or b:
            label = {PROGRAM: t.fill("tarvik_file"), "floor_clock": t.fill("floor_file")}.get(name, name)
            rows.append(t.fill("mapping_row", mapping=label, tarvik=n_(a), floor=n_(b)))
    return "\n".join(rows)


def idle_split(t, tw, fw, scans):
    """tarvik's idle CPU parted into its scan (from the scan measure) and the
    rest, against the floor's."""
    if IDLE_SEM not in scans:
        return ""
    scan = scans[IDLE_SEM]["program"]
    per_10 = statistics.median(tw["cpu"])
    return t.fill("idle_split", per_subwindow=fmt_time(per_10), subwindow=SUBWINDOW, files=n_(IDLE_SEM),
                  scan=fmt_time(scan), second=fmt_time(max(0.0, per_10 - scan) / SUBWINDOW),
                  floor_second=fmt_time(statistics.median(fw["cpu"]) / SUBWINDOW))


def stands_in_the_way(t, area, r):
    """What the measurement shows about a missed target, from the figures."""
    diag = r["diag"]
    it = diag.get("idle") or {}
    prof = diag.get("profile") or {}
    if area == "idle":
        tw, fw = r["tw"], r["fw"]
        parts = [t.fill("way_idle_cpu", cpu=fmt_time(statistics.median(tw["cpu"])), subwindow=SUBWINDOW,
                        floor_cpu=fmt_time(statistics.median(fw["cpu"])))]
        if it.get("tarvik") and it.get("floor"):
            tarvik, floor = it["tarvik"], it["floor"]
            plain, floor_plain = tarvik["plain"] or collections.Counter(), floor["plain"] or collections.Counter()
            parts.append(t.fill("way_idle_calls", calls=sum(plain.values()), summary=summary(plain),
                                floor_calls=sum(floor_plain.values()), floor_summary=summary(floor_plain)))
            if tarvik["scan_own"]:
                parts.append(t.fill("way_idle_scan", calls=sum(tarvik["scan_own"].values()),
                                    summary=summary(tarvik["scan_own"])))
        split = idle_split(t, tw, fw, r["scans"])
        if split:
            parts.append(split)
        if r["wake_rate"] > MAX_WAKEUPS_PER_S:
            parts.append(t.fill("way_idle_wakes", rate=r["wake_rate"]))
        return "; ".join(parts) + "."
    if area == "scan":
        parts = [t.fill("way_scan_size", files=n_(n), tarvik=fmt_time(s["program"]), raw=fmt_time(s["floor"]),
                        kernel_passes=s["program"] * s["program_sys"] / (s["floor"] * s["floor_sys"]),
                        user_per_file=fmt_time(s["program"] * (1 - s["program_sys"]) / n))
                 for n, s in r["scans"].items() if s["ratio"]["median"] > MAX_SCAN_RATIO]
        parts += [t.fill("way_cadence", files=n_(n), tarvik=fmt_time(s["cadence_program"]),
                         raw=fmt_time(s["cadence_floor"]))
                  for n, s in r["scans"].items()
                  if s["cadence_ratio"]["median"] > (MAX_CADENCE_RATIO if n >= 10_000 else MAX_CADENCE_SMALL)]
        text = "; ".join(parts) + "."
        if it.get("tarvik") and it["tarvik"]["scan_own"]:
            sc = it["tarvik"]["scan_own"]
            text += " " + t.fill("way_scan_calls", calls=sum(sc.values()), summary=summary(sc),
                                 reads=times(it["tarvik"]["directory_reads"]))
        if prof.get("scan"):
            p = prof["scan"]
            text += " " + t.fill("way_scan_profile", per_file=p["total"] / p["files"], files=n_(p["files"]),
                                 functions=function_shares(t, p, "function", 3, ", "))
        return text
    if area == "startup":
        s = r["startup"]
        text = t.fill("way_startup", tarvik=fmt_time(s["events10"]["median"]), true=fmt_time(s["true"]["median"]),
                      floor=fmt_time(s["floor"]["median"]), cpu_tarvik=fmt_time(s["events10"]["cpu"]),
                      cpu_true=fmt_time(s["true"]["cpu"]), cpu_floor=fmt_time(s["floor"]["cpu"]),
                      faults_tarvik=s["events10"]["faults"], faults_true=s["true"]["faults"],
                      faults_floor=s["floor"]["faults"])
        st = diag.get("startup") or {}
        if st.get("events10") and st.get("true"):
            a, b = st["events10"], st["true"]
            text += "; " + t.fill("way_startup_calls", calls=a["calls"], by_name=summary(a["by_name"]),
                                  calls_true=b["calls"], spent=spent_text(a["spent"]),
                                  spent_true=spent_text(b["spent"]),
                                  libraries=", ".join(a["libraries"]) or t.fill("none"),
                                  libraries_true=", ".join(b["libraries"]) or t.fill("none"),
                                  files=summary(a["files"]) or t.fill("none"))
        ld = diag.get("loader") or {}
        if "cycles" in ld.get("events10", {}) and "cycles" in ld.get("true", {}):
            text += "; " + t.fill("way_startup_loader", cycles=n_(ld["events10"]["cycles"]),
                                  relocations=n_(ld["events10"].get("relocations", 0)),
                                  cycles_true=n_(ld["true"]["cycles"]),
                                  relocations_true=n_(ld["true"].get("relocations", 0)))
        return text + "."
    if area == "load":
        load = r["load"]
        text = t.fill("way_load", per_program=fmt_time(load["program"] / load["records"]),
                      per_floor=fmt_time(load["floor"] / load["records"]), sys_program=load["program_sys"] * 100,
                      sys_floor=load["floor_sys"] * 100)
        if prof.get("load") and prof.get("load_floor"):
            p, f = prof["load"], prof["load_floor"]
            text += "; " + t.fill("way_load_profile", per_program=p["total"] / p["calls"] / p["records"],
                                  per_floor=f["total"] / f["calls"] / f["records"],
                                  functions=function_shares(t, p, "function_share_in_parentheses", 3, ", "))
        return text + "."
    if area == "memory":
        maps = r["memory"]["maps"]
        a, b = maps["tarvik"], maps["floor"]
        diffs = sorted(((a.get(k, 0) - b.get(k, 0), k) for k in set(a) | set(b)), reverse=True)
        return t.fill("way_memory", tarvik=n_(round(statistics.median(r["memory"]["hwm"]["tarvik"]))),
                      floor=n_(round(statistics.median(r["memory"]["hwm"]["floor"]))),
                      beyond=", ".join(t.fill("beyond", mapping=t.fill("program_file") if k == PROGRAM else k,
                                              kib=n_(d)) for d, k in diffs if d > 0))
    return ""


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--top", required=True, help="the source tree")
    p.add_argument("--build", required=True, help="the build directory")
    p.add_argument("--program", required=True)
    p.add_argument("--fixture", required=True)
    p.add_argument("--scan-bench", required=True)
    p.add_argument("--events-bench", required=True)
    p.add_argument("--floors", required=True, help="the directory of the built floor programs")
    p.add_argument("--cc", default="cc", help="the C compiler that built the floors (for the report)")
    p.add_argument("--work", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--idle-seconds", type=float, default=60)
    p.add_argument("--reps", type=int, default=5)
    p.add_argument("--startup-rounds", type=int, default=40)
    p.add_argument("--min-time", type=float, default=0.5)
    p.add_argument("--scan-sizes", default=",".join(map(str, SEM_SIZES)))
    args = p.parse_args()
    args.work = os.path.abspath(args.work)
    args.top = os.path.abspath(args.top)
    args.build = os.path.abspath(args.build)
    try:
        args.scan_sizes = sorted(set(int(x.replace("_", "")) for x in args.scan_sizes.split(",") if x))
    except ValueError:
        sys.exit("measure.py: --scan-sizes takes numbers separated by commas")
    if args.idle_seconds < SUBWINDOW or args.reps < 2 or args.startup_rounds < 2 or args.min_time <= 0 \
            or not args.scan_sizes or min(args.scan_sizes) < 1:
        sys.exit("measure.py: --idle-seconds needs at least %d, --reps and --startup-rounds at least 2, "
                 "--min-time more than 0, --scan-sizes one size at least" % SUBWINDOW)
    args.floors = {name: os.path.join(args.floors, "floor_" + name) for name in ("clock", "sleep", "start",
                                                                                 "dirpass", "records")}
    for name, path in args.floors.items():
        if not os.access(path, os.X_OK):
            sys.exit("measure.py: the floor program %s is missing (bench/run.sh builds it)" % path)
    need_tool("bash", "bash")
    need_tool("find", "findutils")

    m = machine()
    load_start = load_average()
    note("fixtures in %s" % args.work)
    fixtures = prepare(args)
    sem_dirs = fixtures.sem_dirs
    os.chdir(args.work)  # the program's working directory in every measure
    note("idle: %d s, tarvik, the minimal clock loop and the shell loop side by side" % (
        max(1, int(args.idle_seconds // SUBWINDOW)) * SUBWINDOW))
    idle = measure_idle(args)
    note("idle without the clock line: %d s, tarvik and the sleep loop side by side" % (
        max(1, int(args.idle_seconds // SUBWINDOW)) * SUBWINDOW))
    idle["quiet"] = measure_idle_quiet(args)
    note("peak memory: %d pairs" % args.reps)
    memory = measure_memory(args)
    note("start-up: %d repetitions of %d rounds" % (args.reps, args.startup_rounds))
    startup = measure_startup(args)
    note("scans: sem_poll against one raw directory pass, %d repetitions each; then find" % args.reps)
    scans = measure_scans(args, sem_dirs)
    note("a directory in the parent of %s files, by its DOS name and as it is on disk" % n_(CROWD_FILES))
    crowd = measure_crowd(args, sem_dirs)
    note("next-event search: load_events against the block-read loop, %d repetitions" % args.reps)
    load = measure_load(args)
    note("where the time goes")
    diag = diagnose(args, sem_dirs)
    all_met = write_report(args, m, load_start, load_average(), sem_dirs, fixtures.skipped, idle, memory, startup,
                           scans.by_size, scans.context, load, diag, crowd)
    note("all targets met" if all_met else "some targets missed")


if __name__ == "__main__":
    main()
