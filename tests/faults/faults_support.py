"""Shared by the fault tests: the end-to-end harness, plus what the faults
need beyond it: locks of other programs, immutable files, an unprivileged
user, and runs whose standard output is broken."""

import ctypes
import fcntl
import os
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))

import harness  # noqa: E402,F401
from harness import dos  # noqa: E402

WAITING = dos("Waiting for semaphore or event\r\n")
NOBODY = 65534

# struct flock on Linux: short type, short whence, off_t start, off_t len, pid_t pid.
FLOCK = "hhxxxxqqixxxx"
SHARE_BYTE = 0x100000000


def at(when, speed=10, day="2025-06-19"):
    return "@%s %s x%d" % (day, when, speed)


def hold_deny_all(path):
    """Holds `path` as another program that opened it denying all access
    does: an open-file-description write lock on the sharing byte. Returns
    the descriptor; the lock lasts until it is closed."""
    fd = os.open(path, os.O_RDWR)
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack(FLOCK, fcntl.F_WRLCK, os.SEEK_SET, SHARE_BYTE, 1, 0))
    return fd


# linux/fs.h
FS_IOC_GETFLAGS = 0x80086601
FS_IOC_SETFLAGS = 0x40086602
FS_IMMUTABLE_FL = 0x00000010


def _flags(fd, value=None):
    buf = ctypes.c_long(0 if value is None else value)
    request = FS_IOC_GETFLAGS if value is None else FS_IOC_SETFLAGS
    fcntl.ioctl(fd, request, buf)
    return buf.value


def set_immutable(test, path):
    """Makes `path` immutable (even root can't open it for writing), undone
    at clean-up. Skips the test where the file system or the privileges
    don't allow it: root ignores plain permission bits, so they prove
    nothing here."""
    fd = os.open(path, os.O_RDONLY)
    try:
        flags = _flags(fd)
        _flags(fd, flags | FS_IMMUTABLE_FL)
    except OSError as e:
        os.close(fd)
        test.skipTest("can't make a file immutable here (%s); permission bits don't bind root" % e)

    def undo():
        try:
            _flags(fd, _flags(fd) & ~FS_IMMUTABLE_FL)
        finally:
            os.close(fd)
    test.addCleanup(undo)


def unprivileged_wrapper(test, world):
    """A script that runs the world's program as an unprivileged user, for
    faults that root would not notice (unreadable directories). Skips when
    that can't be done here. The world's tree is opened up for that user."""
    if os.geteuid() != 0:
        return None  # already unprivileged: run the program directly
    setpriv = shutil.which("setpriv")
    if not setpriv:
        test.skipTest("running as root and setpriv is missing: permission faults can't be produced")
    # The user must reach the binary and the world.
    path = os.path.realpath(harness.TARVIK)
    probe = subprocess.run([setpriv, "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                            "test", "-x", path])
    if probe.returncode != 0:
        test.skipTest("running as root and the binary %s is out of an unprivileged user's reach" % path)
    for top, dirs, files in os.walk(world.root):
        os.chmod(top, 0o777)
        for f in files:
            p = os.path.join(top, f)
            if not os.path.islink(p):
                os.chmod(p, 0o666)
    # libfaketime is preloaded only behind setpriv: a preloaded root process
    # would share its clock through a semaphore the user can't open.
    wrapper = os.path.join(world.root, "as-nobody")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec %s --reuid=%d --regid=%d --clear-groups -- env LD_PRELOAD=\"$TARVIK_PRELOAD\" %s\n"
                % (setpriv, NOBODY, NOBODY, world.program))
    os.chmod(wrapper, 0o755)
    return wrapper


def unprivileged_env(world, **changes):
    """The environment for a run through unprivileged_wrapper."""
    env = world.env(**changes)
    env["TARVIK_PRELOAD"] = env.pop("LD_PRELOAD", "")
    return env


def cpu_seconds(pid):
    """User and system CPU time of a running process."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def spawn(world, env, stdout, stdin=subprocess.DEVNULL, preexec_fn=None):
    """Starts the program with the given standard output (a file object, a
    descriptor, or None for a closed one)."""
    closed = stdout is None

    def preexec():
        if closed:
            os.close(1)
        if preexec_fn:
            preexec_fn()
    return subprocess.Popen([world.program], stdin=stdin, stdout=subprocess.DEVNULL if closed else stdout,
                            stderr=subprocess.PIPE, env=env, cwd=world.root, start_new_session=True,
                            preexec_fn=preexec)


def wait_exit(test, proc, timeout):
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        test.fail("the program did not end within %s s" % timeout)


def wait_until(predicate, timeout, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()
