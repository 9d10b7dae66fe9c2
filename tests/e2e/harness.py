"""Black-box harness for the tarvik program.

Each test builds a small FD system in a temporary directory (drive C: is a
directory of its own, the FD directory lies in it), starts the program there
under a controlled clock (libfaketime) with its own terminal (a
pseudo-terminal) or with none, sends real terminal key sequences, and looks
at the bytes written, the exit status and the files afterwards.

The programs under test come from the environment: TARVIK_BIN and
TARVIK_FIXTURE (CTest passes the built targets); by default those of
build/default.
"""

import fcntl
import glob
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import threading
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))

TARVIK = os.environ.get("TARVIK_BIN", os.path.join(TOP, "build", "default", "tarvik"))
FIXTURE = os.environ.get("TARVIK_FIXTURE", os.path.join(TOP, "build", "default", "tarvik-fixture"))

# The day every test lives in unless it says otherwise: a Thursday.
START = "2025-06-19 14:29:55"
# Ten fake seconds per real second: the 10-second scan takes one second.
SPEED = 10

# Terminal sequences of the keys the tests press.
KEY_F1 = b"\x1bOP"
KEY_F2 = b"\x1bOQ"
KEY_F3 = b"\x1bOR"
KEY_UP = b"\x1b[A"
KEY_ALT_K = b"\x1bk"
KEY_ALT_Q = b"\x1bq"
KEY_ALT_Z = b"\x1bz"


# --- Requirements -----------------------------------------------------------

def faketime_library():
    """The libfaketime preload library, or None."""
    explicit = os.environ.get("TARVIK_FAKETIME_LIB")
    if explicit:
        return explicit if os.path.exists(explicit) else None
    patterns = [
        "/usr/lib/*/faketime/libfaketime.so.1",
        "/usr/lib/faketime/libfaketime.so.1",
        "/usr/local/lib/faketime/libfaketime.so.1",
        "/usr/lib64/faketime/libfaketime.so.1",
        "/usr/local/lib/*/faketime/libfaketime.so.1",
    ]
    for pattern in patterns:
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    return None


def is_sanitized(path):
    """Whether the binary carries a sanitizer runtime (those do not mix with
    libfaketime's preload)."""
    with open(path, "rb") as f:
        data = f.read()
    return any(mark in data for mark in (b"__asan_init", b"__ubsan_handle_", b"__tsan_init", b"__msan_init"))


def require_programs():
    """Skips the calling test module when the programs can't be run here."""
    for path in (TARVIK, FIXTURE):
        if not os.access(path, os.X_OK):
            raise unittest.SkipTest("not built: %s" % path)
    if faketime_library() is None:
        raise unittest.SkipTest("libfaketime not found (Debian package faketime)")
    if is_sanitized(TARVIK):
        raise unittest.SkipTest("sanitizer build: libfaketime can't be preloaded")


# --- Expected bytes ---------------------------------------------------------

def dos(text):
    """A message as the program hands it to the console, as it reaches the
    output: every LF becomes CR LF, so the "\\r\\n" of a message arrives as
    CR CR LF."""
    if isinstance(text, str):
        text = text.encode("latin-1")
    return text.replace(b"\n", b"\r\n")


def banner(task):
    return dos("\r\nTarvik 1.11 - Task %d\r\n\r\n" % task)


SWITCH_LIST = dos(
    "  /errorlevel=<errlevel> Errorlevel to exit with\r\n"
    "  /description=<text>    Description of function\r\n"
    "  /key=<key>             Key forcing an exit at specified errorlevel\r\n"
    "  /scancode=<scancode>   Scan code for key\r\n"
    "  /semaphore=<file>      File to wait for\r\n"
    "  /[no]deletesemaphore   If semaphore file should be deleted\r\n"
    "  /waittime=<seconds>    Seconds to wait before exiting\r\n"
    "  /sincetime=<seconds>   Seconds to wait since file where created before exiting\r\n"
    "  /ifnotexist=<file>     File that may not exist\r\n")


def seconds(hms):
    h, m, s = (int(x) for x in hms.split(":"))
    return h * 3600 + m * 60 + s


def hms(secs):
    return "%02d:%02d:%02d" % (secs // 3600, secs // 60 % 60, secs % 60)


CLOCK_RE = rb"\r(\d\d):(\d\d):(\d\d)  "


class Clock:
    """One clock line "\\rHH:MM:SS  "; `at` fixes its time."""

    def __init__(self, at=None):
        self.at = at


class Clocks:
    """The running clock: one or more clock lines, one per new second (or
    none, when `optional`)."""

    def __init__(self, optional=False):
        self.optional = optional


class Text:
    """Bytes matched by a regular expression; its groups are returned as
    text."""

    def __init__(self, pattern):
        self.pattern = pattern


def match_output(test, output, pieces, start=START, span=600):
    """Checks that `output` consists of exactly `pieces`, in order: bytes
    (literal), Clock, Clocks and Text. Returns, per piece, None (bytes), the
    clock's time in seconds of the day (Clock), the list of times (Clocks) or
    the groups (Text). Every clock must be a real time of day no earlier than
    the start (nor more than `span` seconds after it) and no earlier than the
    one before it; the running clock never writes the same second twice."""
    regex = b""
    for piece in pieces:
        if isinstance(piece, bytes):
            regex += re.escape(piece)
        elif isinstance(piece, Clock):
            regex += b"(" + CLOCK_RE.replace(b"(", b"(?:") + b")"
        elif isinstance(piece, Clocks):
            regex += b"((?:" + CLOCK_RE.replace(b"(", b"(?:") + (b")*)" if piece.optional else b")+)")
        elif isinstance(piece, Text):
            regex += b"(" + piece.pattern + b")"
        else:
            raise TypeError(piece)
    m = re.fullmatch(regex, output, re.S)
    if m is None:
        test.fail("output does not match.\n  got:      %r\n  expected: %r" % (output, pieces_repr(pieces)))

    def clock_times(text):
        found = [(int(h), int(mi), int(s)) for h, mi, s in re.findall(CLOCK_RE, text)]
        for h, mi, s in found:
            test.assertTrue(h < 24 and mi < 60 and s < 60, "not a time of day: %02d:%02d:%02d" % (h, mi, s))
        return [h * 3600 + mi * 60 + s for h, mi, s in found]

    results = []
    group = 1
    for piece in pieces:
        if isinstance(piece, bytes):
            results.append(None)
            continue
        text = m.group(group)
        group += 1
        if isinstance(piece, Clock):
            value = clock_times(text)[0]
            if piece.at is not None:
                test.assertEqual(hms(value), piece.at, "clock line")
            results.append(value)
        elif isinstance(piece, Clocks):
            values = clock_times(text)
            for a, b in zip(unwrap(values), unwrap(values)[1:]):
                test.assertLess(a, b, "the running clock writes each second once: %r" % text)
            results.append(values)
        else:
            inner = re.fullmatch(piece.pattern, text, re.S)
            results.append(tuple(g.decode("latin-1") for g in inner.groups()))
            group += inner.re.groups
    every = unwrap(clock_times(output))
    first = seconds(start.split()[1])
    for t in every:
        test.assertGreaterEqual(t, first, "clock before the start time")
        test.assertLessEqual(t, first + span, "clock far behind the start time")
    for a, b in zip(every, every[1:]):
        test.assertLessEqual(a, b, "clock went back")
    return results


def unwrap(times):
    """Times of day as one running count: past midnight the clock starts
    again at 00:00:00, which counts on from the day before."""
    out = []
    for t in times:
        while out and t + 43200 < out[-1]:
            t += 86400
        out.append(t)
    return out


def pieces_repr(pieces):
    out = []
    for p in pieces:
        if isinstance(p, bytes):
            out.append(p)
        elif isinstance(p, Clock):
            out.append("<clock %s>" % (p.at or "any"))
        elif isinstance(p, Clocks):
            out.append("<running clock>")
        else:
            out.append("<text %r>" % p.pattern)
    return out


def assert_fires_at(test, running, exit_clock, due):
    """The exit is taken at the first pass at or after `due`: no earlier
    clock of the running clock reached it, and the exit's own does."""
    test.assertGreaterEqual(exit_clock, due, "exit before its due time")
    for t in running:
        test.assertLess(t, due, "a pass at or after the due time went by without the exit")


# --- FD system files --------------------------------------------------------

def packed_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


class Event:
    """One 22-byte record of an event file: an exit event ('X'), a time
    offset ('@', of which only the time counts) or a record of another kind.
    `fill` seeds the bytes that belong to FD (fill + offset, as the fixture
    tool writes them), so that a test sees whether they survive a
    write-back."""

    def __init__(self, kind, days=0x80, sign=" ", hour=0, minute=0, errorlevel=0, last_run=0, fill=0):
        self.kind, self.days, self.sign = kind, days, sign
        self.hour, self.minute, self.errorlevel, self.last_run = hour, minute, errorlevel, last_run
        self.fill = fill
        if kind == "@":
            self.days, self.sign, self.errorlevel, self.last_run = 0, "\0", 0, 0
        elif kind != "X":
            self.days, self.sign, self.hour, self.minute, self.errorlevel, self.last_run = 0x80, " ", 0, 0, 0, 0

    def bytes(self):
        b = bytearray((self.fill + i) & 0xFF if self.fill else 0 for i in range(22))
        b[0] = ord(self.kind)
        b[1] = self.days
        b[2] = ord(self.sign)
        b[3] = self.hour
        b[4] = self.minute
        b[7] = self.errorlevel
        b[14:16] = self.last_run.to_bytes(2, "little")
        return bytes(b)

    def fixture_args(self):
        """The record in the arguments of tarvik-fixture events."""
        args = ["--fill", str(self.fill)]
        if self.kind == "@":
            return args + ["--offset", "%d:%d" % (self.hour, self.minute)]
        if self.kind != "X":
            return args + ["--other", self.kind]
        last = "0"
        if self.last_run:
            d = self.last_run
            last = "%04d%02d%02d" % ((d >> 9) + 1980, (d >> 5) & 15, d & 31)
        sign = "." if self.sign == " " else self.sign
        return args + ["--event", "%d,%s,%d:%d,%d,%s" % (self.days, sign, self.hour, self.minute, self.errorlevel, last)]


def jamcrc(data):
    """The checksum register the FD system file stores: CRC-32 without the
    final inversion."""
    return (~zlib.crc32(data)) & 0xFFFFFFFF


def reseal_setup(data):
    """Recomputes both checksums of a SETUP.FD image after a change."""
    b = bytearray(data)
    b[7:11] = jamcrc(bytes(b[0x0B:0x3967])).to_bytes(4, "little")
    b[0x3967:0x396B] = jamcrc(bytes(b[0:0x3967])).to_bytes(4, "little")
    return bytes(b)


class FdWorld:
    """A temporary FD system: drive C: at <root>/c, the FD directory
    C:\\FD\\ at <root>/c/fd (lower case on the host: DOS names are found
    whatever their case), and the program in <root>/bin."""

    def __init__(self, test, program="tarvik"):
        self.test = test
        self.root = tempfile.mkdtemp(prefix="tarvik-e2e-")
        test.addCleanup(shutil.rmtree, self.root, True)
        self.drive_c = os.path.join(self.root, "c")
        self.fd_dir = os.path.join(self.drive_c, "fd")
        self.bin_dir = os.path.join(self.root, "bin")
        os.makedirs(self.fd_dir)
        os.makedirs(self.bin_dir)
        self.program = self.install_program(program)

    def install_program(self, name):
        """A link to the binary under `name` (relative to bin/); the settings
        file is named after the link."""
        path = os.path.join(self.bin_dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(os.path.abspath(TARVIK), path)
        return path

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def fd(self, name):
        return os.path.join(self.fd_dir, name)

    def fixture(self, *args):
        r = subprocess.run([FIXTURE] + [str(a) for a in args], capture_output=True, timeout=30)
        if r.returncode != 0:
            self.test.fail("tarvik-fixture %s failed (%d): %s %s" % (args, r.returncode, r.stdout, r.stderr))
        return r

    def write_setup(self, system_dir="C:\\FD\\", semaphore_dir="", enhanced=False, where=None):
        """SETUP.FD, written by the fixture tool, in the FD directory."""
        target = where or self.fd("SETUP.FD")
        self.fixture("setup", target, "--system-dir", system_dir, "--semaphore-dir", semaphore_dir,
                     "--options", "8" if enhanced else "0")
        return target

    def write_events(self, name, events):
        """An event file in the FD directory, written by the fixture tool."""
        target = self.fd(name)
        args = ["events", target]
        for e in events:
            args += e.fixture_args()
        self.fixture(*args)
        self.test.assertEqual(self.read(target), b"".join(e.bytes() for e in events), "the fixture's records")
        return target

    def write_settings(self, lines, program=None):
        target = settings_name(program or self.program)
        with open(target, "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in lines))
        return target

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def env(self, **changes):
        """The environment of one run: nothing of the caller's leaks in but
        PATH. A change to None removes the variable."""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.root,
            "TZ": "UTC",
            "FD": "C:\\FD",
            "TASK": "1",
            "VIDEO": "DOS",
            "TARVIK_DRIVE_C": self.drive_c,
            "LD_PRELOAD": faketime_library(),
            "FAKETIME": "@%s x%d" % (START, SPEED),
            "NO_FAKE_STAT": "1",
        }
        for k, v in changes.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env


def settings_name(program):
    """The settings file the program reads: its path with the extension of
    its file name replaced by .CFG, or .CFG appended when it has none."""
    head, tail = os.path.split(program)
    # A dot that starts the name marks a hidden file, not an extension.
    stem = tail.rsplit(".", 1)[0] if "." in tail[1:] else tail
    return os.path.join(head, stem + ".CFG")


def fake_epoch(when, tz="UTC"):
    """The host time_t of a local date and time "YYYY-MM-DD HH:MM:SS" in
    zone `tz` (for the file times that a test sets)."""
    old = os.environ.get("TZ")
    os.environ["TZ"] = tz
    time.tzset()
    try:
        return int(time.mktime(time.strptime(when, "%Y-%m-%d %H:%M:%S")))
    finally:
        if old is None:
            del os.environ["TZ"]
        else:
            os.environ["TZ"] = old
        time.tzset()


# --- Running the program ----------------------------------------------------

class Run:
    """One run of the program: its standard output (and the terminal's
    output) collected, its terminal driven by a pseudo-terminal."""

    def __init__(self, test, world, env=None, tty=True, argv0=None, cwd=None, executable=None, opost=False,
                 stdout=None, read_tty=True):
        """`opost`: the terminal keeps the output processing a new terminal
        has (ONLCR), for tests of what reaches a real device. `stdout`: None
        for a pipe read into `output`, "tty" for the terminal, or a
        descriptor that the test provides. `read_tty`: False leaves the
        terminal's output unread (a stalled session)."""
        self.test = test
        self.master = self.slave = None
        self.buffers = {"stdout": bytearray(), "stderr": bytearray(), "tty": bytearray()}
        self.lock = threading.Condition()
        self.returncode = None
        env = env if env is not None else world.env()
        argv = [argv0 or world.program]
        preexec = None
        stdin = subprocess.DEVNULL
        if tty:
            self.master, self.slave = os.openpty()
            # The terminal passes bytes unchanged, so what reaches it can be
            # compared byte for byte.
            if not opost:
                attrs = termios.tcgetattr(self.slave)
                attrs[1] &= ~termios.OPOST
                termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
            self.modes_before = termios.tcgetattr(self.slave)
            stdin = self.slave

            def preexec():
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if stdout is None:
            out = subprocess.PIPE
        elif stdout == "tty":
            out = self.slave
        else:
            out = stdout
        self.proc = subprocess.Popen(
            argv, executable=executable, stdin=stdin, stdout=out, stderr=subprocess.PIPE,
            env=env, cwd=cwd or world.root, start_new_session=True, preexec_fn=preexec)
        test.addCleanup(self.close)
        self.started = time.monotonic()
        self.readers = [threading.Thread(target=self._drain, args=(self.proc.stderr.fileno(), "stderr"), daemon=True)]
        if self.proc.stdout is not None:
            self.readers.insert(0, threading.Thread(target=self._drain, args=(self.proc.stdout.fileno(), "stdout"),
                                                    daemon=True))
        self.pipe_readers = len(self.readers)
        if tty and read_tty:
            self.readers.append(threading.Thread(target=self._drain, args=(self.master, "tty"), daemon=True))
        for r in self.readers:
            r.start()

    def _drain(self, fd, name):
        while True:
            try:
                ready, _, _ = select.select([fd], [], [], 0.05)
            except (OSError, ValueError):
                return
            if not ready:
                if name == "tty" and self.proc.poll() is not None and self.returncode is not None:
                    return
                continue
            try:
                data = os.read(fd, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.buffers[name] += data
                self.lock.notify_all()

    @property
    def output(self):
        with self.lock:
            return bytes(self.buffers["stdout"])

    @property
    def tty_output(self):
        with self.lock:
            return bytes(self.buffers["tty"])

    def wait_for(self, text, timeout=10, stream="stdout"):
        """Waits until `text` (bytes) has been written; fails on timeout or
        when the program ends first."""
        if isinstance(text, str):
            text = dos(text)
        deadline = time.monotonic() + timeout
        with self.lock:
            while text not in self.buffers[stream]:
                left = deadline - time.monotonic()
                if left <= 0:
                    self.test.fail("timed out waiting for %r; output so far: %r" % (text, bytes(self.buffers[stream])))
                if self.proc.poll() is not None:
                    self.lock.wait(0.2)
                    if text in self.buffers[stream]:
                        break
                    self.test.fail("program ended (%s) before writing %r; output: %r"
                                   % (self.proc.returncode, text, bytes(self.buffers[stream])))
                self.lock.wait(min(left, 0.05))

    def wait_clocks(self, count, timeout=10):
        """Waits until `count` more clock lines have been written."""
        have = len(re.findall(CLOCK_RE, self.output))
        deadline = time.monotonic() + timeout
        while len(re.findall(CLOCK_RE, self.output)) < have + count:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.test.fail("the clock stopped; output: %r" % self.output)
            time.sleep(0.02)

    def wait_keyboard(self, timeout=10):
        """Waits until the program has taken its terminal for key input (the
        local modes change; the output side may be taken earlier), so that
        keys sent now are not echoed by the line discipline."""
        deadline = time.monotonic() + timeout
        while self.modes()[3] == self.modes_before[3]:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.test.fail("the program did not take the terminal; output: %r" % self.output)
            time.sleep(0.01)

    def send(self, keys):
        os.write(self.master, keys)

    def modes(self):
        return termios.tcgetattr(self.slave)

    def signal(self, sig):
        os.kill(self.proc.pid, sig)

    def wait(self, timeout=20):
        """Waits for the end of the program; returns its exit status
        (negative: killed by that signal) and the output collected."""
        try:
            self.returncode = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            self.test.fail("program did not end within %s s; output: %r" % (timeout, self.output))
        for r in self.readers[:self.pipe_readers]:
            r.join(5)
        return self.returncode

    def elapsed(self):
        return time.monotonic() - self.started

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.returncode = self.proc.returncode
        for r in self.readers:
            r.join(1)
        for fd in (self.master, self.slave):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.master = self.slave = None
        if self.proc.stdout is not None:
            self.proc.stdout.close()
        self.proc.stderr.close()


def run_to_end(test, world, timeout=20, **kwargs):
    """Starts the program and waits for its end; returns (status, output)."""
    run = Run(test, world, **kwargs)
    status = run.wait(timeout)
    return status, run.output, run


SIGTERM = signal.SIGTERM
