"""Runs of the program: started in its world with its own terminal (a
pseudo-terminal) or none, its output collected as it comes, and what a test
waits for or reads of a running process."""

import fcntl
import os
import select
import subprocess
import termios
import threading
import time
from typing import NamedTuple

from harness.output import WAITING, clock_lines, dos
from harness.terminal import terminal_modes


class Run:
    """One run of the program: its standard output (and the terminal's
    output) collected, its terminal driven by a pseudo-terminal."""

    def __init__(self, test, world, env=None, tty=True, argv0=None, cwd=None, executable=None, opost=False,
                 stdout=None, read_tty=True, preexec_fn=None):
        """`opost`: the terminal keeps the output processing a new terminal
        has (ONLCR), for tests of what reaches a real device. `stdout`: None
        for a pipe read into `output`, "tty" for the terminal, "closed" for
        none at all, or a descriptor or file that the test provides.
        `read_tty`: False leaves the terminal's output unread (a stalled
        session). `preexec_fn` runs in the child last, just before the
        program starts."""
        self.test = test
        self.master = self.slave = None
        self.buffers = {"stdout": bytearray(), "stderr": bytearray(), "tty": bytearray()}
        self.lock = threading.Condition()
        self.returncode = None
        env = env if env is not None else world.env()
        stdin = subprocess.DEVNULL
        if tty:
            self.master, self.slave = os.openpty()
            # The terminal passes bytes unchanged, so what reaches it can be
            # compared byte for byte.
            if not opost:
                made = terminal_modes(self.slave)
                termios.tcsetattr(self.slave, termios.TCSANOW, list(made._replace(oflag=made.oflag & ~termios.OPOST)))
            self.modes_before = self.modes()
            stdin = self.slave
        if stdout is None:
            out = subprocess.PIPE
        elif stdout == "tty":
            out = self.slave
        elif stdout == "closed":
            out = subprocess.DEVNULL
        else:
            out = stdout
        closed = stdout == "closed"

        def preexec():
            if tty:
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if closed:
                os.close(1)
            if preexec_fn:
                preexec_fn()
        self.proc = subprocess.Popen(
            world.command(argv0), executable=executable, stdin=stdin, stdout=out, stderr=subprocess.PIPE,
            env=env, cwd=cwd or world.root, start_new_session=True,
            preexec_fn=preexec if tty or closed or preexec_fn else None)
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

    @property
    def stderr(self):
        with self.lock:
            return bytes(self.buffers["stderr"])

    def wait_for(self, text, timeout=10, stream="stdout"):
        """Waits until `text` (bytes; text is taken as a message, see dos)
        has been written; fails on timeout or when the program ends first."""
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
        have = len(clock_lines(self.output))
        deadline = time.monotonic() + timeout
        while len(clock_lines(self.output)) < have + count:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.test.fail("the clock stopped (exit status %s); output: %r; stderr: %r"
                               % (self.proc.poll(), self.output, self.stderr))
            time.sleep(0.02)

    def wait_keyboard(self, timeout=10):
        """Waits until the program has taken its terminal for key input (the
        local modes change; the output side may be taken earlier), so that
        keys sent now are not echoed by the line discipline."""
        deadline = time.monotonic() + timeout
        while self.modes().lflag == self.modes_before.lflag:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.test.fail("the program did not take the terminal; output: %r" % self.output)
            time.sleep(0.01)

    def send(self, keys):
        os.write(self.master, keys)

    def modes(self):
        return terminal_modes(self.slave)

    def signal(self, sig):
        os.kill(self.proc.pid, sig)

    def wait(self, timeout=20):
        """Waits for the end of the program; returns its exit status
        (negative: killed by that signal), also kept in `returncode`."""
        try:
            self.returncode = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            self.test.fail("program did not end within %s s; output: %r" % (timeout, self.output))
        for r in self.readers[:self.pipe_readers]:
            r.join(5)
        return self.returncode

    def assert_exits(self, code, timeout=20):
        """Waits for the end of the program and checks its exit status; any
        other fails with what the program (or what ran it) wrote."""
        self.test.assertEqual(self.wait(timeout), code, "stdout: %r; stderr: %r" % (self.output, self.stderr))

    def assert_idle(self, ended_message, spin_message):
        """The program keeps running for three seconds, once it has settled,
        and uses far less than a second of processor time in them."""
        time.sleep(0.5)
        self.test.assertIsNone(self.proc.poll(), ended_message)
        used = cpu_times(self.proc.pid).own
        time.sleep(3)
        self.test.assertIsNone(self.proc.poll())
        self.test.assertLess(cpu_times(self.proc.pid).own - used, 0.75, spin_message)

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


def waiting_run(test, world, clocks=2, **kwargs):
    """A run in its wait loop: its "Waiting" line written, and then `clocks`
    more clock lines."""
    run = Run(test, world, **kwargs)
    run.wait_for(WAITING)
    run.wait_clocks(clocks)
    return run


def run_to_end(test, world, timeout=20, **kwargs):
    """Starts the program and waits for its end; the run, whose
    `returncode`, `output` and `stderr` hold what it did."""
    run = Run(test, world, **kwargs)
    run.wait(timeout)
    return run


def run_once(world, *args, env=None, cwd=None, timeout=30):
    """The program run to its end with these arguments and no terminal, its
    output captured: the completed process."""
    return subprocess.run(world.command() + [str(a) for a in args], capture_output=True, env=env or world.env(),
                          cwd=cwd or world.root, timeout=timeout)


def wait_until(predicate, timeout, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def proc_status(pid):
    """The fields of /proc/<pid>/status by name, as text."""
    status = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            status[key] = value.strip()
    return status


def kib(size):
    """A size of the status file ("1234 kB") in KiB."""
    number, _unit = size.split()
    return int(number)


class CpuTimes(NamedTuple):
    """Processor time of a live process, in seconds (clock-tick
    resolution): its own, and that of the children it has waited for."""
    own: float
    children: float


def cpu_times(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    # utime, stime, cutime and cstime: fields 14 to 17 of the line, the name the second.
    utime, stime, cutime, cstime = (int(x) for x in fields[11:15])
    return CpuTimes((utime + stime) / ticks, (cutime + cstime) / ticks)
