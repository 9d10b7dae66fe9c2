#!/usr/bin/env python3
"""The wait and the start-up against floors that do the same work, and what
the settings and the directories change: bench/run.sh runs it after
measure.py and appends its part to the report.

- Start-up to the exit: bench/spawn_runner.c spawns every subject the same
  way (no interpreter between the spawn and wait4); the floors are
  /bin/true and bench/floor_start3.c, which does the same reads and the same
  take as the program.
- Waiting without the clock line (TARVIK_CLOCK=off, no terminal): 1, 10 and
  100 instances at once against as many bench/floor_scan10.c, a loop that
  reads the same directory every 10 s; beside one instance, settings of 100
  entries and an entry whose directory is missing.
- A scan with 100 entries: scan_bench with TARVIK_BENCH_ENTRIES=100, its
  listings counted, against one raw directory pass.
- An FD exit semaphore noticed: with TARVIK_NOTIFY=on against
  floor_scan10 with its inotify watch, and without (the 10-second scan).

Every figure is a median with its per-run spread (p10-p90). Only public
tools: a C compiler, Python, strace when installed."""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
from types import SimpleNamespace

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import measure as M  # noqa: E402

ENTRIES = 100            # the large settings
# In a directory that nothing writes to (the work directory itself takes
# the measures' outputs), as a missing directory's parent usually is.
QUIET_DIR = "quiet"
MISSING_ENTRY = "/semaphore=C:\\QUIET\\NOSUCH\\EXIT.FLG /errorlevel=35"
CROWDS = [1, 10, 100]     # instances waiting at once


def pct(values, q):
    """The q-quantile (0..1) of the values, linearly between the two nearest."""
    v = sorted(values)
    if not v:
        return float("nan")
    at = q * (len(v) - 1)
    lo = int(at)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (at - lo)


def figure(values):
    return {"median": statistics.median(values), "p10": pct(values, 0.1), "p90": pct(values, 0.9), "n": len(values)}


def fmt_ratio(f):
    return "%.2f× (%.2f–%.2f)" % (f["median"], f["p10"], f["p90"])


def fmt_time(s):
    return M.fmt_time(s)


def fmt_spread_time(f):
    return "%s (%s–%s)" % (fmt_time(f["median"]), fmt_time(f["p10"]), fmt_time(f["p90"]))


def verdict(ok):
    return "PASS" if ok else "MISS"


# --- Fixtures ----------------------------------------------------------------

def entry_lines(n):
    """n entries of the five shapes, none matching a filler file."""
    shapes = ["/semaphore=DONE%d.FLG /errorlevel=30", "/semaphore=X%d*.SEM /errorlevel=31",
              "/semaphore=RES%d.? /errorlevel=0", "/semaphore=JOB%d-*.RDY /errorlevel=33 /waittime=60",
              "/semaphore=OUTBOUND-%d-*.FLAG /errorlevel=34 /sincetime=300"]
    return [shapes[i % 5] % i for i in range(n)]


def program_copy(args, name, settings):
    """The program in a directory of its own with its own settings file."""
    d = os.path.join(args.work, name)
    os.makedirs(d, exist_ok=True)
    shutil.copy2(args.program, os.path.join(d, M.PROGRAM))
    M.write_settings(os.path.join(d, M.SETTINGS_FILE), settings)
    return os.path.join(d, M.PROGRAM)


def fd_system(args, name):
    """An FD system whose system and semaphore directory is work/NAME (C:\\NAME\\), with the
    10-record event file."""
    d = os.path.join(args.work, name.lower())
    os.makedirs(d, exist_ok=True)
    M.fixture(args.fixture, "setup", os.path.join(d, "SETUP.FD"), "--system-dir", "C:\\%s\\" % name,
              "--semaphore-dir", "C:\\%s\\" % name)
    shutil.copyfile(os.path.join(args.work, "fd%d" % M.IDLE_EVENTS, "EVENT1.FD"), os.path.join(d, "EVENT1.FD"))
    return d


def env_for(args, fd_name, **extra):
    env = M.base_env()
    env.update({"HOME": args.work, "FD": "C:\\%s" % fd_name, "TASK": "1", "VIDEO": "DOS",
                "TARVIK_DRIVE_C": args.work})
    env.update(extra)
    return env


# --- Start-up ----------------------------------------------------------------

def measure_startup(args):
    exit_dir = os.path.join(args.work, "exit%d" % M.IDLE_EVENTS)
    floor_dir = os.path.join(args.work, "exit%df" % M.IDLE_EVENTS)
    os.makedirs(floor_dir, exist_ok=True)
    for f in ("SETUP.FD", "EVENT1.FD"):
        shutil.copyfile(os.path.join(exit_dir, f), os.path.join(floor_dir, f))
    settings = os.path.join(args.work, M.SETTINGS_FILE)
    program_env = M.program_env(args.work, M.IDLE_EVENTS, "EXIT")
    subjects = [
        ("true", ["/bin/true"], M.base_env(), None, 0),
        ("same_work", [args.floors["start3"], settings, os.path.join(floor_dir, "SETUP.FD"),
                       os.path.join(floor_dir, "EVENT1.FD"), floor_dir], M.base_env(),
         os.path.join(floor_dir, "FDXIT1.5"), 5 << 8),
        ("same_rules", [args.floors["start3"], settings, os.path.join(floor_dir, "SETUP.FD"),
                        os.path.join(floor_dir, "EVENT1.FD"), floor_dir, "rules"], M.base_env(),
         os.path.join(floor_dir, "FDXIT1.5"), 5 << 8),
        ("tarvik", [os.path.join(args.work, M.PROGRAM)], program_env, os.path.join(exit_dir, "FDXIT1.5"), 5 << 8),
    ]
    master, slave = os.openpty()
    plan = os.path.join(args.work, "startup3.plan")
    with open(plan, "w") as f:
        f.write("tty %s\nrounds %d\n" % (os.ttyname(slave), args.startup_rounds))
        for name, argv, env, touch, status in subjects:
            f.write("subject %s %d\n" % (name, status))
            if touch:
                f.write("touch %s\n" % touch)
            for k, v in env.items():
                f.write("env %s=%s\n" % (k, v))
            for a in argv:
                f.write("arg %s\n" % a)
            f.write("end\n")
    r = subprocess.run([args.runner, plan], capture_output=True, text=True)
    os.close(master)
    os.close(slave)
    if r.returncode != 0:
        sys.exit("spawn_runner failed: %s" % r.stderr)
    runs = {s[0]: [] for s in subjects}
    for line in r.stdout.split("\n"):
        if line:
            name, wall, user, system, faults, _status = line.split()
            runs[name].append({"wall": int(wall) / 1e9, "cpu": (int(user) + int(system)) / 1e6,
                               "faults": int(faults)})
    res = {}
    calls = {}
    for name, argv, env, touch, _status in subjects:
        calls[name] = startup_calls(argv, env, touch)
    for name, rs in runs.items():
        res[name] = {"wall": figure([x["wall"] for x in rs]), "cpu": figure([x["cpu"] for x in rs]),
                     "faults": statistics.median([x["faults"] for x in rs]), "runs": len(rs),
                     "calls": calls.get(name)}
    # Pair by pair: the runs of one round are next to each other.
    for floor in ("true", "same_work", "same_rules"):
        res["tarvik"]["vs_" + floor] = figure([a["wall"] / b["wall"] for a, b in zip(runs["tarvik"], runs[floor])])
    return res


def startup_calls(argv, env, touch):
    """System calls of one start-up (strace -f -c), or None without strace."""
    if not shutil.which("strace"):
        return None
    if touch:
        open(touch, "w").close()
    r = subprocess.run(["strace", "-f", "-c", "-o", "/dev/stdout", "--"] + argv, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True)
    for line in r.stdout.split("\n"):
        f = line.split()
        if f and f[-1] == "total":
            return int(f[3]) if len(f) >= 5 else int(f[2])
    return None


# --- Waiting without the clock line ------------------------------------------

def wait_for_lines(paths, pids, timeout=60):
    deadline = time.monotonic() + timeout
    for p in paths:
        while True:
            with open(p, "rb") as f:
                if M.WAITING in f.read():
                    break
            for pid in pids:
                done, status = os.waitpid(pid, os.WNOHANG)
                if done:
                    sys.exit("a subject ended early (status %d); see %s" % (status, p))
            if time.monotonic() > deadline:
                sys.exit("no Waiting line in %s" % p)
            time.sleep(0.05)


def measure_idle(args, count, variants):
    """`count` tarvik instances and as many floor loops, plus one of each
    variant (name -> (argv, env)), from the same moment over the window."""
    sem_dir = os.path.join(args.work, "sem%d" % M.IDLE_SEM)
    base = (os.path.join(args.work, M.PROGRAM), dict(M.program_env(args.work, M.IDLE_EVENTS), TARVIK_CLOCK="off"))
    subjects = [("tarvik", base)] * count + [("floor", ([args.floors["scan10"], sem_dir], M.base_env()))] * count
    subjects += [(name, v) for name, v in variants.items()]
    devnull = os.open(os.devnull, os.O_RDONLY)
    pids, paths = [], []
    for i, (name, (argv, env)) in enumerate(subjects):
        path = os.path.join(args.work, "idle3-%d-%s-%d.out" % (count, name, i))
        with open(path, "wb") as out:
            argv = argv if isinstance(argv, list) else [argv]
            pids.append(M.spawn(argv, env, None, out.fileno(), devnull))
        paths.append(path)
    os.close(devnull)
    try:
        wait_for_lines(paths, pids)
        M.at_half_second()
        start = [M.proc_figures(p) for p in pids]
        t0 = time.monotonic()
        time.sleep(args.idle_seconds)
        end = [M.proc_figures(p) for p in pids]
        window = time.monotonic() - t0
    finally:
        for pid in pids:
            M.end_session(pid)
    by = {}
    for (name, _), a, b in zip(subjects, start, end):
        by.setdefault(name, []).append({"cpu": b["cpu"] - a["cpu"], "wakeups": (b["wakeups"] - a["wakeups"]) / window,
                                        "hwm_kib": b["hwm_kib"]})
    res = {"window": window, "count": count}
    for name, rows in by.items():
        res[name] = {"cpu": figure([r["cpu"] for r in rows]), "wakeups": figure([r["wakeups"] for r in rows]),
                     "total_cpu": sum(r["cpu"] for r in rows), "hwm_kib": statistics.median(r["hwm_kib"] for r in rows)}
    floor_cpu = res["floor"]["cpu"]["median"]
    for name in by:
        res[name]["vs_floor"] = figure([r["cpu"] / max(1e-9, floor_cpu) for r in by[name]])
    return res


def measure_clock_idle(args):
    """tarvik with its clock line on a pseudo-terminal against the same-work
    loop (`floor_scan10 DIR rules-clock`: the clock line each second, the scan
    of the same names every 10 s under the program's rules), from the same
    moment over the window; CPU from the scheduler's count."""
    sem_dir = os.path.join(args.work, "sem%d" % M.IDLE_SEM)
    subjects = {
        "tarvik": ([os.path.join(args.work, M.PROGRAM)], M.program_env(args.work, M.IDLE_EVENTS)),
        "floor": ([args.floors["scan10"], sem_dir, "rules-clock", "FDXIT1.*"] + M.CONFIGURED,
                  M.program_env(args.work, M.IDLE_EVENTS)),
    }
    ptys = {s: M.Pty(*os.openpty()) for s in subjects}
    paths = {s: os.path.join(args.work, "clock3-%s.out" % s) for s in subjects}
    pids = {}
    for s, (argv, env) in subjects.items():
        with open(paths[s], "wb") as out:
            pids[s] = M.spawn(argv, env, os.ttyname(ptys[s].slave), out.fileno())
        os.close(ptys[s].slave)
    try:
        wait_for_lines(list(paths.values()), list(pids.values()))
        M.at_half_second()
        cuts = []
        t0 = time.monotonic()
        step = 10.0
        for i in range(int(args.idle_seconds // step) + 1):
            time.sleep(max(0.0, t0 + i * step - time.monotonic()))
            cuts.append({s: M.proc_figures(p) for s, p in pids.items()})
        window = time.monotonic() - t0
    finally:
        for pid in pids.values():
            M.end_session(pid)
        for s in ptys:
            os.close(ptys[s].master)
    res = {"window": window}
    for s in subjects:
        res[s] = {"cpu": cuts[-1][s]["cpu"] - cuts[0][s]["cpu"],
                  "wakeups": (cuts[-1][s]["wakeups"] - cuts[0][s]["wakeups"]) / window}
    res["sub"] = [(b["tarvik"]["cpu"] - a["tarvik"]["cpu"]) / max(1e-9, b["floor"]["cpu"] - a["floor"]["cpu"])
                  for a, b in zip(cuts, cuts[1:])]
    res["ratio"] = res["tarvik"]["cpu"] / max(1e-9, res["floor"]["cpu"])
    return res


def trace_scans(args, argv, env, seconds=41):
    """System calls per scan of a waiting program (strace over two scans or
    more): the calls between two idle waits that read a directory."""
    strace = shutil.which("strace")
    if not strace:
        return None
    out = os.path.join(args.work, "trace3-%d.txt" % random.randrange(1 << 30))
    devnull = os.open(os.devnull, os.O_RDONLY)
    with open(os.devnull, "wb") as sink:
        pid = M.spawn([strace, "-f", "-qq", "-o", out] + argv, env, None, sink.fileno(), devnull)
    os.close(devnull)
    time.sleep(seconds)
    M.end_session(pid)
    passes, current = [], []
    with open(out) as f:
        for line in f:
            call = line.split(None, 1)[1].split("(", 1)[0] if " " in line else ""
            if call in ("poll", "clock_nanosleep", "nanosleep", "ppoll"):
                if any(c in ("getdents64", "openat", "newfstatat") for c in current):
                    passes.append(current)
                current = []
            elif call:
                current.append(call)
    scans = passes[2:]  # the first is the start-up's, the second may still resolve what is missing
    if not scans:
        return None
    calls = statistics.median(len(p) for p in scans)
    listings = statistics.median(sum(1 for c in p if c == "getdents64") for p in scans)
    return {"calls": calls, "getdents64": listings, "scans": len(scans)}


# --- A scan with 100 entries -------------------------------------------------

def measure_scan_entries(args):
    res = {}
    for n in (100, 10_000):
        d = os.path.join(args.work, "sem%d" % n)
        if not os.path.isdir(d):
            continue
        rows = {"program": [], "floor": [], "listings": None}
        for _ in range(args.reps):
            out = subprocess.run([args.scan_bench, "--benchmark_filter=^sem_poll/%d$" % n,
                                  "--benchmark_min_time=%g" % args.min_time, "--benchmark_format=csv",
                                  "%d=%s" % (n, d)], capture_output=True, text=True,
                                 env=dict(os.environ, TASK="1", TARVIK_BENCH_ENTRIES=str(ENTRIES)))
            line = [ln for ln in out.stdout.split("\n") if ln.startswith('"sem_poll/')][0].split(",")
            head = [h.strip('"') for h in [ln for ln in out.stdout.split("\n") if ln.startswith("name,")][0].split(",")]
            unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[line[head.index("time_unit")]]
            rows["program"].append(float(line[head.index("real_time")]) * unit)
            if "listings" in head:
                rows["listings"] = float(line[head.index("listings")])
            floor = subprocess.run([args.floors["dirpass"], d, "%g" % args.min_time], capture_output=True, text=True)
            words = floor.stdout.split()
            rows["floor"].append(float(words[words.index("per_pass_ns") + 1]) * 1e-9)
        res[n] = {"program": figure(rows["program"]), "floor": figure(rows["floor"]),
                  "ratio": figure([a / b for a, b in zip(rows["program"], rows["floor"])]),
                  "listings": rows["listings"]}
    return res


# --- Notification ------------------------------------------------------------

def notice_latency(args, argv, env, sem_dir, runs, out_name):
    times = []
    for i in range(runs):
        for f in os.listdir(sem_dir):
            if f.upper().startswith("FDXIT1."):
                os.unlink(os.path.join(sem_dir, f))
        path = os.path.join(args.work, "%s-%d.out" % (out_name, i))
        devnull = os.open(os.devnull, os.O_RDONLY)
        with open(path, "wb") as out:
            pid = M.spawn(argv, env, None, out.fileno(), devnull)
        os.close(devnull)
        wait_for_lines([path], [pid])
        time.sleep(random.uniform(0.3, 1.3))
        t0 = time.monotonic()
        os.close(os.open(os.path.join(sem_dir, "FDXIT1.5"), os.O_CREAT | os.O_WRONLY, 0o644))
        _, status, _ = os.wait4(pid, 0)
        times.append(time.monotonic() - t0)
        if status != 5 << 8:
            sys.exit("%s ended with status %d" % (out_name, status))
    return figure(times)


def measure_notify(args):
    sem_dir = fd_system(args, "NOTIFY")
    program = os.path.join(args.work, M.PROGRAM)
    on = env_for(args, "NOTIFY", TARVIK_CLOCK="off", TARVIK_NOTIFY="on")
    off = env_for(args, "NOTIFY", TARVIK_CLOCK="off")
    return {"on": notice_latency(args, [program], on, sem_dir, args.notify_runs, "notify-on"),
            "floor": notice_latency(args, [args.floors["scan10"], sem_dir, "notify"], M.base_env(), sem_dir,
                                    args.notify_runs, "notify-floor"),
            "off": notice_latency(args, [program], off, sem_dir, max(3, args.notify_runs // 5), "notify-off")}


# --- The report --------------------------------------------------------------

def report(args, m, startup, idle, variants_trace, scans, notify, clock_idle):
    t = startup["tarvik"]
    lines = ["", "## The wait and the start-up against same-work floors", "",
             "Measured by `bench/round3.py` in the same run (machine as above: %s). Each figure is a median" % m,
             "with its per-run spread, p10–p90 (ratios: of the pairs of runs next to each other).", ""]
    idle1 = idle[1]
    wake_off = idle1["tarvik"]["wakeups"]["median"]
    cpu_off = idle1["tarvik"]["vs_floor"]
    sub = clock_idle["sub"]
    targets = [
        ("idle, clock on, against a C loop with the same clock line and scan ≤ 1.15×",
         "%.2f× (%.2f–%.2f)" % (clock_idle["ratio"], min(sub), max(sub)), clock_idle["ratio"] <= 1.15),
        ("wake-ups a second, clock on ≤ 1.05", "%.3f" % clock_idle["tarvik"]["wakeups"],
         clock_idle["tarvik"]["wakeups"] <= 1.05),
        ("idle, clock off, against a C loop that scans every 10 s ≤ 1.1×", fmt_ratio(cpu_off), cpu_off["median"] <= 1.1),
        ("wake-ups a second, clock off ≤ 0.15", "%.3f (%.3f–%.3f)" % (wake_off, idle1["tarvik"]["wakeups"]["p10"],
                                                                    idle1["tarvik"]["wakeups"]["p90"]),
         wake_off <= 0.15),
        ("start-up to the exit against the same-work C program ≤ 1.15×", fmt_ratio(t["vs_same_work"]),
         t["vs_same_work"]["median"] <= 1.15),
    ]
    if scans.get(100):
        targets.append(("listings a scan with %d entries = 1" % ENTRIES, "%g" % scans[100]["listings"],
                        scans[100]["listings"] == 1))
    targets.append(("FD exit semaphore noticed, TARVIK_NOTIFY=on, local disk ≤ 50 ms median",
                    fmt_spread_time(notify["on"]), notify["on"]["median"] <= 0.05))
    lines += ["| Target | Measured: median (p10–p90) | Result |", "|---|---|---|"]
    lines += ["| %s | %s | %s |" % (a, b, verdict(c)) for a, b, c in targets]
    lines += ["", "### Start-up to the exit", "",
              "Spawned by `bench/spawn_runner.c` (posix_spawn in a session of its own, a pseudo-terminal as",
              "standard input and controlling terminal, output a pipe read to the end, timed to wait4), %d rounds" %
              args.startup_rounds,
              "with the order turned each round. The same-work floor, `bench/floor_start3.c`, reads the settings,",
              "`SETUP.FD` with its two CRC-32s, the event file in 64 KiB blocks, lists the semaphore directory,",
              "takes `FDXIT1.5` by a rename and a deletion and writes the program's lines; tarvik (VIDEO=DOS)",
              "does its whole start-up and ends on the same semaphore with errorlevel 5. The same program with",
              "`rules` makes, besides, the system calls that the program's rules add (the sharing rules' trial",
              "locks and the event file's read lock, the DOS handle reservation and the wait's descriptors, a poll",
              "before each write, each directory looked for as the FD system spells it, the mount table and the",
              "way to the semaphore directory, the take under a name naming its taker): what those rules cost.", "",
              "| Subject | Runs | Wall: median (p10–p90) | / true | / same-work floor | / same work and rules | CPU |"
              " Minor faults | System calls |",
              "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for name, label in (("true", "/bin/true"), ("same_work", "same-work C program"),
                        ("same_rules", "same-work C program with the rules"), ("tarvik", "tarvik")):
        s = startup[name]
        lines.append("| %s | %d | %s | %s | %s | %s | %s | %d | %s |" % (
            label, s["runs"], fmt_spread_time(s["wall"]),
            fmt_ratio(s["vs_true"]) if "vs_true" in s else "",
            fmt_ratio(s["vs_same_work"]) if "vs_same_work" in s else "",
            fmt_ratio(s["vs_same_rules"]) if "vs_same_rules" in s else "", fmt_time(s["cpu"]["median"]),
            s["faults"], "%d" % s["calls"] if s.get("calls") else ""))
    lines += ["", "### Waiting with the clock line", "",
              "tarvik with its clock line on a pseudo-terminal (its controlling terminal and standard input), output",
              "to a file, against `floor_scan10 DIR rules-clock` on a terminal of its own: once a second the time",
              "read, a poll for room and the clock line written, a sleep to just past the next second in a poll of",
              "the terminal; every 10 s the same scan as the rules loop below. From the same moment, %d s; the" %
              args.idle_seconds,
              "spread is over the 10-second sub-windows.", "",
              "| Subject | CPU over the window | wake-ups a second |", "|---|---:|---:|",
              "| tarvik | %s | %.3f |" % (fmt_time(clock_idle["tarvik"]["cpu"]), clock_idle["tarvik"]["wakeups"]),
              "| the same-work loop | %s | %.3f |" % (fmt_time(clock_idle["floor"]["cpu"]), clock_idle["floor"]["wakeups"])]
    lines += ["", "### Waiting without the clock line", "",
              "`TARVIK_CLOCK=off`, output to a file, standard input `/dev/null`, no controlling terminal; the",
              "semaphore directory of %d files, five entries (as above). The floor, `bench/floor_scan10.c`," % M.IDLE_SEM,
              "reads the same directory every 10 s and sleeps between. N instances of each from the same moment,",
              "%d s; CPU from `/proc/<pid>/schedstat` of the program's own process (on a local disk there is no" %
              args.idle_seconds,
              "helper process), wake-ups its voluntary context switches. Spreads are over the instances.", "",
              "| Instances | tarvik CPU each | floor CPU each | tarvik / floor | tarvik wake-ups/s | floor wake-ups/s |"
              " CPU of all tarvik |", "|---:|---:|---:|---:|---:|---:|---:|"]
    for n in sorted(idle):
        r = idle[n]
        lines.append("| %d | %s | %s | %s | %.3f | %.3f | %s |" % (
            n, fmt_spread_time(r["tarvik"]["cpu"]), fmt_time(r["floor"]["cpu"]["median"]),
            fmt_ratio(r["tarvik"]["vs_floor"]), r["tarvik"]["wakeups"]["median"], r["floor"]["wakeups"]["median"],
            fmt_time(r["tarvik"]["total_cpu"])))
    lines += ["", "Beside the single instance, from the same moment:", "",
              "| Variant | CPU over the window | / floor | wake-ups/s | system calls a scan | getdents64 a scan |",
              "|---|---:|---:|---:|---:|---:|"]
    for name, label in (("tarvik", "five entries"), ("entries100", "%d entries" % ENTRIES),
                        ("missing", "five entries and one whose directory is missing (`C:\\QUIET\\NOSUCH\\EXIT.FLG`)"),
                        ("floor_rules", "the C loop with the program's rules (`floor_scan10 DIR rules`), five entries")):
        if name not in idle1:
            continue
        r = idle1[name]
        tr = variants_trace.get(name) or {}
        lines.append("| %s | %s | %s | %.3f | %s | %s |" % (
            label, fmt_time(r["cpu"]["median"]), fmt_ratio(r["vs_floor"]), r["wakeups"]["median"],
            "%g" % tr["calls"] if tr else "", "%g" % tr["getdents64"] if tr else ""))
    lines += ["", "### A scan with %d entries" % ENTRIES, "",
              "`scan_bench` with `TARVIK_BENCH_ENTRIES=%d` (the five shapes, each name its own, none matching)," % ENTRIES,
              "hot, against one raw pass (`bench/floor_dirpass.c`), %d repetitions; listings counted by the" % args.reps,
              "program's own directory reader.", "",
              "| Files | scan | raw pass | scan / raw | listings a scan |", "|---:|---:|---:|---:|---:|"]
    for n in sorted(scans):
        s = scans[n]
        lines.append("| %s | %s | %s | %s | %g |" % (M.n_(n), fmt_spread_time(s["program"]),
                                                   fmt_spread_time(s["floor"]), fmt_ratio(s["ratio"]), s["listings"]))
    lines += ["", "### An FD exit semaphore noticed", "",
              "From the creation of `FDXIT1.5` (at a random moment 0.3–1.3 s after the \"Waiting\" line) to the",
              "end of the process as its parent sees it; %d runs each (fewer without notices)." % args.notify_runs, "",
              "| Subject | noticed and ended after: median (p10–p90) |", "|---|---:|",
              "| tarvik, TARVIK_NOTIFY=on | %s |" % fmt_spread_time(notify["on"]),
              "| C inotify waiter (`floor_scan10 DIR notify`) | %s |" % fmt_spread_time(notify["floor"]),
              "| tarvik without notices (the 10-second scan) | %s |" % fmt_spread_time(notify["off"])]
    lines += ["", "### What stands in the way", ""]
    lines += stands_in_the_way(startup, idle, scans, notify, clock_idle)
    return "\n".join(lines) + "\n"


def stands_in_the_way(startup, idle, scans, notify, clock_idle):
    out = []
    if clock_idle["ratio"] > 1.15:
        out.append("- **Idle with the clock line** (%.2f× the same-work loop): both make the same calls a second "
                   "(the time, a poll for room, the line, a poll of the terminal that sleeps) and the same scan "
                   "every 10 s; beyond them tarvik formats the line through its console layer (the clock line's "
                   "place, the bytes shown plain) and, each second, looks whether the scheduled exit, a held file's "
                   "reload or a scan is due. *The program's rules ask for* the pass each second (the clock, the "
                   "keys, the due exit); the rest is the program's own code path." % clock_idle["ratio"])
    t = startup["tarvik"]
    if t["vs_same_work"]["median"] > 1.15:
        work, ruled, own = (startup[n]["wall"]["median"] for n in ("same_work", "same_rules", "tarvik"))
        gap = own - work
        share = (ruled - work) / gap if gap > 0 else 0.0
        out.append("- **Start-up** (%s the same-work floor, %s /bin/true; %s the same work under the same "
                   "rules): of the %s between tarvik and the same-work floor, the rules' system calls take %s "
                   "(%.0f%%): tarvik opens every file under the DOS sharing rules (a trial lock on the sharing "
                   "byte, the event file's read lock), reserves its handles (the DOS handle reservation, nine "
                   "copies) and makes sure of the descriptors the wait needs, polls before each write so that no "
                   "write can hang, finds each directory in its DOS letter case, reads the mount table to tell that "
                   "the directory is local, and takes the semaphore under a name that names its taker (the machine "
                   "and boot identity, the process's start time). *The program's rules ask for* all of these. The "
                   "rest is the program's own: the loader's work on a larger program (its relocations and page "
                   "faults) and its user-space work beyond the floor's." % (
                       fmt_ratio(t["vs_same_work"]), fmt_ratio(t["vs_true"]), fmt_ratio(t["vs_same_rules"]),
                       fmt_time(gap), fmt_time(ruled - work), 100 * share))
    i1 = idle[1]["tarvik"]
    if i1["vs_floor"]["median"] > 1.1:
        ruled = idle[1].get("floor_rules")
        vs_rules = ""
        if ruled:
            vs_rules = "; %.2f× the same loop under the program's rules, which uses %s" % (
                i1["cpu"]["median"] / max(1e-9, ruled["cpu"]["median"]), fmt_time(ruled["cpu"]["median"]))
        out.append("- **Idle without the clock line** (%s the loop that scans every 10 s, with as many wake-ups%s): "
                   "the wake-ups are the floor's, one a scan; the rest is what a scan does beyond one reading of "
                   "the directory: the mount table's poll (and its reading whenever the machine's mounts changed), "
                   "the directory looked for as the FD system spells it before its spelling on disk, its identity "
                   "noted, every name put in its 8.3 form and tried against the patterns by the DOS wildcard rules "
                   "(a take's hidden names and the names DOS can't hold passed over), and a sleep that a change of "
                   "the system clock ends; after 10 s asleep the caches are cold, which the floor's few "
                   "instructions hardly feel. *The program's rules ask for* each of these: the matching is the DOS "
                   "wildcard rules on every name, and the question about the directory keeps a hanging network "
                   "directory off the program's thread. The scan is planned once for the settings. The rest, "
                   "beside the rules' loop, is the program's own code path through its layers." % (
                       fmt_ratio(i1["vs_floor"]), vs_rules))
    if notify["on"]["median"] > 0.05:
        out.append("- **Notification**: %s, where the C waiter takes %s." % (
            fmt_spread_time(notify["on"]), fmt_spread_time(notify["floor"])))
    for n, s in sorted(scans.items()):
        if s["ratio"]["median"] > 1.3:
            out.append("- **A scan with %d entries, %s files** (%s a raw pass): one listing; each name is put in "
                       "its 8.3 form and tried against the patterns that begin with its first letter and those "
                       "that begin with a wildcard (of %d); at few files, the patterns' preparation at each scan "
                       "(%d patterns compiled, the index of first letters made) weighs against a pass that reads "
                       "only a hundred names. *The program's rules ask for* the matching of every name by the DOS "
                       "wildcard rules." % (ENTRIES, M.n_(n), fmt_ratio(s["ratio"]), ENTRIES + 1, ENTRIES + 1))
    if not out:
        out.append("- Every target of this part is met.")
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--program", required=True)
    p.add_argument("--fixture", required=True)
    p.add_argument("--scan-bench", required=True)
    p.add_argument("--floors", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--out", required=True, help="the report, to which this part is appended")
    p.add_argument("--idle-seconds", type=float, default=60)
    p.add_argument("--startup-rounds", type=int, default=200)
    p.add_argument("--notify-runs", type=int, default=15)
    p.add_argument("--reps", type=int, default=5)
    p.add_argument("--min-time", type=float, default=0.5)
    p.add_argument("--crowds", default=",".join(map(str, CROWDS)))
    a = p.parse_args()
    a.work = os.path.abspath(a.work)
    a.program, a.fixture, a.scan_bench, a.out = (os.path.abspath(x) for x in (a.program, a.fixture, a.scan_bench, a.out))
    floors = os.path.abspath(a.floors)
    a.floors = {n: os.path.join(floors, "floor_" + n) for n in ("start3", "scan10", "dirpass")}
    a.runner = os.path.join(floors, "spawn_runner")
    crowds = sorted(set([1] + [int(x) for x in a.crowds.split(",") if x]))
    ns = SimpleNamespace(work=a.work, program=a.program, fixture=a.fixture, scan_sizes=[100, 10_000])
    M.note("round three: fixtures in %s" % a.work)
    M.prepare(ns)
    os.makedirs(os.path.join(a.work, QUIET_DIR), exist_ok=True)
    os.chdir(a.work)
    variants = {
        "entries100": (program_copy(a, "entries100", entry_lines(ENTRIES)),
                       dict(M.program_env(a.work, M.IDLE_EVENTS), TARVIK_CLOCK="off")),
        "missing": (program_copy(a, "missing", M.SETTINGS + [MISSING_ENTRY]),
                    dict(M.program_env(a.work, M.IDLE_EVENTS), TARVIK_CLOCK="off")),
        "floor_rules": ([a.floors["scan10"], os.path.join(a.work, "sem%d" % M.IDLE_SEM), "rules", "FDXIT1.*"] +
                        M.CONFIGURED, M.base_env()),
    }
    M.note("round three: start-up, %d rounds through the C runner" % a.startup_rounds)
    startup = measure_startup(a)
    idle = {}
    for n in crowds:
        M.note("round three: %d instance(s) waiting without the clock line, %d s" % (n, a.idle_seconds))
        idle[n] = measure_idle(a, n, variants if n == 1 else {})
    M.note("round three: waiting with the clock line against the same-work loop, %d s" % a.idle_seconds)
    clock_idle = measure_clock_idle(a)
    M.note("round three: system calls a scan (strace)")
    base = dict(M.program_env(a.work, M.IDLE_EVENTS), TARVIK_CLOCK="off")
    traces = {"tarvik": trace_scans(a, [os.path.join(a.work, M.PROGRAM)], base)}
    for name, (argv, env) in variants.items():
        if not name.startswith("floor"):
            traces[name] = trace_scans(a, [argv], env)
    M.note("round three: a scan with %d entries" % ENTRIES)
    scans = measure_scan_entries(a)
    M.note("round three: an FD exit semaphore noticed, %d runs" % a.notify_runs)
    notify = measure_notify(a)
    m = M.machine()
    text = report(a, "%s, %d cores, %s" % (m["cpu"], m["cores"], m["kernel"]), startup, idle, traces, scans, notify,
                  clock_idle)
    with open(a.out, "a") as f:
        f.write(text)


if __name__ == "__main__":
    main()
