#!/usr/bin/env python3
"""Measures what tarvik costs on this machine and writes the report.

bench/run.sh builds the programs and calls this; docs/BENCHMARKS.md says what
is measured and how. Everything runs on fixtures in a work directory, which
is drive C: of the FD system: FD systems with event files of 10, 10,000 and
1,000,000 records, and semaphore directories of 100, 10,000 and 100,000 files
that match none of the watched names.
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

SEM_SIZES = [100, 10_000, 100_000]
EVENT_SIZES = [10, 10_000, 1_000_000]
IDLE_SEM = 100      # the semaphore directory of the idle run
IDLE_EVENTS = 10    # and its event file

# Targets.
MAX_WAKEUPS_PER_S = 1.1    # "about one a second"
MIN_CPU_RATIO = 20.0       # shell loop CPU / tarvik CPU
MAX_STARTUP_RATIO = 3.0    # start-up with 10 records / /bin/true
LINEAR_SLACK = 1.25        # a time ratio may exceed the size ratio this much (noise)


def n_(n):
    return "{:,}".format(n)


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


def fill_semaphore_dir(path, count):
    """`count` empty files, none matching a watched name: nine in ten 8.3
    names, one in ten long host names. Kept between runs."""
    if os.path.isdir(path):
        if len(os.listdir(path)) == count:
            return
        shutil.rmtree(path)
    os.makedirs(path)
    for i in range(count):
        if i % 10 == 9:
            name = "mail-queue-%07d.partial" % i
        else:
            name = "N%07d.%s" % (i, ("TMP", "DAT", "LOG", "BAK")[i % 4])
        os.close(os.open(os.path.join(path, name), os.O_CREAT | os.O_WRONLY, 0o644))


def prepare(args):
    work = args.work
    os.makedirs(work, exist_ok=True)
    shutil.copy2(args.program, os.path.join(work, "TARVIK"))
    with open(os.path.join(work, "TARVIK.CFG"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in SETTINGS))
    for n in SEM_SIZES:
        fill_semaphore_dir(os.path.join(work, "SEM%d" % n), n)
    today = datetime.date.today()
    for n in EVENT_SIZES:
        fd_dir = os.path.join(work, "FD%d" % n)
        os.makedirs(fd_dir, exist_ok=True)
        fixture(args.fixture, "setup", os.path.join(fd_dir, "SETUP.FD"),
                "--system-dir", "C:\\FD%d\\" % n, "--semaphore-dir", "C:\\SEM%d\\" % IDLE_SEM)
        # Raw records, written as they are.
        with open(os.path.join(fd_dir, "EVENT1.FD"), "wb") as f:
            f.write(event_records(n, today))


def program_env(work, events):
    return {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": work,
        "TZ": os.environ.get("TZ", ":/etc/localtime"),
        "LANG": "C",
        "FD": "C:\\FD%d" % events,
        "TASK": str(TASK),
        "VIDEO": "DOS",
        "TARVIK_DRIVE_C": work,
    }


# --- Process figures --------------------------------------------------------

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
        "switches": int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"]),
        "hwm_kib": int(status["VmHWM"].split()[0]),
    }


def end_process(pid):
    """Ends a process and its process group; its resource usage, with every
    descendant that it waited for."""
    try:
        os.killpg(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    _, _, usage = os.wait4(pid, 0)
    return {"cpu": usage.ru_utime + usage.ru_stime, "switches": usage.ru_nvcsw + usage.ru_nivcsw}


def controlling_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def start_with_terminal(argv, cwd, env, stdout):
    """Starts a process in a session of its own whose controlling terminal is
    a fresh pseudo-terminal on its standard input, as an operator's would be.
    Both subjects of the idle run start this way and so pay the same for it."""
    master, slave = os.openpty()
    p = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=stdout, stderr=subprocess.STDOUT,
                         preexec_fn=controlling_terminal)
    os.close(slave)
    return p, master


SHELL_LOOP = """shopt -s nocaseglob
while sleep 1; do
  date +%%T
  for f in %s; do [ -e "$f" ] && break 2; done
done"""


def shell_loop_script(sem_dir):
    tests = " ".join('"$d"/%s' % p for p in [EXIT_PATTERN] + CONFIGURED)
    return "d=%s\n" % sem_dir + SHELL_LOOP % tests


def at_half_second():
    """Sleeps to the middle of a second of the clock. A process that wakes
    just after each whole second is then asleep, so its figures are exact
    (the scheduler's count lags while a process runs)."""
    time.sleep((0.5 - time.time() % 1.0) % 1.0)


# --- Idle cost --------------------------------------------------------------

def children_ticks(pid):
    """CPU of the waited-for children of a live process, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[13]) + int(fields[14])  # cutime, cstime


def measure_idle(args):
    """Both subjects from the same moment. The window starts at the first
    half second after tarvik's "Waiting" line, before the shell loop has
    reaped any child, and ends args.idle_seconds later, when both are ended:
    a subject's window figures are its whole-run figures less what it had
    used at the start."""
    work = args.work
    out_path = os.path.join(work, "idle-tarvik.out")
    shell_path = os.path.join(work, "idle-shell.out")
    with open(out_path, "wb") as out, open(shell_path, "wb") as shell_out:
        time.sleep((0.02 - time.time() % 1.0) % 1.0)  # just after a whole second
        prog, prog_tty = start_with_terminal([os.path.join(work, "TARVIK")], work, program_env(work, IDLE_EVENTS),
                                             out)
        shell, shell_tty = start_with_terminal(
            ["bash", "-c", shell_loop_script(os.path.join(work, "SEM%d" % IDLE_SEM))], work,
            {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C", "TZ": program_env(work, 0)["TZ"]},
            shell_out)
        while True:
            with open(out_path, "rb") as f:
                if WAITING in f.read():
                    break
            if prog.poll() is not None:
                sys.exit("tarvik ended during start-up (exit %d); see %s" % (prog.returncode, out_path))
            time.sleep(0.002)
        at_half_second()
        window_start = time.monotonic()
        prog_first = proc_figures(prog.pid)
        shell_first = proc_figures(shell.pid)
        if children_ticks(shell.pid) != 0:
            sys.exit("the shell loop had reaped a child before the window began; the machine is too busy")
        time.sleep(max(0.0, window_start + args.idle_seconds - time.monotonic()))
        prog_last = proc_figures(prog.pid)
        window = time.monotonic() - window_start
        if prog.poll() is not None or shell.poll() is not None:
            sys.exit("a process of the idle run ended early; see %s and %s" % (out_path, shell_path))
        prog_total = end_process(prog.pid)
        shell_total = end_process(shell.pid)
    os.close(prog_tty)
    os.close(shell_tty)
    with open(out_path, "rb") as f:
        clocks = re.findall(CLOCK_RE, f.read())
    seconds = [int(h) * 3600 + int(m) * 60 + int(x) for h, m, x in clocks]
    with open(shell_path, "rb") as f:
        shell_lines = f.read().count(b"\n")
    return {
        "window": window,
        "tarvik": {"cpu": prog_last["cpu"] - prog_first["cpu"],
                   "switches": prog_last["switches"] - prog_first["switches"]},
        "shell": {"cpu": shell_total["cpu"] - shell_first["cpu"],
                  "switches": shell_total["switches"] - shell_first["switches"]},
        "tarvik_total": prog_total,
        "shell_total": shell_total,
        "tarvik_hwm_kib": prog_last["hwm_kib"],
        "clock_lines": len(clocks),
        "clock_skips": sum(1 for a, b in zip(seconds, seconds[1:]) if b - a > 1),
        "shell_lines": shell_lines,
    }


# --- Start-up ---------------------------------------------------------------

def time_to_marker(argv, env, marker, stdin_fd):
    """Seconds from the spawn to `marker` on standard output (to the end of
    the output when `marker` is None), and the peak memory at that moment.
    A process that showed the marker is killed."""
    r, w = os.pipe()
    t0 = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=[
        (os.POSIX_SPAWN_DUP2, stdin_fd, 0), (os.POSIX_SPAWN_DUP2, w, 1), (os.POSIX_SPAWN_DUP2, w, 2),
        (os.POSIX_SPAWN_CLOSE, r), (os.POSIX_SPAWN_CLOSE, w)])
    os.close(w)
    seen = b""
    while marker is None or marker not in seen:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        seen += chunk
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
    true_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    subjects = [("true", None)] + [("events%d" % n, n) for n in EVENT_SIZES]
    times = {name: [] for name, _ in subjects}
    hwm = {}
    old_cwd = os.getcwd()
    os.chdir(work)  # the program's working directory, as in the idle run
    try:
        # Interleaved rounds: a disturbance of the machine hits every subject
        # alike. The largest file takes fewer rounds (each is tens of ms).
        for rep in range(args.startup_reps):
            for name, n in subjects:
                if n is not None and n >= 1_000_000 and rep >= max(10, args.startup_reps // 5):
                    continue
                if n is None:
                    t, _ = time_to_marker(["/bin/true"], true_env, None, slave)
                else:
                    t, h = time_to_marker([os.path.join(work, "TARVIK")], program_env(work, n), WAITING, slave)
                    hwm[name] = max(hwm.get(name, 0), h)
                times[name].append(t)
    finally:
        os.chdir(old_cwd)
    os.close(master)
    os.close(slave)
    results = {}
    for name, _ in subjects:
        q = statistics.quantiles(times[name], n=4)
        results[name] = {"median": statistics.median(times[name]), "reps": len(times[name]), "q1": q[0],
                         "q3": q[2], "hwm_kib": hwm.get(name)}
    return results


# --- Scans and load_events --------------------------------------------------

def run_benchmark(binary, dirs, out_json, work):
    cmd = [binary, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
           "--benchmark_out_format=json", "--benchmark_out=" + out_json] + dirs
    env = dict(os.environ, TASK=str(TASK), TARVIK_DRIVE_C=work)
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        sys.exit("%s failed:\n%s" % (binary, r.stdout))
    with open(out_json) as f:
        data = json.load(f)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("%s: %s" % (b["name"], b.get("error_message")))
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            medians[b["run_name"]] = b["real_time"] * scale
    return medians, data.get("context", {})


def time_find(sem_dir, reps):
    """Seconds per scan with find (median): six runs, one per pattern, and
    one run testing all six patterns in one directory read."""
    find = shutil.which("find")
    patterns = [EXIT_PATTERN] + CONFIGURED
    six = [[find, sem_dir, "-maxdepth", "1", "-iname", p] for p in patterns]
    one = [find, sem_dir, "-maxdepth", "1", "("]
    for i, p in enumerate(patterns):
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
    dirs = ["%d=C:\\SEM%d\\" % (n, n) for n in SEM_SIZES]
    medians, context = run_benchmark(args.scan_bench, dirs, os.path.join(args.work, "scan_bench.json"), args.work)
    scans = {}
    for n in SEM_SIZES:
        six, one = time_find(os.path.join(args.work, "SEM%d" % n), 40 if n <= 10_000 else 15)
        scans[n] = {"sem_poll": medians["sem_poll/%d" % n], "find_api": medians["find/%d" % n],
                    "find6": six, "find1": one}
    return scans, context


def measure_load_events(args):
    dirs = ["%d=C:\\FD%d\\" % (n, n) for n in EVENT_SIZES]
    medians, _ = run_benchmark(args.events_bench, dirs, os.path.join(args.work, "events_bench.json"), args.work)
    return {n: medians["load_events/%d" % n] for n in EVENT_SIZES}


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


def benchmark_version(context):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libbenchmark-dev"], capture_output=True, text=True)
    version = r.stdout.strip() if r.returncode == 0 and r.stdout.strip() else "(version unknown)"
    # Debian's package reports its library as a debug build; that concerns
    # the benchmark loop itself, not the measured code.
    return "%s (reports its own build as %s)" % (version, context.get("library_build_type", "?"))


def verdict(ok):
    return "PASS" if ok else "MISS"


def growth_rows(label, sizes, times, unit):
    """Each size against the one before: the time ratio against the size
    ratio, and the marginal cost per unit."""
    rows, ok_all = [], True
    for a, b in zip(sizes, sizes[1:]):
        size_ratio = b / a
        time_ratio = times[b] / times[a]
        marginal = (times[b] - times[a]) / (b - a)
        ok = time_ratio <= size_ratio * LINEAR_SLACK
        ok_all = ok_all and ok
        rows.append("| %s | %s → %s | %.0f× | %.1f× | %s per %s | %s |" % (
            label, n_(a), n_(b), size_ratio, time_ratio, fmt_time(marginal), unit, verdict(ok)))
    return rows, ok_all


def write_report(args, m, load_start, load_end, idle, startup, scans, load, context):
    out = []
    add = out.append
    targets = []
    stamp = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")

    # Idle figures.
    tw, sw = idle["tarvik"], idle["shell"]
    wake_rate = tw["switches"] / idle["window"]
    cpu_ratio = sw["cpu"] / tw["cpu"] if tw["cpu"] > 0 else float("inf")
    targets.append(("At most about 1 wake-up per second while waiting (≤ %.1f/s)" % MAX_WAKEUPS_PER_S,
                    "%.2f/s" % wake_rate, wake_rate <= MAX_WAKEUPS_PER_S))
    tt, st = idle["tarvik_total"], idle["shell_total"]
    whole_ratio = st["cpu"] / tt["cpu"] if tt["cpu"] > 0 else float("inf")
    targets.append(("Idle CPU at least %.0f× below the shell loop's" % MIN_CPU_RATIO,
                    "%.0f× while waiting (%.0f× with tarvik's start-up)" % (cpu_ratio, whole_ratio),
                    cpu_ratio >= MIN_CPU_RATIO))
    worst_scan = max(scans[n]["sem_poll"] / scans[n]["find6"] for n in SEM_SIZES)
    targets.append(("A scan no slower than find at every size", "at most %.2f of find's time" % worst_scan,
                    worst_scan <= 1.0))
    base = startup["true"]["median"]
    start_ratio = startup["events10"]["median"] / base
    targets.append(("Start-up with 10 records within %.0f× /bin/true" % MAX_STARTUP_RATIO, "%.2f×" % start_ratio,
                    start_ratio <= MAX_STARTUP_RATIO))
    growth = []
    rows, ok1 = growth_rows("sem_poll", SEM_SIZES, {n: scans[n]["sem_poll"] for n in SEM_SIZES}, "file")
    growth += rows
    rows, ok2 = growth_rows("load_events", EVENT_SIZES, load, "record")
    growth += rows
    rows, ok3 = growth_rows("start-up", EVENT_SIZES, {n: startup["events%d" % n]["median"] for n in EVENT_SIZES},
                            "record")
    growth += rows
    targets.append(("Cost linear in files and records, not worse", "see Growth", ok1 and ok2 and ok3))

    add("# Benchmarks")
    add("")
    add("What tarvik costs while it waits, measured on the built program by `bench/run.sh`,")
    add("which rewrites this file. The figures are from one run on the machine below; the")
    add("ratios matter more than the absolute times. Rerun it on the machine that will run")
    add("the tasks (see the end).")
    add("")
    add("- Date: %s" % stamp)
    add("- Machine: %s, %d cores, %s" % (m["cpu"], m["cores"], m["kernel"]))
    add("- Load average: %s at the start, %s at the end (other work on the machine" % (load_start, load_end))
    add("  disturbs the times, least the ratios of subjects measured side by side)")
    add("- Build: `build/default` (RelWithDebInfo); Google Benchmark %s" % benchmark_version(context))
    add("- Fixtures (in `%s`, which is drive C:): settings with five semaphore" % os.path.relpath(args.work, args.top))
    add("  entries (%s), their files absent, and one key;" % ", ".join(CONFIGURED))
    add("  semaphore directories of %s files that match none of them (9 in 10" % ", ".join(map(n_, SEM_SIZES)))
    add("  8.3 names, 1 in 10 long host names); event files of %s records" % ", ".join(map(n_, EVENT_SIZES)))
    add("  (1 in 10 an offset record, the rest exit events that fired today, so none falls")
    add("  due). The disk is a local one; a shared disk makes every directory read dearer.")
    add("")
    add("## Targets")
    add("")
    add("| Target | Measured | Result |")
    add("|---|---|---|")
    for name, measured, ok in targets:
        add("| %s | %s | %s |" % (name, measured, verdict(ok)))
    add("")

    add("## Idle cost")
    add("")
    add("tarvik waiting (semaphore directory of %s files, %s-record event file, no event due)" % (
        n_(IDLE_SEM), n_(IDLE_EVENTS)))
    add("and, at the same time, the loop an operator would otherwise write: bash showing the")
    add("time and testing the same six names once a second (`$d` is the semaphore directory):")
    add("")
    add("```sh")
    add(SHELL_LOOP % " ".join('"$d"/%s' % p for p in [EXIT_PATTERN] + CONFIGURED))
    add("```")
    add("")
    para = """Both are started at the same moment and alike (a session of their own with a
pseudo-terminal as controlling terminal, output to a file). The window starts at the
first half second of the clock after tarvik's "Waiting" line, before the shell loop has
run any child, and lasts %.0f s; then both are ended. CPU is user + system time;
wake-ups are voluntary + involuntary context switches. tarvik: `/proc/<pid>/schedstat`
and `/proc/<pid>/status` at both ends of the window. Shell loop: its usage at the end
from `wait4`, which includes every child it waited for (`sleep`, `date`), less its own
usage at the start. "Whole run" adds start-up and end, which tarvik pays once per run.""" % idle["window"]
    out.extend(para.splitlines())
    add("")
    add("| Measure | tarvik | shell loop | shell / tarvik |")
    add("|---|---:|---:|---:|")
    add("| CPU while waiting (%.0f s) | %s | %s | %.0f× |" % (idle["window"], fmt_time(tw["cpu"]), fmt_time(sw["cpu"]),
                                                           cpu_ratio))
    add("| Wake-ups while waiting | %d (%.2f/s) | %d (%.1f/s) | %.0f× |" % (
        tw["switches"], wake_rate, sw["switches"], sw["switches"] / idle["window"],
        sw["switches"] / max(1, tw["switches"])))
    add("| CPU per hour of waiting | %s | %s | |" % (fmt_time(tw["cpu"] / idle["window"] * 3600),
                                                 fmt_time(sw["cpu"] / idle["window"] * 3600)))
    add("| CPU, whole run | %s | %s | %.0f× |" % (fmt_time(tt["cpu"]), fmt_time(st["cpu"]), whole_ratio))
    add("| Wake-ups, whole run | %d | %d | |" % (tt["switches"], st["switches"]))
    add("| Peak resident memory (VmHWM) | %s KiB | | |" % n_(idle["tarvik_hwm_kib"]))
    add("| Clock lines written (seconds skipped) | %d (%d) | %d | |" % (idle["clock_lines"], idle["clock_skips"],
                                                                      idle["shell_lines"]))
    add("")

    add("## Scan cost")
    add("")
    add("One scan is the FD exit semaphore search (%s) and the five configured names; the" % EXIT_PATTERN)
    add("program scans once every 10 seconds.")
    add("")
    add("- sem_poll: the program's own scan, Google Benchmark `bench/scan_bench.cpp` (the time")
    add("  advanced 10 s per call so that every call scans), median of 5 repetitions;")
    add("- find first/next: the same six searches through the platform's directory search;")
    add("- find ×6: `find DIR -maxdepth 1 -iname PATTERN` for each of the six patterns, as a")
    add("  script would, six processes per scan (median of repeated scans);")
    add("- find ×1: one find testing all six patterns, one process and one directory read,")
    add("  the least that find can do.")
    add("")
    add("| Files | sem_poll | find first/next | find ×6 | sem_poll / find ×6 | find ×1 | sem_poll / find ×1 | Share of a core |")
    add("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for n in SEM_SIZES:
        s = scans[n]
        add("| %s | %s | %s | %s | %.3f | %s | %.2f | %.3f%% |" % (
            n_(n), fmt_time(s["sem_poll"]), fmt_time(s["find_api"]), fmt_time(s["find6"]),
            s["sem_poll"] / s["find6"], fmt_time(s["find1"]), s["sem_poll"] / s["find1"], s["sem_poll"] / 10 * 100))
    add("")
    add("\"Share of a core\" is one scan every 10 seconds. Each of the six searches reads the")
    add("whole directory, as DOS's find first / find next does; find ×1 reads it once.")
    add("")

    add("## Start-up")
    add("")
    add("From the spawn to the line \"Waiting for semaphore or event\" on standard output")
    add("(VIDEO=DOS, a pipe), after which the process is killed; `/bin/true` from the spawn")
    add("to its end, the floor of starting any process. Interleaved rounds; both include the")
    add("spawn cost of the measuring script. Peak memory is VmHWM at the \"Waiting\" line.")
    add("")
    add("| Subject | Runs | Median | Quartiles | / true | Peak memory |")
    add("|---|---:|---:|---:|---:|---:|")
    for name, label in [("true", "/bin/true")] + [("events%d" % n, "tarvik, %s records" % n_(n))
                                                  for n in EVENT_SIZES]:
        s = startup[name]
        add("| %s | %d | %s | %s – %s | %.2f× | %s |" % (
            label, s["reps"], fmt_time(s["median"]), fmt_time(s["q1"]), fmt_time(s["q3"]), s["median"] / base,
            "%s KiB" % n_(s["hwm_kib"]) if s["hwm_kib"] else ""))
    add("")
    add("`load_events` alone, Google Benchmark `bench/events_bench.cpp` (the whole file read")
    add("each call, median of 5 repetitions):")
    add("")
    add("| Records | load_events | per record |")
    add("|---:|---:|---:|")
    for n in EVENT_SIZES:
        add("| %s | %s | %.1f ns |" % (n_(n), fmt_time(load[n]), load[n] / n * 1e9))
    add("")

    add("## Growth")
    add("")
    add("Each size against the one before. Linear growth gives a time ratio equal to the size")
    add("ratio; below it, fixed costs still dominate; above it (by more than %.2f×, for noise)" % LINEAR_SLACK)
    add("is worse than linear. The marginal cost is the extra time per extra file or record.")
    add("")
    add("| Measure | Sizes | Size ratio | Time ratio | Marginal cost | Not worse than linear |")
    add("|---|---|---:|---:|---:|---|")
    out.extend(growth)
    add("")

    add("## Rerun")
    add("")
    add("```sh")
    add("bench/run.sh")
    add("```")
    add("")
    add("It builds `build/default` with `-DTARVIK_BENCH=ON` when needed (Google Benchmark:")
    add("Debian package `libbenchmark-dev`), makes the fixtures, measures for two to three")
    add("minutes and rewrites this file. `--idle-seconds N` shortens the idle run;")
    add("`--out FILE` writes elsewhere. Raw Google Benchmark results stay in the work directory.")
    text = "\n".join(out) + "\n"
    with open(args.out, "w") as f:
        f.write(text)
    print(text)
    return all(ok for _, _, ok in targets)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--top", required=True, help="the source tree")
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
    if args.idle_seconds < 3 or args.startup_reps < 4:
        sys.exit("measure.py: --idle-seconds needs at least 3, --startup-reps at least 4")

    m = machine()
    load_start = load_average()
    print("fixtures in %s" % args.work, flush=True)
    prepare(args)
    print("idle: %.0f s, tarvik and the shell loop side by side" % args.idle_seconds, flush=True)
    idle = measure_idle(args)
    print("start-up: %d rounds" % args.startup_reps, flush=True)
    startup = measure_startup(args)
    print("scans: Google Benchmark and find", flush=True)
    scans, context = measure_scans(args)
    print("load_events", flush=True)
    load = measure_load_events(args)
    all_met = write_report(args, m, load_start, load_average(), idle, startup, scans, load, context)
    print("all targets met" if all_met else "some targets missed", flush=True)


if __name__ == "__main__":
    main()
