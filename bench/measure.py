#!/usr/bin/env python3
"""Measures what tarvik costs on this machine and writes the report.

bench/run.sh builds the programs and calls this; see docs/BENCHMARKS.md for
what is measured and why. Everything runs on fixtures in a work directory:
an FD system (drive C: is the work directory), event files of 10, 10,000 and
1,000,000 records, and semaphore directories of 100, 10,000 and 100,000
files that match none of the watched names.
"""

import argparse
import datetime
import fcntl
import json
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import termios
import time

TASK = 1
WAITING = b"Waiting for semaphore or event"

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

SEM_SIZES = [100, 10_000, 100_000]
EVENT_SIZES = [10, 10_000, 1_000_000]

# Targets.
MAX_WAKEUPS_PER_S = 1.1          # "about one a second"
MIN_CPU_RATIO = 20.0             # shell loop CPU / tarvik CPU
MAX_STARTUP_RATIO = 3.0          # start-up with 10 records / /bin/true
LINEAR_SLACK = 1.25              # time ratio may exceed the size ratio by this much


# --- Fixtures ---------------------------------------------------------------

def packed_date(d):
    return ((d.year - 1980) << 9) | (d.month << 5) | d.day


def event_records(count, today):
    """`count` records as FD writes them: one offset record in ten, the rest
    exit events on every day or on chosen weekdays, all marked as fired
    today, so that none falls due during a run (the next is due tomorrow)."""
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
    block = b"".join(pattern)
    whole, rest = divmod(count, 10)
    return block * whole + b"".join(pattern[:rest])


def fixture(tool, *args):
    r = subprocess.run([tool] + [str(a) for a in args], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("tarvik-fixture %s failed: %s%s" % (" ".join(map(str, args)), r.stdout, r.stderr))


def fill_semaphore_dir(path, count):
    """`count` files, none matching a watched name: nine in ten 8.3 names of
    other tasks and programs, one in ten long host names."""
    if os.path.isdir(path):
        names = os.listdir(path)
        if len(names) == count:
            return
        shutil.rmtree(path)
    os.makedirs(path)
    for i in range(count):
        if i % 10 == 9:
            name = "mail-queue-%07d.partial" % i
        else:
            name = "N%07d.%s" % (i, ("TMP", "DAT", "LOG", "BAK")[i % 4])
        fd = os.open(os.path.join(path, name), os.O_CREAT | os.O_WRONLY, 0o644)
        os.close(fd)


def prepare(args):
    work = args.work
    os.makedirs(work, exist_ok=True)
    today = datetime.date.today()
    shutil.copy2(args.program, os.path.join(work, "TARVIK"))
    with open(os.path.join(work, "TARVIK.CFG"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in SETTINGS))
    for n in SEM_SIZES:
        fill_semaphore_dir(os.path.join(work, "SEM%d" % n), n)
    for n in EVENT_SIZES:
        fd_dir = os.path.join(work, "FD%d" % n)
        os.makedirs(fd_dir, exist_ok=True)
        fixture(args.fixture, "setup", os.path.join(fd_dir, "SETUP.FD"),
                "--system-dir", "C:\\FD%d\\" % n, "--semaphore-dir", "C:\\SEM100\\")
        # The records are raw bytes already; written as they are.
        with open(os.path.join(fd_dir, "EVENT1.FD"), "wb") as f:
            f.write(event_records(n, today))


def program_env(work, fd_dir):
    return {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": work,
        "TZ": os.environ.get("TZ", ":/etc/localtime"),
        "LANG": "C",
        "FD": "C:\\%s" % fd_dir,
        "TASK": str(TASK),
        "VIDEO": "DOS",
        "TARVIK_DRIVE_C": work,
    }


# --- Process figures --------------------------------------------------------

def proc_figures(pid):
    """CPU seconds (exact, from the scheduler), context switches and peak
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
        "switches": int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"]),
        "hwm_kib": int(status["VmHWM"].split()[0]),
    }


def end_process(pid, sig=signal.SIGTERM):
    """Ends a process (and its process group) and returns its resource
    usage, its waited-for descendants included."""
    try:
        os.killpg(pid, sig)
    except ProcessLookupError:
        pass
    _, status, usage = os.wait4(pid, 0)
    return status, usage


def usage_figures(u):
    return {"cpu": u.ru_utime + u.ru_stime, "switches": u.ru_nvcsw + u.ru_nivcsw, "maxrss_kib": u.ru_maxrss}


def controlling_terminal():
    # The program gets a terminal of its own as the operator's would be.
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def start_program(work, fd_dir, stdout, pty_slave):
    return subprocess.Popen([os.path.join(work, "TARVIK")], cwd=work, env=program_env(work, fd_dir),
                            stdin=pty_slave, stdout=stdout, stderr=subprocess.STDOUT,
                            preexec_fn=controlling_terminal)


def shell_loop_script(sem_dir):
    tests = " ".join('"$d"/%s' % p for p in [EXIT_PATTERN] + CONFIGURED)
    return ("d=%s; shopt -s nocaseglob; "
            "while sleep 1; do date +%%T; for f in %s; do [ -e \"$f\" ] && break 2; done; done"
            % (sem_dir, tests))


# --- Idle cost --------------------------------------------------------------

def measure_idle(args):
    work = args.work
    sem_dir = os.path.join(work, "SEM100")
    master, slave = os.openpty()
    out_path = os.path.join(work, "idle-tarvik.out")
    with open(out_path, "wb") as out, open(os.path.join(work, "idle-shell.out"), "wb") as shell_out:
        started = time.monotonic()
        prog = start_program(work, "FD10", out, slave)
        shell = subprocess.Popen(["bash", "-c", shell_loop_script(sem_dir)], stdin=subprocess.DEVNULL,
                                 stdout=shell_out, stderr=subprocess.STDOUT, start_new_session=True)
        # The waiting window starts when the program says it waits.
        while True:
            with open(out_path, "rb") as f:
                if WAITING in f.read():
                    break
            if prog.poll() is not None:
                sys.exit("tarvik ended during start-up (exit %d); see %s" % (prog.returncode, out_path))
            time.sleep(0.005)
        window_start = time.monotonic()
        first = proc_figures(prog.pid)
        time.sleep(max(0.0, started + args.idle_seconds - time.monotonic()))
        window = time.monotonic() - window_start
        last = proc_figures(prog.pid)
        if prog.poll() is not None or shell.poll() is not None:
            sys.exit("a process of the idle run ended early")
        total = time.monotonic() - started
        _, prog_usage = end_process(prog.pid)
        _, shell_usage = end_process(shell.pid)
    os.close(master)
    os.close(slave)
    with open(out_path, "rb") as f:
        clocks = len(re.findall(rb"\r\d\d:\d\d:\d\d  ", f.read()))
    return {
        "seconds": total,
        "window": window,
        "tarvik_window": {"cpu": last["cpu"] - first["cpu"], "switches": last["switches"] - first["switches"]},
        "tarvik_total": usage_figures(prog_usage),
        "tarvik_hwm_kib": last["hwm_kib"],
        "shell_total": usage_figures(shell_usage),
        "clock_lines": clocks,
    }


# --- Start-up ---------------------------------------------------------------

def time_to_marker(argv, env, marker, stdin_fd):
    """Seconds from the spawn to `marker` on standard output (to the output's
    end when `marker` is None), and the process's peak memory at that moment.
    A process that showed the marker is killed."""
    r, w = os.pipe()
    t0 = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=[
        (os.POSIX_SPAWN_DUP2, stdin_fd, 0), (os.POSIX_SPAWN_DUP2, w, 1), (os.POSIX_SPAWN_DUP2, w, 2),
        (os.POSIX_SPAWN_CLOSE, r), (os.POSIX_SPAWN_CLOSE, w)])
    os.close(w)
    seen = b""
    while True:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        seen += chunk
        if marker is not None and marker in seen:
            break
    elapsed = time.perf_counter() - t0
    hwm = None
    if marker is not None:
        if marker not in seen:
            os.close(r)
            os.waitpid(pid, 0)
            sys.exit("no %r from %s; it wrote: %r" % (marker, argv[0], seen[-400:]))
        hwm = proc_figures(pid)["hwm_kib"]
        os.kill(pid, signal.SIGKILL)
    os.close(r)
    os.waitpid(pid, 0)
    return elapsed, hwm


def measure_startup(args):
    work = args.work
    master, slave = os.openpty()
    results = {}
    true_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    # Interleaved rounds, so that a disturbance of the machine hits every
    # subject alike.
    subjects = [("true", None)] + [("events%d" % n, n) for n in EVENT_SIZES]
    times = {name: [] for name, _ in subjects}
    hwm = {}
    old_cwd = os.getcwd()
    os.chdir(work)  # the program's working directory, as in the idle run
    try:
        for rep in range(args.startup_reps):
            for name, n in subjects:
                if n is not None and n >= 1_000_000 and rep >= max(10, args.startup_reps // 5):
                    continue
                if n is None:
                    t, _ = time_to_marker(["/bin/true"], true_env, None, slave)
                else:
                    t, h = time_to_marker([os.path.join(work, "TARVIK")], program_env(work, "FD%d" % n),
                                          WAITING, slave)
                    hwm[name] = max(hwm.get(name, 0), h)
                times[name].append(t)
    finally:
        os.chdir(old_cwd)
    os.close(master)
    os.close(slave)
    for name, _ in subjects:
        results[name] = {"median": statistics.median(times[name]), "reps": len(times[name]),
                         "q1": statistics.quantiles(times[name], n=4)[0],
                         "q3": statistics.quantiles(times[name], n=4)[2], "hwm_kib": hwm.get(name)}
    return results


# --- Scans ------------------------------------------------------------------

def run_benchmark(binary, dirs, out_json, extra):
    cmd = [binary, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
           "--benchmark_out_format=json", "--benchmark_out=" + out_json] + extra + dirs
    env = dict(os.environ, TASK=str(TASK))
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        sys.exit("%s failed:\n%s" % (binary, r.stdout))
    with open(out_json) as f:
        data = json.load(f)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            if b.get("error_occurred"):
                sys.exit("%s: %s" % (b["name"], b.get("error_message")))
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            medians[b["run_name"]] = b["real_time"] * scale
    return medians, data.get("context", {})


def time_find(sem_dir, reps):
    """Seconds per scan with find: six runs (one per pattern), and one run
    testing all six patterns in one directory read."""
    find = shutil.which("find")
    six = [[find, sem_dir, "-maxdepth", "1", "-iname", p] for p in [EXIT_PATTERN] + CONFIGURED]
    one = [find, sem_dir, "-maxdepth", "1", "("]
    for i, p in enumerate([EXIT_PATTERN] + CONFIGURED):
        one += (["-o"] if i else []) + ["-iname", p]
    one += [")", "-print"]
    devnull = os.open(os.devnull, os.O_WRONLY)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C"}

    def run(argv):
        pid = os.posix_spawn(argv[0], argv, env, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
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


def measure_scans(args):
    work = args.work
    dirs = ["%d=C:\\SEM%d\\" % (n, n) for n in SEM_SIZES]
    os.environ["TARVIK_DRIVE_C"] = work
    medians, context = run_benchmark(args.scan_bench, dirs, os.path.join(work, "scan_bench.json"), [])
    scans = {}
    for n in SEM_SIZES:
        reps = 40 if n <= 10_000 else 15
        six, one = time_find(os.path.join(work, "SEM%d" % n), reps)
        scans[n] = {"sem_poll": medians["sem_poll/%d" % n], "find6": medians["find/%d" % n],
                    "shell_find6": six, "shell_find1": one}
    return scans, context


def measure_load_events(args):
    work = args.work
    dirs = ["%d=C:\\FD%d\\" % (n, n) for n in EVENT_SIZES]
    os.environ["TARVIK_DRIVE_C"] = work
    medians, _ = run_benchmark(args.events_bench, dirs, os.path.join(work, "events_bench.json"), [])
    return {n: medians["load_events/%d" % n] for n in EVENT_SIZES}


# --- Report -----------------------------------------------------------------

def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    load = os.getloadavg()
    return {"cpu": model, "cores": os.cpu_count(), "kernel": platform.release(),
            "system": platform.system(), "load": "%.2f %.2f %.2f" % load}


def fmt_time(s):
    if s >= 1:
        return "%.2f s" % s
    if s >= 1e-3:
        return "%.2f ms" % (s * 1e3)
    return "%.1f µs" % (s * 1e6)


def verdict(ok):
    return "PASS" if ok else "MISS"


def linear_rows(label, sizes, times, unit):
    """Rows comparing each size with the one before: the time ratio against
    the size ratio. Worse than linear: the time grows more than the size
    (with LINEAR_SLACK for noise)."""
    rows, ok_all = [], True
    for a, b in zip(sizes, sizes[1:]):
        size_ratio = b / a
        time_ratio = times[b] / times[a]
        marginal = (times[b] - times[a]) / (b - a)
        ok = time_ratio <= size_ratio * LINEAR_SLACK
        ok_all &= ok
        rows.append("| %s | %s → %s | %.0f× | %.1f× | %s per %s | %s |" % (
            label, "{:,}".format(a), "{:,}".format(b), size_ratio, time_ratio, fmt_time(marginal), unit,
            verdict(ok)))
    return rows, ok_all


def write_report(args, m, idle, startup, scans, load, bench_context):
    lines = []
    add = lines.append
    stamp = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    add("# Benchmarks")
    add("")
    add("What the program costs while it waits, measured on the built program by")
    add("`bench/run.sh` (which rewrites this file). The figures are from one run on the")
    add("machine below; rerun the command on the machine that will run the tasks.")
    add("")
    add("- Date: %s" % stamp)
    add("- Machine: %s, %d cores, %s %s (load average at the start: %s)" % (
        m["cpu"], m["cores"], m["system"], m["kernel"], m["load"]))
    add("- Build: `build/default` (RelWithDebInfo), Google Benchmark %s" % bench_context.get(
        "library_version", "1.7"))
    add("- Fixtures: an FD system whose drive C: is the work directory `%s`;" % os.path.relpath(
        args.work, args.top))
    add("  settings with five semaphore entries (%s) and one key;" % ", ".join(CONFIGURED))
    add("  semaphore directories of %s files, none matching (9 in 10 are 8.3 names, 1 in 10" % ", ".join(
        "{:,}".format(n) for n in SEM_SIZES))
    add("  long host names); event files of %s records (1 in 10 an offset record, the" % ", ".join(
        "{:,}".format(n) for n in EVENT_SIZES))
    add("  rest exit events that fired today, so none falls due). The disk is local, not shared.")
    add("")
    summary = []

    # Idle.
    t_w = idle["tarvik_window"]
    t_t = idle["tarvik_total"]
    s_t = idle["shell_total"]
    wake_rate = t_w["switches"] / idle["window"]
    cpu_ratio = s_t["cpu"] / t_t["cpu"] if t_t["cpu"] > 0 else float("inf")
    add("## Idle cost")
    add("")
    add("Both run side by side for %.0f s: tarvik waiting (semaphore directory of 100 files," % idle["seconds"])
    add("10-record event file), and the loop an operator would otherwise write, a bash loop")
    add("that prints the time and tests the same six names once a second:")
    add("")
    add("```sh")
    add(shell_loop_script("$SEMDIR").replace("; ", ";\n"))
    add("```")
    add("")
    add("CPU is user + system time; wake-ups are voluntary + involuntary context switches.")
    add("\"Whole run\" counts from the start of the process to its end, with every child the")
    add("process waited for (`wait4`); tarvik's waiting window starts at its \"Waiting\" line")
    add("(scheduler CPU time from `/proc/<pid>/schedstat`, switches from `/proc/<pid>/status`).")
    add("")
    add("| Measure | tarvik | shell loop | shell / tarvik |")
    add("|---|---:|---:|---:|")
    add("| CPU, whole run (%.0f s) | %s | %s | %.0f× |" % (idle["seconds"], fmt_time(t_t["cpu"]),
                                                         fmt_time(s_t["cpu"]), cpu_ratio))
    add("| Wake-ups, whole run | %d | %d | %.1f× |" % (t_t["switches"], s_t["switches"],
                                                      s_t["switches"] / max(1, t_t["switches"])))
    add("| CPU while waiting (%.1f s) | %s | | |" % (idle["window"], fmt_time(t_w["cpu"])))
    add("| Wake-ups while waiting | %d (%.2f/s) | | |" % (t_w["switches"], wake_rate))
    add("| Peak resident memory (VmHWM) while waiting | %d KiB | | |" % idle["tarvik_hwm_kib"])
    add("| Clock lines written | %d | %d | |" % (idle["clock_lines"],
                                                  open(os.path.join(args.work, "idle-shell.out"), "rb").read().count(b"\n")))
    add("")
    ok_wake = wake_rate <= MAX_WAKEUPS_PER_S
    ok_cpu = cpu_ratio >= MIN_CPU_RATIO
    summary.append("| At most about 1 wake-up per second while idle (≤ %.1f/s) | %.2f/s | %s |" % (
        MAX_WAKEUPS_PER_S, wake_rate, verdict(ok_wake)))
    summary.append("| Idle CPU at least %.0f× below the shell loop's | %.0f× | %s |" % (
        MIN_CPU_RATIO, cpu_ratio, verdict(ok_cpu)))

    # Scans.
    add("## Scan cost")
    add("")
    add("One scan is the FD exit semaphore search (%s) and the five configured names." % EXIT_PATTERN)
    add("`sem_poll` is the program's own scan (Google Benchmark `bench/scan_bench.cpp`, the time")
    add("advanced 10 s per call so that every call scans; median of 5 repetitions);")
    add("\"find first/next\" the same six searches through the platform's directory search alone.")
    add("`find` runs `find DIR -maxdepth 1 -iname PATTERN` once per pattern, six processes per scan,")
    add("as a script would; \"find, one run\" tests all six patterns in one process and one")
    add("directory read, the cheapest that find can do (median of repeated scans).")
    add("")
    add("| Files | sem_poll | find first/next | find ×6 | sem_poll / find ×6 | find, one run | sem_poll / one run |")
    add("|---:|---:|---:|---:|---:|---:|---:|")
    ok_scan = True
    for n in SEM_SIZES:
        s = scans[n]
        r6 = s["sem_poll"] / s["shell_find6"]
        r1 = s["sem_poll"] / s["shell_find1"]
        ok_scan &= r6 <= 1.0
        add("| %s | %s | %s | %s | %.3f | %s | %.3f |" % ("{:,}".format(n), fmt_time(s["sem_poll"]),
                                                          fmt_time(s["find6"]), fmt_time(s["shell_find6"]), r6,
                                                          fmt_time(s["shell_find1"]), r1))
    add("")
    add("A scan runs once every 10 seconds: at 100,000 files that is %.2f%% of one core." % (
        scans[SEM_SIZES[-1]]["sem_poll"] / 10 * 100))
    add("")
    summary.append("| A scan no slower than find (six runs) at every size | max %.3f of find's time | %s |" % (
        max(scans[n]["sem_poll"] / scans[n]["shell_find6"] for n in SEM_SIZES), verdict(ok_scan)))
    one_ok = all(scans[n]["sem_poll"] <= scans[n]["shell_find1"] for n in SEM_SIZES)

    # Start-up.
    add("## Start-up")
    add("")
    add("From the spawn to the line \"Waiting for semaphore or event\" on standard output")
    add("(VIDEO=DOS, a pipe), then the process is killed; `/bin/true` from the spawn to its end,")
    add("the floor of starting any process. Interleaved rounds, median; the quartiles show the")
    add("spread. Both include the same spawn cost of the measuring script.")
    add("")
    add("| Subject | Runs | Median | Quartiles | / true | Peak memory (VmHWM) |")
    add("|---|---:|---:|---:|---:|---:|")
    base = startup["true"]["median"]
    for name, label in [("true", "/bin/true")] + [("events%d" % n, "tarvik, %s records" % "{:,}".format(n))
                                                  for n in EVENT_SIZES]:
        s = startup[name]
        add("| %s | %d | %s | %s – %s | %.2f× | %s |" % (label, s["reps"], fmt_time(s["median"]),
                                                        fmt_time(s["q1"]), fmt_time(s["q3"]), s["median"] / base,
                                                        "%d KiB" % s["hwm_kib"] if s["hwm_kib"] else ""))
    add("")
    add("`load_events` alone (Google Benchmark `bench/events_bench.cpp`, whole file read each call):")
    add("")
    add("| Records | load_events | per record |")
    add("|---:|---:|---:|")
    for n in EVENT_SIZES:
        add("| %s | %s | %.1f ns |" % ("{:,}".format(n), fmt_time(load[n]), load[n] / n * 1e9))
    add("")
    start_ratio = startup["events10"]["median"] / base
    summary.append("| Start-up with 10 records within %.0f× /bin/true | %.2f× | %s |" % (
        MAX_STARTUP_RATIO, start_ratio, verdict(start_ratio <= MAX_STARTUP_RATIO)))

    # Growth.
    add("## Growth with files and records")
    add("")
    add("Each size against the one before: the time ratio should not exceed the size ratio")
    add("(times %.2f for noise); below it means fixed costs still dominate. The marginal cost is" % LINEAR_SLACK)
    add("the extra time per extra file or record.")
    add("")
    add("| Measure | Sizes | Size ratio | Time ratio | Marginal cost | Linear or better |")
    add("|---|---|---:|---:|---:|---|")
    rows, ok1 = linear_rows("sem_poll", SEM_SIZES, {n: scans[n]["sem_poll"] for n in SEM_SIZES}, "file")
    lines.extend(rows)
    rows, ok2 = linear_rows("load_events", EVENT_SIZES, load, "record")
    lines.extend(rows)
    rows, ok3 = linear_rows("start-up", EVENT_SIZES, {n: startup["events%d" % n]["median"] for n in EVENT_SIZES},
                            "record")
    lines.extend(rows)
    add("")
    summary.append("| Cost linear (or better) in files and records | sem_poll, load_events, start-up | %s |" % (
        verdict(ok1 and ok2 and ok3)))

    add("## Targets")
    add("")
    add("| Target | Measured | Result |")
    add("|---|---|---|")
    lines.extend(summary)
    add("")
    add("For information: a scan %s than one find run testing all six patterns at every size." % (
        "is also faster" if one_ok else "is not always faster"))
    add("")
    add("## Rerun")
    add("")
    add("```sh")
    add("bench/run.sh            # builds build/default with -DTARVIK_BENCH=ON if needed, about 2 minutes")
    add("```")
    add("")
    add("`bench/run.sh --idle-seconds 10` gives a quicker, rougher idle figure. The work")
    add("directory (fixtures, raw Google Benchmark JSON) is `%s`." % os.path.relpath(args.work, args.top))
    text = "\n".join(lines) + "\n"
    with open(args.out, "w") as f:
        f.write(text)
    print(text)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--top", required=True)
    p.add_argument("--program", required=True)
    p.add_argument("--fixture", required=True)
    p.add_argument("--scan-bench", required=True)
    p.add_argument("--events-bench", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--idle-seconds", type=float, default=60)
    p.add_argument("--startup-reps", type=int, default=200)
    args = p.parse_args()
    args.work = os.path.abspath(args.work)
    args.top = os.path.abspath(args.top)

    m = machine()
    print("preparing fixtures in %s" % args.work, flush=True)
    prepare(args)
    print("idle: %.0f s, tarvik and the shell loop side by side" % args.idle_seconds, flush=True)
    idle = measure_idle(args)
    print("start-up: %d rounds" % args.startup_reps, flush=True)
    startup = measure_startup(args)
    print("scans", flush=True)
    scans, context = measure_scans(args)
    print("load_events", flush=True)
    load = measure_load_events(args)
    write_report(args, m, idle, startup, scans, load, context)


if __name__ == "__main__":
    main()
