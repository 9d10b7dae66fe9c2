#!/usr/bin/env python3
"""Measures what tarvik costs against the floors of its work and writes the report.

bench/run.sh builds the programs and the floor programs and calls this;
docs/BENCHMARKS.md (which this rewrites) says what is measured and how.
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

TASK = 1
WAITING = b"Waiting for semaphore or event"
CLOCK_RE = rb"\r(\d\d):(\d\d):(\d\d)  "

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
MAX_IDLE_CPU_RATIO = 1.5   # program / minimal clock loop
MAX_SCAN_RATIO = 1.3       # program's scan / one raw directory pass, every size
MAX_STARTUP_RATIO = 1.3    # to "Waiting" with 10 records / /bin/true
MAX_LOAD_RATIO = 2.0       # load_events / block-read loop, 1,000,000 records
MAX_MEMORY_RATIO = 1.5     # VmHWM while waiting / minimal clock loop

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

def packed_date(d):
    return ((d.year - 1980) << 9) | (d.month << 5) | d.day


def event_records(count, today):
    """`count` records as FD writes them: one offset record in ten, the rest
    exit events on every day or on chosen weekdays, with and without the
    offset, all marked as fired today, so that none falls due during a run."""
    fired = packed_date(today)
    pattern = []
    for i in range(10):
        r = bytearray(22)
        if i == 0:
            r[0] = ord("@")
            r[3], r[4] = 0, 30
        else:
            r[0] = ord("X")
            r[1] = 0x80 if i % 2 else (0x1F if i % 4 == 2 else 0x60 | (1 << (i % 5)))
            r[2] = ord("+") if i % 3 == 0 else ord(" ")
            r[3], r[4] = (i * 5) % 24, (i * 7) % 60
            r[7] = 20 + i
            r[14], r[15] = fired & 0xFF, fired >> 8
        pattern.append(bytes(r))
    whole, rest = divmod(count, 10)
    return b"".join(pattern) * whole + b"".join(pattern[:rest])


def fixture(tool, *args):
    r = subprocess.run([tool] + [str(a) for a in args], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("tarvik-fixture %s failed: %s%s" % (" ".join(map(str, args)), r.stdout, r.stderr))


def sem_name(i):
    """Nine in ten 8.3 names, one in ten long host names; none watched."""
    if i % 10 == 9:
        return "mail-queue-%07d.partial" % i
    return "N%07d.%s" % (i, ("TMP", "DAT", "LOG", "BAK")[i % 4])


def fill_semaphore_dir(work, count):
    """The directory of `count` files, made once and kept: a stamp beside it
    holds its modification time when it was complete, so a later run trusts
    it without reading it. A half-made one (an interrupted run) is completed.
    None (and the reason) when the disk has no room for it."""
    path = os.path.join(work, "SEM%d" % count)
    stamp = path + ".complete"
    if os.path.isdir(path) and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read().strip() == str(os.stat(path).st_mtime_ns):
                return path, None
    os.makedirs(path, exist_ok=True)
    have = set(os.listdir(path))
    want = set(sem_name(i) for i in range(count))
    missing = want - have
    if missing:
        st = os.statvfs(path)
        free = st.f_bavail * st.f_frsize
        need = len(missing) * BYTES_PER_FILE + SPACE_MARGIN
        if free < need:
            return None, "%s files need about %d MiB free on the work directory's disk, %d MiB are" % (
                n_(count), need >> 20, free >> 20)
        if st.f_files > 0 and st.f_favail < len(missing) + 10_000:
            return None, "%s files need %s free inodes, the disk has %s" % (n_(count), n_(len(missing)),
                                                                          n_(st.f_favail))
        if len(missing) > 100_000:
            note("  making %s files in %s (once; kept for later runs)" % (n_(len(missing)), path))
    for name in have - want:
        full = os.path.join(path, name)
        if os.path.isdir(full):
            shutil.rmtree(full)
        else:
            os.unlink(full)
    for name in missing:
        os.close(os.open(os.path.join(path, name), os.O_CREAT | os.O_WRONLY, 0o644))
    with open(stamp, "w") as f:
        f.write(str(os.stat(path).st_mtime_ns))
    return path, None


def prepare(args):
    work = args.work
    os.makedirs(work, exist_ok=True)
    shutil.copy2(args.program, os.path.join(work, "TARVIK"))
    with open(os.path.join(work, "TARVIK.CFG"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in SETTINGS))
    sem_dirs, skipped = {}, {}
    for n in sorted(set(args.scan_sizes + [IDLE_SEM])):
        path, why = fill_semaphore_dir(work, n)
        if path:
            sem_dirs[n] = path
        else:
            skipped[n] = why
            note("  skipped %s files: %s" % (n_(n), why))
    today = datetime.date.today()
    for n in EVENT_SIZES:
        fd_dir = os.path.join(work, "FD%d" % n)
        os.makedirs(fd_dir, exist_ok=True)
        fixture(args.fixture, "setup", os.path.join(fd_dir, "SETUP.FD"),
                "--system-dir", "C:\\FD%d\\" % n, "--semaphore-dir", "C:\\SEM%d\\" % IDLE_SEM)
        # Raw records, written as they are (marked as fired today).
        with open(os.path.join(fd_dir, "EVENT1.FD"), "wb") as f:
            f.write(event_records(n, today))
    return sem_dirs, skipped


def base_env():
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C",
            "TZ": os.environ.get("TZ", ":/etc/localtime")}


def program_env(work, events):
    env = base_env()
    env.update({"HOME": work, "FD": "C:\\FD%d" % events, "TASK": str(TASK), "VIDEO": "DOS",
                "TARVIK_DRIVE_C": work})
    return env


# --- Processes --------------------------------------------------------------

def proc_figures(pid):
    """CPU seconds (the scheduler's exact count), context switches and peak
    resident memory of a live process."""
    with open("/proc/%d/schedstat" % pid) as f:
        cpu = int(f.read().split()[0]) / 1e9
    status = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            status[key] = value.strip()
    return {
        "cpu": cpu,
        "wakeups": int(status["voluntary_ctxt_switches"]),  # each a sleep ended
        "preempted": int(status["nonvoluntary_ctxt_switches"]),  # other work took the core
        "hwm_kib": int(status["VmHWM"].split()[0]),
    }


def children_cpu(pid):
    """CPU of the waited-for children of a live process (clock-tick resolution)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[13]) + int(fields[14])) / os.sysconf("SC_CLK_TCK")  # cutime, cstime


def rss_by_mapping(pid):
    """Resident KiB of a live process by what is mapped: each file by name,
    [heap], [stack], anonymous memory, the vDSO."""
    sizes = collections.OrderedDict()
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            parts = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                name = parts[5] if len(parts) > 5 else "(anonymous)"
                if name.startswith("/"):
                    name = os.path.basename(name)
            elif parts and parts[0] == "Rss:":
                sizes[name] = sizes.get(name, 0) + int(parts[1])
    return sizes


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


def clocks_after_waiting(data):
    at = data.find(WAITING)
    return -1 if at < 0 else len(re.findall(CLOCK_RE, data[at:]))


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
    ptys = {s: os.openpty() for s in paths}
    files = {s: open(p, "wb") for s, p in paths.items()}
    time.sleep((0.02 - time.time() % 1.0) % 1.0)  # just after a whole second
    pids = {
        "tarvik": spawn([os.path.join(work, "TARVIK")], program_env(work, IDLE_EVENTS),
                        os.ttyname(ptys["tarvik"][1]), files["tarvik"].fileno()),
        "floor": spawn([args.floors["clock"]], program_env(work, IDLE_EVENTS), os.ttyname(ptys["floor"][1]),
                       files["floor"].fileno()),
        "shell": spawn([shutil.which("bash"), "-c", shell_loop_script(os.path.join(work, "SEM%d" % IDLE_SEM))],
                       base_env(), os.ttyname(ptys["shell"][1]), files["shell"].fileno()),
    }
    for s in paths:
        os.close(ptys[s][1])
        files[s].close()
    read_until(paths["tarvik"], lambda d: WAITING in d, list(pids.values()), 30)
    at_half_second()
    start = time.monotonic()
    cuts = [{s: proc_figures(pids[s]) for s in ("tarvik", "floor")}]
    shell_start = proc_figures(pids["shell"])["cpu"] + children_cpu(pids["shell"])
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
        os.close(ptys[s][0])

    def deltas(subject, key):
        return [b[subject][key] - a[subject][key] for a, b in zip(cuts, cuts[1:])]

    with open(paths["tarvik"], "rb") as f:
        seconds = [int(h) * 3600 + int(m) * 60 + int(x) for h, m, x in re.findall(CLOCK_RE, f.read())]
    with open(paths["shell"], "rb") as f:
        shell_lines = f.read().count(b"\n")
    res = {"window": window, "subwindows": k, "clock_lines": len(seconds),
           "clock_skips": sum(1 for a, b in zip(seconds, seconds[1:]) if b - a > 1), "shell_lines": shell_lines,
           "shell_cpu": shell_usage.ru_utime + shell_usage.ru_stime - shell_start,
           "hwm_end": {s: cuts[-1][s]["hwm_kib"] for s in ("tarvik", "floor")}}
    for s in ("tarvik", "floor"):
        res[s] = {"cpu": deltas(s, "cpu"), "wakeups": deltas(s, "wakeups"), "preempted": deltas(s, "preempted")}
    return res


# --- Peak memory while waiting ----------------------------------------------

def measure_memory(args):
    """VmHWM of tarvik and of the minimal clock loop once both wait: tarvik
    after two clock lines past its "Waiting" line (its first pass has scanned),
    the clock loop after two clock lines. args.reps pairs side by side; the
    resident memory of the first pair by mapping."""
    work = args.work
    trials = []
    for i in range(args.reps):
        t = {}
        for s, argv in (("tarvik", [os.path.join(work, "TARVIK")]), ("floor", [args.floors["clock"]])):
            path = os.path.join(work, "memory-%s-%d.out" % (s, i))
            master, slave = os.openpty()
            with open(path, "wb") as out:
                pid = spawn(argv, program_env(work, IDLE_EVENTS), os.ttyname(slave), out.fileno())
            os.close(slave)
            t[s] = (pid, path, master)
        trials.append(t)
    hwm = {"tarvik": [], "floor": []}
    maps = {}
    for i, t in enumerate(trials):
        pid, path, _ = t["tarvik"]
        read_until(path, lambda d: clocks_after_waiting(d) >= 2, [pid], 30)
        pid, path, _ = t["floor"]
        read_until(path, lambda d: len(re.findall(CLOCK_RE, d)) >= 2, [pid], 30)
        for s in ("tarvik", "floor"):
            hwm[s].append(proc_figures(t[s][0])["hwm_kib"])
            if i == 0:
                maps[s] = rss_by_mapping(t[s][0])
    for t in trials:
        for s in ("tarvik", "floor"):
            end_session(t[s][0], signal.SIGKILL)
            os.close(t[s][2])
    return {"hwm": hwm, "maps": maps}


# --- Start-up ---------------------------------------------------------------

def time_to_marker(argv, env, marker, tty):
    """Seconds from the spawn to `marker` on standard output (to the end of
    the output when `marker` is None), the peak memory at that moment, and
    the minor page faults up to the end (a process that showed the marker is
    killed at once)."""
    r, w = os.pipe()
    t0 = time.perf_counter()
    pid = spawn(argv, env, tty, w)
    os.close(w)
    seen = b""
    while marker is None or marker not in seen:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        seen += chunk
    elapsed = time.perf_counter() - t0
    hwm = None
    if marker is not None and marker in seen:
        try:
            hwm = proc_figures(pid)["hwm_kib"]
        except (OSError, KeyError):
            pass  # ended already (a zombie shows no memory)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    os.close(r)
    _, status, usage = os.wait4(pid, 0)
    if marker is not None and marker not in seen:
        sys.exit("no %r from %s (status %d); it wrote: %r" % (marker, argv[0], status, seen[-400:]))
    return elapsed, hwm, usage.ru_minflt, usage.ru_utime + usage.ru_stime


def startup_subjects(args):
    work = args.work
    subjects = [("true", "/bin/true", ["/bin/true"], base_env(), None),
                ("floor", "static minimal C program", [args.floors["start"]], base_env(), WAITING)]
    for n in EVENT_SIZES:
        subjects.append(("events%d" % n, "tarvik, %s records" % n_(n), [os.path.join(work, "TARVIK")],
                         program_env(work, n), WAITING))
    return subjects


def measure_startup(args):
    """args.reps repetitions of args.startup_rounds interleaved rounds (the
    order turned each round, so a disturbance hits every subject alike).
    The largest event file takes a few rounds per repetition only."""
    master, slave = os.openpty()
    tty = os.ttyname(slave)
    subjects = startup_subjects(args)
    runs = {name: [[] for _ in range(args.reps)] for name, *_ in subjects}
    hwm, faults, cpu = collections.defaultdict(list), collections.defaultdict(list), collections.defaultdict(list)
    for rep in range(args.reps):
        for rnd in range(args.startup_rounds):
            turn = subjects[rnd % len(subjects):] + subjects[:rnd % len(subjects)]
            for name, _, argv, env, marker in turn:
                if name == "events%d" % EVENT_SIZES[-1] and rnd >= max(3, args.startup_rounds // 8):
                    continue
                t, h, flt, c = time_to_marker(argv, env, marker, tty)
                runs[name][rep].append(t)
                faults[name].append(flt)
                cpu[name].append(c)
                if h:
                    hwm[name].append(h)
    os.close(master)
    os.close(slave)
    res = {}
    for name, label, *_ in subjects:
        medians = [statistics.median(r) for r in runs[name]]
        res[name] = {"label": label, "runs": sum(len(r) for r in runs[name]), "rep_medians": medians,
                     "median": statistics.median([t for r in runs[name] for t in r]),
                     "faults": statistics.median(faults[name]), "cpu": statistics.median(cpu[name]),
                     "hwm_kib": max(hwm[name]) if hwm[name] else None}
    for floor in ("true", "floor"):
        for name, *_ in subjects:
            res[name]["vs_" + floor] = spread([a / b for a, b in zip(res[name]["rep_medians"],
                                                                      res[floor]["rep_medians"])])
    return res


# --- Scans and the next-event search ----------------------------------------

def benchmark_once(binary, bench_filter, dirs, args, label):
    """One Google Benchmark run of one benchmark: seconds per iteration (wall
    clock), the iterations and the process's user/system split."""
    argv = [binary, "--benchmark_filter=^%s$" % bench_filter, "--benchmark_min_time=%g" % args.min_time,
            "--benchmark_repetitions=1", "--benchmark_format=json"] + dirs
    env = base_env()
    env.update({"TASK": str(TASK), "TARVIK_DRIVE_C": args.work})
    text, usage = run_measured(argv, env, args.work, label)
    data = json.loads(text)
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("%s: %s" % (b["name"], b.get("error_message")))
        if b["name"] == bench_filter:
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            return {"time": b["real_time"] * scale, "iterations": b["iterations"],
                    "sys_share": usage.ru_stime / max(1e-9, usage.ru_utime + usage.ru_stime)}, data.get("context", {})
    sys.exit("%s ran no benchmark %s" % (binary, bench_filter))


def floor_once(binary, target, args, label):
    text, usage = run_measured([binary, target, "%g" % args.min_time], base_env(), args.work, label)
    fields = text.split()
    values = dict(zip(fields[0::2], fields[1::2]))
    values["time"] = float(values["per_pass_ns"]) * 1e-9
    values["sys_share"] = usage.ru_stime / max(1e-9, usage.ru_utime + usage.ru_stime)
    return values


def alternate(args, program, floor):
    """args.reps runs of each side, alternately (the side that starts turns
    each time, against drift): the per-repetition ratios."""
    prog_runs, floor_runs = [], []
    for rep in range(args.reps):
        for side in ((program, floor) if rep % 2 == 0 else (floor, program)):
            (prog_runs if side is program else floor_runs).append(side())
    return prog_runs, floor_runs


def find_runs(args, n):
    """Fewer runs of find on the large directories (ten seconds and more each)."""
    return args.reps if n <= 10_000 else 3 if n <= 100_000 else 1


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
    return statistics.median(t_six), statistics.median(t_one)


def measure_scans(args, sem_dirs):
    scans, context = {}, {}
    for n in args.scan_sizes:
        if n not in sem_dirs:
            continue
        note("  %s files" % n_(n))
        ctx = {}

        def program():
            r, c = benchmark_once(args.scan_bench, "sem_poll/%d" % n, ["%d=C:\\SEM%d\\" % (n, n)], args, "scan")
            ctx.update(c)
            return r

        def floor():
            return floor_once(args.floors["dirpass"], sem_dirs[n], args, "dirpass")

        prog_runs, floor_runs = alternate(args, program, floor)
        context = ctx
        six, one = time_find(sem_dirs[n], find_runs(args, n))
        scans[n] = {
            "program": statistics.median(r["time"] for r in prog_runs),
            "floor": statistics.median(r["time"] for r in floor_runs),
            "ratio": spread([p["time"] / f["time"] for p, f in zip(prog_runs, floor_runs)]),
            "program_sys": statistics.median(r["sys_share"] for r in prog_runs),
            "floor_sys": statistics.median(r["sys_share"] for r in floor_runs),
            "floor_calls": int(floor_runs[0]["calls"]), "floor_bytes": int(floor_runs[0]["bytes"]),
            "find6": six, "find1": one,
        }
    return scans, context


def measure_load(args):
    n = LOAD_RECORDS
    path = os.path.join(args.work, "FD%d" % n, "EVENT1.FD")

    def program():
        return benchmark_once(args.events_bench, "load_events/%d" % n, ["%d=C:\\FD%d\\" % (n, n)], args,
                              "events")[0]

    def floor():
        r = floor_once(args.floors["records"], path, args, "records")
        if int(r["records"]) != n:
            sys.exit("the block-read loop saw %s records in %s, not %s" % (r["records"], path, n_(n)))
        return r

    prog_runs, floor_runs = alternate(args, program, floor)
    return {
        "records": n,
        "program": statistics.median(r["time"] for r in prog_runs),
        "floor": statistics.median(r["time"] for r in floor_runs),
        "ratio": spread([p["time"] / f["time"] for p, f in zip(prog_runs, floor_runs)]),
        "program_sys": statistics.median(r["sys_share"] for r in prog_runs),
        "floor_sys": statistics.median(r["sys_share"] for r in floor_runs),
    }


# --- Where the time and memory go -------------------------------------------

SYSCALL_RE = re.compile(r"^\d+\s+(?:\d+:\d+:\d+\.\d+\s+)?([a-z_0-9]+)\((.*)$")
SLEEPS = ("nanosleep", "clock_nanosleep", "clock_nanosleep_time64")


def traced_calls(path):
    """(name, rest of the line) of each system call in an strace -f -o file."""
    calls = []
    if not os.path.exists(path):
        return calls  # strace could not run (no tracing allowed here)
    with open(path, errors="replace") as f:
        for line in f:
            m = SYSCALL_RE.match(line)
            if m and "resumed>" not in line:
                calls.append((m.group(1), m.group(2)))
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
    started = []
    for s, argv in (("tarvik", [os.path.join(work, "TARVIK")]), ("floor", [args.floors["clock"]])):
        trace = os.path.join(work, "trace-idle-%s.txt" % s)
        out = os.path.join(work, "trace-idle-%s.out" % s)
        master, slave = os.openpty()
        with open(out, "wb") as f:
            pid = spawn([strace, "-f", "-qq", "-o", trace, "--"] + argv, program_env(work, IDLE_EVENTS),
                        os.ttyname(slave), f.fileno())
        os.close(slave)
        started.append((s, pid, trace, master))
    time.sleep(seconds)
    for s, pid, trace, master in started:
        end_session(pid)
        os.close(master)
        calls = traced_calls(trace)
        # The wait begins after the "Waiting" line (tarvik) or at once.
        begin = 0
        if s == "tarvik":
            begin = next((i for i, (name, rest) in enumerate(calls) if name == "write" and "Waiting" in rest), None)
            if begin is None:
                res[s] = None
                continue
        ticks, current, lines, current_lines = [], collections.Counter(), [], []
        for name, rest in calls[begin + 1:]:
            current[name] += 1
            current_lines.append((name, rest))
            if name in SLEEPS:
                ticks.append(current)
                lines.append(current_lines)
                current, current_lines = collections.Counter(), []
        scan_lines = [l for t, l in zip(ticks, lines) if t.get("getdents64", 0)]
        opens = [rest for name, rest in (scan_lines[-1] if scan_lines else [])
                 if name == "openat" and "O_DIRECTORY" in rest]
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
    up to the "Waiting" line (to the end for /bin/true), the time inside them
    by name (strace -T: the kernel's part, tracing overhead included), the
    shared objects opened and the other files opened."""
    work = args.work
    res = {}
    master, slave = os.openpty()
    tty = os.ttyname(slave)
    for name, label, argv, env, marker in startup_subjects(args):
        if name not in ("true", "floor", "events10"):
            continue
        trace = os.path.join(work, "trace-start-%s.txt" % name)
        r, w = os.pipe()
        pid = spawn([strace, "-f", "-qq", "-T", "-o", trace, "--"] + argv, env, tty, w)
        os.close(w)
        seen = b""
        while marker is None or marker not in seen:
            chunk = os.read(r, 65536)
            if not chunk:
                break
            seen += chunk
        time.sleep(0.2)
        end_session(pid)
        os.close(r)
        calls = traced_calls(trace)
        calls = calls[1:]  # the execve of the subject itself
        if marker is not None:
            end = next((i for i, (n, rest) in enumerate(calls) if n == "write" and "Waiting" in rest), len(calls))
            calls = calls[:end + 1]
        opened = [rest.split('"')[1] for n, rest in calls if n in ("openat", "open") and '"' in rest]
        spent = collections.Counter()
        for n, rest in calls:
            t = re.search(r"<(\d+\.\d+)>\s*$", rest)
            if t:
                spent[n] += float(t.group(1))
        res[name] = {"calls": len(calls), "by_name": collections.Counter(n for n, _ in calls), "spent": spent,
                     "libraries": [os.path.basename(p) for p in opened if ".so" in os.path.basename(p)],
                     "files": collections.Counter(os.path.basename(p) if p.startswith(work) else p
                                                  for p in opened if ".so" not in os.path.basename(p))}
    os.close(master)
    os.close(slave)
    return res


def loader_statistics(args):
    """The dynamic loader's own account of its start-up work (glibc's
    LD_DEBUG=statistics) for tarvik and /bin/true."""
    res = {}
    for name, argv, env in (("true", ["/bin/true"], base_env()),
                            ("events10", [os.path.join(args.work, "TARVIK")], program_env(args.work, 10))):
        env = dict(env, LD_DEBUG="statistics", LD_DEBUG_OUTPUT=os.path.join(args.work, "ld-%s" % name))
        for old in os.listdir(args.work):
            if old.startswith("ld-%s." % name):
                os.unlink(os.path.join(args.work, old))
        master, slave = os.openpty()
        r, w = os.pipe()
        pid = spawn(argv, env, os.ttyname(slave), w)
        os.close(w)
        seen = b""
        while WAITING not in seen and name != "true":
            chunk = os.read(r, 65536)
            if not chunk:
                break
            seen += chunk
        time.sleep(0.1)
        end_session(pid)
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


def callgrind(valgrind, argv, function, env, work, label):
    """User-space instructions executed inside `function` (and what it
    calls) in one run, with the five costliest functions under it."""
    out = os.path.join(work, "callgrind-%s.out" % label)
    cmd = [valgrind, "--tool=callgrind", "--callgrind-out-file=" + out, "--toggle-collect=" + function] + argv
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
            top.append((count, re.sub(r"\(.*", "", func)))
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
    floor = callgrind(valgrind, [args.floors["records"], os.path.join(args.work, "FD%d" % n, "EVENT1.FD"), "0"],
                      "pass", env, args.work, "records")
    if floor and floor["total"]:
        res["load_floor"] = dict(floor, records=n, calls=2)  # the warm-up pass and one timed
    return res


def diagnose(args, sem_dirs):
    res = {"notes": []}
    strace = shutil.which("strace")
    if strace:
        note("  system calls while waiting (strace, %d s)" % (SUBWINDOW + 2))
        res["idle"] = trace_idle(args, strace)
        note("  system calls of a start (strace)")
        res["startup"] = trace_startup(args, strace)
    else:
        res["notes"].append("strace is not installed (Debian package strace): no system call counts.")
    res["loader"] = loader_statistics(args)
    valgrind = shutil.which("valgrind")
    if valgrind:
        note("  instructions per file and per record (callgrind)")
        res["profile"] = profile(args, valgrind, sem_dirs)
    else:
        res["notes"].append("valgrind is not installed (Debian package valgrind): no instruction counts.")
    return res


# --- Report -----------------------------------------------------------------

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


def verdict(ok):
    return "PASS" if ok else "MISS"


def compiler_version(cc):
    r = subprocess.run([cc, "--version"], capture_output=True, text=True)
    return r.stdout.splitlines()[0] if r.returncode == 0 and r.stdout else cc


def times(n):
    return {0: "0 times", 1: "once", 2: "twice"}.get(n, "%d times" % n)


def spent_text(spent, most=4):
    """The largest shares of the time inside system calls (strace -T times
    carry the tracing overhead, so only the shares are shown)."""
    total = sum(spent.values())
    if not total:
        return ""
    return ", ".join("%s %.0f%%" % (n, t * 100 / total) for n, t in spent.most_common(most))


def per_tick_text(t):
    return "%s (%d)" % (summary(t), sum(t.values())) if t else "none seen"


def write_report(args, m, load_start, load_end, sem_dirs, skipped, idle, memory, startup, scans, context, load,
                 diag):
    out = []
    add = out.append
    targets = []
    stamp = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")

    # Idle figures.
    k = idle["subwindows"]
    tw, fw = idle["tarvik"], idle["floor"]
    wake_rate = sum(tw["wakeups"]) / (k * SUBWINDOW)
    cpu_ratio = spread([a / b for a, b in zip(tw["cpu"], fw["cpu"])])
    idle_ok = (wake_rate <= MAX_WAKEUPS_PER_S, cpu_ratio["median"] <= MAX_IDLE_CPU_RATIO)
    targets.append(("Wake-ups while waiting ≤ %.2f per second" % MAX_WAKEUPS_PER_S,
                    "%.2f/s (%d–%d per %d s)" % (wake_rate, min(tw["wakeups"]), max(tw["wakeups"]), SUBWINDOW),
                    idle_ok[0], "idle"))
    targets.append(("Idle CPU ≤ %.1f× the minimal clock loop" % MAX_IDLE_CPU_RATIO, fmt_spread(cpu_ratio, MAX_IDLE_CPU_RATIO),
                    idle_ok[1], "idle"))
    scan_ok = {n: s["ratio"]["median"] <= MAX_SCAN_RATIO for n, s in scans.items()}
    for n, s in scans.items():
        targets.append(("Scan of %s files ≤ %.1f× one raw directory pass" % (n_(n), MAX_SCAN_RATIO),
                        fmt_spread(s["ratio"], MAX_SCAN_RATIO), scan_ok[n], "scan"))
    for n in skipped:
        if n in args.scan_sizes:
            targets.append(("Scan of %s files ≤ %.1f× one raw directory pass" % (n_(n), MAX_SCAN_RATIO),
                            "not measured: %s" % skipped[n], None, "scan"))
    start_ratio = startup["events10"]["vs_true"]
    start_ok = start_ratio["median"] <= MAX_STARTUP_RATIO
    targets.append(("Start-up with 10 records ≤ %.1f× /bin/true" % MAX_STARTUP_RATIO, fmt_spread(start_ratio, MAX_STARTUP_RATIO),
                    start_ok, "startup"))
    load_ok = load["ratio"]["median"] <= MAX_LOAD_RATIO
    targets.append(("Next-event search, %s records, ≤ %.0f× the block-read loop" % (n_(load["records"]),
                                                                                  MAX_LOAD_RATIO),
                    fmt_spread(load["ratio"], MAX_LOAD_RATIO), load_ok, "load"))
    mem_ratio = spread([a / b for a, b in zip(memory["hwm"]["tarvik"], memory["hwm"]["floor"])])
    mem_ok = mem_ratio["median"] <= MAX_MEMORY_RATIO
    targets.append(("Peak memory while waiting ≤ %.1f× the minimal clock loop" % MAX_MEMORY_RATIO,
                    fmt_spread(mem_ratio, MAX_MEMORY_RATIO), mem_ok, "memory"))

    build_rel = os.path.relpath(args.build, args.top)
    add("# Benchmarks")
    add("")
    add("What tarvik costs, set beside the floor of each piece of its work: the least a")
    add("program doing the same work can cost on this machine, measured in the same run.")
    add("`bench/run.sh` rewrites this file. Each ratio is the median of the ratios of")
    add("repetitions in which the two sides ran alternately, with its spread (min–max over")
    add("the repetitions); what a user would write instead (a shell loop, `find`) comes second.")
    add("Rerun it on the machine that will run the tasks (see the end).")
    add("")
    add("- Date: %s" % stamp)
    add("- Machine: %s, %d cores, %s" % (m["cpu"], m["cores"], m["kernel"]))
    add("- Load average: %s at the start, %s at the end (other work on the machine" % (load_start, load_end))
    add("  disturbs the times, least the ratios of subjects measured side by side)")
    add("- Build: `%s` (%s); tarvik links %s; Google Benchmark %s (reports its own build as %s)" % (
        build_rel, build_type(args.build), linking(args.program), deb_version("libbenchmark-dev"),
        context.get("library_build_type", "?")))
    add("- Floors: small C programs in `bench/` (`floor_*.c`), built by `bench/run.sh` with `%s -O2`"
        % os.path.basename(args.cc))
    add("  (%s): dynamic C library, except the start-up floor (static)" % compiler_version(args.cc))
    add("- Fixtures (in `%s`, which is drive C:): settings with five semaphore" % os.path.relpath(args.work, args.top))
    add("  entries (%s), their files absent, and one key;" % ", ".join(CONFIGURED))
    add("  semaphore directories of %s files that match none of them (9 in 10" % ", ".join(
        n_(n) for n in sorted(sem_dirs) if n in args.scan_sizes))
    add("  8.3 names, 1 in 10 long host names); event files of %s records" % ", ".join(map(n_, EVENT_SIZES)))
    add("  (1 in 10 an offset record, the rest exit events that fired today, so none falls")
    add("  due). The directories are made once and kept; the disk is a local one.")
    for n in sorted(skipped):
        add("- Not measured: the directory of %s files (%s)." % (n_(n), skipped[n]))
    add("")
    add("## Targets")
    add("")
    add("| Target | Measured: median (min–max) | Result |")
    add("|---|---|---|")
    for name, measured, ok, _ in targets:
        add("| %s | %s | %s |" % (name, measured, "skipped" if ok is None else verdict(ok)))
    add("")

    # Idle.
    add("## Idle cost")
    add("")
    add("Three processes from the same moment, each in a session of its own with a")
    add("pseudo-terminal as controlling terminal and its output to a file:")
    add("")
    add("- tarvik waiting (semaphore directory of %s files, %s-record event file, no event due);" % (
        n_(IDLE_SEM), n_(IDLE_EVENTS)))
    add("- the floor, `bench/floor_clock.c`: reads the clock, writes HH:MM:SS once and sleeps")
    add("  to just past the next second (one clock read, one write, one sleep a second);")
    add("- what an operator would otherwise write: bash showing the time and testing the same")
    add("  six names once a second (`$d` is the semaphore directory):")
    add("")
    add("```sh")
    add(SHELL_LOOP % " ".join('"$d"/%s' % p for p in [EXIT_PATTERN] + CONFIGURED))
    add("```")
    add("")
    add("The window starts at the first half second after tarvik's \"Waiting\" line and lasts")
    add("%.0f s, cut into %d sub-windows of %d s (tarvik scans once in each); ratios are per" % (
        idle["window"], k, SUBWINDOW))
    add("sub-window. CPU is user + system time from `/proc/<pid>/schedstat`; wake-ups are the")
    add("voluntary context switches from `/proc/<pid>/status` (each one a sleep that ended);")
    add("the involuntary ones (other work taking the core from a running process) are shown")
    add("apart. Both are read at every cut. The shell loop's CPU (its own and its children's,")
    add("from `wait4` at the end) is over the whole window only.")
    add("")
    add("| Measure | tarvik | minimal clock | tarvik / minimal: median (min–max) | shell loop | tarvik / shell |")
    add("|---|---:|---:|---:|---:|---:|")
    window = k * SUBWINDOW
    add("| CPU per %d s | %s | %s | %s | %s | %.3f |" % (
        SUBWINDOW, fmt_time(statistics.median(tw["cpu"])), fmt_time(statistics.median(fw["cpu"])),
        fmt_spread(cpu_ratio), fmt_time(idle["shell_cpu"] / window * SUBWINDOW),
        sum(tw["cpu"]) / max(1e-9, idle["shell_cpu"])))
    add("| CPU over the window (%d s) | %s | %s | %.2f× | %s | |" % (
        window, fmt_time(sum(tw["cpu"])), fmt_time(sum(fw["cpu"])), sum(tw["cpu"]) / max(1e-9, sum(fw["cpu"])),
        fmt_time(idle["shell_cpu"])))
    add("| Wake-ups per second | %.2f (%d–%d per %d s) | %.2f (%d–%d) | | | |" % (
        wake_rate, min(tw["wakeups"]), max(tw["wakeups"]), SUBWINDOW, sum(fw["wakeups"]) / window,
        min(fw["wakeups"]), max(fw["wakeups"])))
    add("| Involuntary switches over the window | %d | %d | | | |" % (sum(tw["preempted"]), sum(fw["preempted"])))
    add("| CPU per hour of waiting | %s | %s | | %s | |" % (
        fmt_time(sum(tw["cpu"]) / window * 3600), fmt_time(sum(fw["cpu"]) / window * 3600),
        fmt_time(idle["shell_cpu"] / window * 3600)))
    add("| Clock lines written (seconds skipped) | %d (%d) | | | %d | |" % (
        idle["clock_lines"], idle["clock_skips"], idle["shell_lines"]))
    add("")
    split = idle_split(tw, fw, scans)
    if split:
        add("Where it goes: " + split + ".")
        add("")
    it = diag.get("idle") or {}
    if it.get("tarvik") and it.get("floor"):
        t, f = it["tarvik"], it["floor"]
        add("System calls per pass of the wait (strace -f over %d s, one pass = from one sleep to" % (SUBWINDOW + 2))
        add("the next; calls into the vDSO, such as clock reads, are not system calls and not seen):")
        add("")
        add("| Pass | tarvik | minimal clock |")
        add("|---|---|---|")
        add("| Each second | %s | %s |" % (per_tick_text(t["plain"]), per_tick_text(f["plain"])))
        add("| A scan, besides (%d seen) | %s | |" % (t["scans"], per_tick_text(t["scan_own"])))
        add("")

    # Scans.
    add("## Scan cost")
    add("")
    add("One scan is the FD exit semaphore search (%s) and the five configured names; the" % EXIT_PATTERN)
    add("program scans once every 10 seconds. Warm cache (each side makes an untimed pass")
    add("first). Each repetition runs both sides once, alternately:")
    add("")
    add("- tarvik: `sem_poll` itself, Google Benchmark `bench/scan_bench.cpp` (the time advanced")
    add("  10 s per call so that every call scans), mean of a batch of at least %g s;" % args.min_time)
    add("- the floor, `bench/floor_dirpass.c`: open the directory, `getdents64` with a 1 MiB")
    add("  buffer until the end, close; no matching, no stat; mean of a batch of at least %g s." % args.min_time)
    add("")
    add("Second, what a script would run: `find ×1`, one `find DIR -maxdepth 1 ( -iname P1 -o")
    add("… )` for all six patterns; `find ×6`, one find per pattern; the median of %s." % ", ".join(
        "%d run%s at %s files" % (find_runs(args, n), "" if find_runs(args, n) == 1 else "s", n_(n)) for n in scans))
    add("")
    add("| Files | tarvik | raw pass | tarvik / raw: median (min–max) | per file: tarvik, raw | tarvik in the kernel, in raw passes | tarvik in user space, per file | find ×1 | tarvik / find ×1 | find ×6 | tarvik / find ×6 |")
    add("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for n, s in scans.items():
        add("| %s | %s | %s | %s | %s, %s | %.1f | %s | %s | %.2f | %s | %.3f |" % (
            n_(n), fmt_time(s["program"]), fmt_time(s["floor"]), fmt_spread(s["ratio"]),
            fmt_time(s["program"] / n), fmt_time(s["floor"] / n),
            s["program"] * s["program_sys"] / (s["floor"] * s["floor_sys"]),
            fmt_time(s["program"] * (1 - s["program_sys"]) / n),
            fmt_time(s["find1"]), s["program"] / s["find1"], fmt_time(s["find6"]), s["program"] / s["find6"]))
    add("")
    add("The kernel and user-space parts split each scan's time by the shares of system and")
    add("user time of its process (from `wait4`): the kernel part, the directory reading, is")
    add("counted in raw passes' worth of kernel time; the user-space part is the matching of")
    add("the names (the raw pass has next to none).")
    largest = max(scans) if scans else None
    if largest:
        add("The raw pass reads %s files in %d `getdents64` calls (%s bytes of entries)." % (
            n_(largest), scans[largest]["floor_calls"], n_(scans[largest]["floor_bytes"])))
    if it.get("tarvik") and it["tarvik"]["scan_own"]:
        sc = it["tarvik"]["scan_own"]
        add("A scan of tarvik on %s files makes %d system calls (strace, beside those of every" % (
            n_(IDLE_SEM), sum(sc.values())))
        add("second): %s; it reads the directory %s and looks a name up directly %s." % (
            summary(sc), times(it["tarvik"]["directory_reads"]), times(it["tarvik"]["directory_lookups"])))
    prof = diag.get("profile") or {}
    if prof.get("scan"):
        p = prof["scan"]
        add("")
        add("User-space instructions of one scan of %s files (callgrind): %s, %.0f per file;" % (
            n_(p["files"]), n_(p["total"]), p["total"] / p["files"]))
        add("the costliest functions (their own instructions): %s." % "; ".join(
            "`%s` %.0f%%" % (f, c * 100 / p["total"]) for c, f in p["top"]))
    add("")

    # Start-up.
    add("## Start-up")
    add("")
    add("From the spawn to the line \"Waiting for semaphore or event\" on standard output")
    add("(VIDEO=DOS, a pipe; the pseudo-terminal is the controlling terminal), after which the")
    add("process is killed; `/bin/true` from the spawn to the end of its output (its end).")
    add("The static floor, `bench/floor_start.c`, writes the same line and ends: the least a")
    add("process start costs. %d repetitions of %d interleaved rounds (fewer for the largest" % (
        args.reps, args.startup_rounds))
    add("file); ratios are of the repetitions' medians. CPU (user + system, to the kill or the")
    add("end) and minor page faults are from `wait4`, medians; peak memory is VmHWM at the")
    add("\"Waiting\" line. The times include the measuring script's spawn.")
    add("")
    add("| Subject | Runs | Median | / true: median (min–max) | / static floor: median (min–max) | CPU | Minor faults | Peak memory |")
    add("|---|---:|---:|---:|---:|---:|---:|---:|")
    for name, label, *_ in startup_subjects(args):
        s = startup[name]
        add("| %s | %d | %s | %s | %s | %s | %.0f | %s |" % (
            label, s["runs"], fmt_time(s["median"]), fmt_spread(s["vs_true"]), fmt_spread(s["vs_floor"]),
            fmt_time(s["cpu"]), s["faults"], "%s KiB" % n_(s["hwm_kib"]) if s["hwm_kib"] else ""))
    add("")
    st = diag.get("startup") or {}
    ld = diag.get("loader") or {}
    if st:
        add("System calls up to the \"Waiting\" line (strace -f; `/bin/true` to its end), the")
        add("largest shares of the time inside them (strace -T, whose overhead makes the times")
        add("themselves meaningless), the shared objects loaded and the other files opened:")
        add("")
        add("| Subject | System calls | Of which | Shares of the time inside | Shared objects | Other files opened | Loader (LD_DEBUG=statistics) |")
        add("|---|---:|---|---|---|---|---|")
        for name, label in (("floor", "static minimal C program"), ("true", "/bin/true"),
                            ("events10", "tarvik, 10 records")):
            s = st.get(name)
            if not s:
                continue
            l = ld.get(name, {})
            loader = ("%s cycles, %s relocations (%s relative)" % (n_(l["cycles"]), n_(l.get("relocations", 0)),
                                                                   n_(l.get("relative", 0)))
                      if "cycles" in l else "")
            add("| %s | %d | %s | %s | %s | %s | %s |" % (
                label, s["calls"], summary(s["by_name"]), spent_text(s["spent"]),
                ", ".join(s["libraries"]) or "none", summary(s["files"]) or "none", loader))
        add("")

    # Next-event search.
    add("## Next-event search")
    add("")
    add("`load_events` at start-up, on an event file of %s records (warm cache), Google" % n_(load["records"]))
    add("Benchmark `bench/events_bench.cpp` (the whole file opened, read and closed each call),")
    add("against the floor, `bench/floor_records.c`: open, 64 KiB reads, a tight loop over the")
    add("22-byte records with the cheapest check that still chooses one (the kind byte, then")
    add("one comparison of the time bytes), close. Both the mean of a batch of at least %g s," % args.min_time)
    add("alternately, %d repetitions." % args.reps)
    add("")
    add("| Records | load_events | block-read loop | load_events / loop: median (min–max) | per record: load_events, loop | system time: load_events, loop |")
    add("|---:|---:|---:|---:|---:|---:|")
    add("| %s | %s | %s | %s | %s, %s | %.0f%%, %.0f%% |" % (
        n_(load["records"]), fmt_time(load["program"]), fmt_time(load["floor"]), fmt_spread(load["ratio"]),
        fmt_time(load["program"] / load["records"]), fmt_time(load["floor"] / load["records"]),
        load["program_sys"] * 100, load["floor_sys"] * 100))
    add("")
    if prof.get("load") and prof.get("load_floor"):
        p, f = prof["load"], prof["load_floor"]
        per_p = p["total"] / p["calls"] / p["records"]
        per_f = f["total"] / f["calls"] / f["records"]
        add("User-space instructions per record (callgrind): load_events %.1f, the loop %.1f." % (per_p, per_f))
        add("The costliest functions of load_events (their own instructions): %s." % "; ".join(
            "`%s` %.0f%%" % (fn, c * 100 / p["total"]) for c, fn in p["top"]))
        add("")

    # Memory.
    add("## Peak memory while waiting")
    add("")
    add("VmHWM of tarvik (%s-record event file, %s-file semaphore directory) once two clock" % (
        n_(IDLE_EVENTS), n_(IDLE_SEM)))
    add("lines followed its \"Waiting\" line (its first pass has scanned), and of the minimal")
    add("clock loop (linked like tarvik, with the dynamic C library) after two clock lines;")
    add("%d pairs side by side, each started like the idle run. The end of the idle window" % args.reps)
    add("gives a second reading.")
    add("")
    add("| Measure | tarvik | minimal clock | tarvik / minimal: median (min–max) |")
    add("|---|---:|---:|---:|")
    add("| VmHWM while waiting | %s KiB | %s KiB | %s |" % (
        n_(round(statistics.median(memory["hwm"]["tarvik"]))), n_(round(statistics.median(memory["hwm"]["floor"]))),
        fmt_spread(mem_ratio)))
    add("| VmHWM at the end of the idle window | %s KiB | %s KiB | %.2f× |" % (
        n_(idle["hwm_end"]["tarvik"]), n_(idle["hwm_end"]["floor"]),
        idle["hwm_end"]["tarvik"] / idle["hwm_end"]["floor"]))
    add("")
    maps = memory["maps"]
    names = list(dict.fromkeys(list(maps["tarvik"]) + list(maps["floor"])))
    add("Resident memory by mapping while waiting (first pair, `/proc/<pid>/smaps`):")
    add("")
    add("| Mapping | tarvik | minimal clock |")
    add("|---|---:|---:|")
    for name in sorted(names, key=lambda x: -max(maps["tarvik"].get(x, 0), maps["floor"].get(x, 0))):
        a, b = maps["tarvik"].get(name, 0), maps["floor"].get(name, 0)
        if a or b:
            label = "tarvik's program file" if name == "TARVIK" else (
                "the floor's program file" if name == "floor_clock" else name)
            add("| %s | %s KiB | %s KiB |" % (label, n_(a), n_(b)))
    add("| total | %s KiB | %s KiB |" % (n_(sum(maps["tarvik"].values())), n_(sum(maps["floor"].values()))))
    add("")

    # What stands in the way.
    missed = [(name, measured, area) for name, measured, ok, area in targets if ok is False]
    figures = {"diag": diag, "tw": tw, "fw": fw, "scans": scans, "startup": startup, "load": load, "memory": memory,
               "wake_rate": wake_rate}
    add("## What stands in the way")
    add("")
    if not missed:
        add("Every target is met.")
    for area in dict.fromkeys(a for _, _, a in missed):
        add("- **%s**: %s" % ({"idle": "Idle", "scan": "Scan", "startup": "Start-up", "load": "Next-event search",
                                "memory": "Peak memory"}[area], stands_in_the_way(area, figures)))
    for text in diag["notes"]:
        add("- %s" % text)
    add("")

    add("## Rerun")
    add("")
    add("```sh")
    add("bench/run.sh [--build DIR] [--idle-seconds N] [--reps N] [--scan-sizes 100,10000,...]")
    add("```")
    add("")
    add("It builds the program and the benchmarks in `build/default` (or DIR) with")
    add("`-DTARVIK_BENCH=ON` when needed (Google Benchmark: Debian package `libbenchmark-dev`),")
    add("builds the floor programs with `cc -O2`, makes the fixtures (the 1,000,000-file")
    add("directory once, when the disk has room for it), measures and rewrites this file.")
    add("`strace` and `valgrind`, when installed, give the system call and instruction counts.")
    add("`bench/run.sh --help` lists the settings; raw outputs stay in the work directory.")
    text = "\n".join(out) + "\n"
    with open(args.out, "w") as f:
        f.write(text)
    print(text)
    return all(ok is not False for _, _, ok, _ in targets)


def idle_split(tw, fw, scans):
    """tarvik's idle CPU parted into its scan (from the scan measure) and the
    rest, against the floor's."""
    if IDLE_SEM not in scans:
        return ""
    scan = scans[IDLE_SEM]["program"]
    per_10 = statistics.median(tw["cpu"])
    return ("of its %s per %d s, one scan of the %s-file directory takes %s (the scan measure), so a second "
            "without a scan costs about %s against the floor's %s" % (
                fmt_time(per_10), SUBWINDOW, n_(IDLE_SEM), fmt_time(scan),
                fmt_time(max(0.0, per_10 - scan) / SUBWINDOW), fmt_time(statistics.median(fw["cpu"]) / SUBWINDOW)))


def stands_in_the_way(area, r):
    """What the measurement shows about a missed target, from the figures."""
    diag = r["diag"]
    it = diag.get("idle") or {}
    if area == "idle":
        tw, fw = r["tw"], r["fw"]
        parts = ["tarvik uses %s of CPU per %d s against the clock loop's %s" % (
            fmt_time(statistics.median(tw["cpu"])), SUBWINDOW, fmt_time(statistics.median(fw["cpu"])))]
        if it.get("tarvik") and it.get("floor"):
            t, f = it["tarvik"], it["floor"]
            parts.append("each second it makes %d system calls (%s) where the floor makes %d (%s)" % (
                sum(t["plain"].values()) if t["plain"] else 0, summary(t["plain"] or {}),
                sum(f["plain"].values()) if f["plain"] else 0, summary(f["plain"] or {})))
            if t["scan_own"]:
                parts.append("a scan adds %d (%s)" % (sum(t["scan_own"].values()), summary(t["scan_own"])))
        split = idle_split(tw, fw, r["scans"])
        if split:
            parts.append(split)
        if r["wake_rate"] > MAX_WAKEUPS_PER_S:
            parts.append("it wakes %.2f times a second" % r["wake_rate"])
        return "; ".join(parts) + "."
    if area == "scan":
        scans = r["scans"]
        parts = []
        for n, s in scans.items():
            if s["ratio"]["median"] > MAX_SCAN_RATIO:
                parts.append("%s files: %s against %s; its kernel time is %.1f raw passes' worth and its user "
                             "time %s per file" % (
                                 n_(n), fmt_time(s["program"]), fmt_time(s["floor"]),
                                 s["program"] * s["program_sys"] / (s["floor"] * s["floor_sys"]),
                                 fmt_time(s["program"] * (1 - s["program_sys"]) / n)))
        text = "; ".join(parts) + "."
        if it.get("tarvik") and it["tarvik"]["scan_own"]:
            sc = it["tarvik"]["scan_own"]
            text += " A scan makes %d system calls (%s) and reads the directory %s, where the floor" % (
                sum(sc.values()), summary(sc), times(it["tarvik"]["directory_reads"]))
            text += " opens it once and makes one `getdents64` call per MiB of entries."
        prof = diag.get("profile") or {}
        if prof.get("scan"):
            p = prof["scan"]
            text += " In user space a scan runs %.0f instructions per file (callgrind, %s files), most in %s." % (
                p["total"] / p["files"], n_(p["files"]), ", ".join("`%s`" % f for _, f in p["top"][:3]))
        return text
    if area == "startup":
        s = r["startup"]
        text = "with 10 records tarvik needs %s to its \"Waiting\" line, /bin/true %s and the static floor %s" % (
            fmt_time(s["events10"]["median"]), fmt_time(s["true"]["median"]), fmt_time(s["floor"]["median"]))
        text += "; CPU %s against %s and %s; minor page faults %.0f against %.0f and %.0f" % (
            fmt_time(s["events10"]["cpu"]), fmt_time(s["true"]["cpu"]), fmt_time(s["floor"]["cpu"]),
            s["events10"]["faults"], s["true"]["faults"], s["floor"]["faults"])
        st = diag.get("startup") or {}
        if st.get("events10") and st.get("true"):
            a, b = st["events10"], st["true"]
            text += ("; system calls %d (%s) against %d for /bin/true, the time inside them going to %s (for "
                     "/bin/true to %s); "
                     "shared objects %s against %s; other files opened: %s") % (
                a["calls"], summary(a["by_name"]), b["calls"], spent_text(a["spent"]), spent_text(b["spent"]),
                ", ".join(a["libraries"]) or "none", ", ".join(b["libraries"]) or "none",
                summary(a["files"]) or "none")
        ld = diag.get("loader") or {}
        if "cycles" in ld.get("events10", {}) and "cycles" in ld.get("true", {}):
            text += "; the loader spends %s cycles on tarvik (%s relocations) against %s on /bin/true (%s)" % (
                n_(ld["events10"]["cycles"]), n_(ld["events10"].get("relocations", 0)), n_(ld["true"]["cycles"]),
                n_(ld["true"].get("relocations", 0)))
        return text + "."
    if area == "load":
        load = r["load"]
        text = "load_events takes %s per record against the loop's %s (%.0f%% and %.0f%% of the time in the kernel)" % (
            fmt_time(load["program"] / load["records"]), fmt_time(load["floor"] / load["records"]),
            load["program_sys"] * 100, load["floor_sys"] * 100)
        prof = diag.get("profile") or {}
        if prof.get("load") and prof.get("load_floor"):
            p, f = prof["load"], prof["load_floor"]
            text += "; it runs %.1f user-space instructions per record against %.1f, most in %s" % (
                p["total"] / p["calls"] / p["records"], f["total"] / f["calls"] / f["records"],
                ", ".join("`%s` (%.0f%%)" % (fn, c * 100 / p["total"]) for c, fn in p["top"][:3]))
        return text + "."
    if area == "memory":
        maps = r["memory"]["maps"]
        a, b = maps["tarvik"], maps["floor"]
        diffs = sorted(((a.get(k, 0) - b.get(k, 0), k) for k in set(a) | set(b)), reverse=True)
        return "tarvik holds %s KiB at its peak against %s KiB; resident beyond the floor's: %s." % (
            n_(round(statistics.median(r["memory"]["hwm"]["tarvik"]))),
            n_(round(statistics.median(r["memory"]["hwm"]["floor"]))),
            ", ".join("%s +%s KiB" % ("the program file" if k == "TARVIK" else k, n_(d)) for d, k in diffs if d > 0))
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
    args.floors = {name: os.path.join(args.floors, "floor_" + name) for name in ("clock", "start", "dirpass",
                                                                                 "records")}
    for name, path in args.floors.items():
        if not os.access(path, os.X_OK):
            sys.exit("measure.py: the floor program %s is missing (bench/run.sh builds it)" % path)
    need_tool("bash", "bash")
    need_tool("find", "findutils")

    m = machine()
    load_start = load_average()
    note("fixtures in %s" % args.work)
    sem_dirs, skipped = prepare(args)
    os.chdir(args.work)  # the program's working directory in every measure
    note("idle: %d s, tarvik, the minimal clock loop and the shell loop side by side" % (
        max(1, int(args.idle_seconds // SUBWINDOW)) * SUBWINDOW))
    idle = measure_idle(args)
    note("peak memory: %d pairs" % args.reps)
    memory = measure_memory(args)
    note("start-up: %d repetitions of %d rounds" % (args.reps, args.startup_rounds))
    startup = measure_startup(args)
    note("scans: sem_poll against one raw directory pass, %d repetitions each; then find" % args.reps)
    scans, context = measure_scans(args, sem_dirs)
    note("next-event search: load_events against the block-read loop, %d repetitions" % args.reps)
    load = measure_load(args)
    note("where the time goes")
    diag = diagnose(args, sem_dirs)
    all_met = write_report(args, m, load_start, load_average(), sem_dirs, skipped, idle, memory, startup, scans,
                           context, load, diag)
    note("all targets met" if all_met else "some targets missed")


if __name__ == "__main__":
    main()
