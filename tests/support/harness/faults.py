"""What the fault tests do to the program's world beyond writing files:
locks of other programs, immutable files, and an unprivileged user."""

import ctypes
import fcntl
import os
import shutil
import struct
import subprocess

NOBODY = 65534

# struct flock on Linux: short type, short whence, off_t start, off_t len, pid_t pid.
FLOCK = "hhxxxxqqixxxx"
# The byte far past any data that stands for a DOS sharing mode: a write lock
# on it denies all access, a read lock denies writing.
SHARE_BYTE = 0x100000000


def _hold(path, flags, lock_type):
    fd = os.open(path, flags)
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack(FLOCK, lock_type, os.SEEK_SET, SHARE_BYTE, 1, 0))
    return fd


def hold_deny_all(path):
    """Holds `path` as another program that opened it denying all access
    does: an open-file-description write lock on the sharing byte. Returns
    the descriptor; the lock lasts until it is closed."""
    return _hold(path, os.O_RDWR, fcntl.F_WRLCK)


def hold_deny_write(path):
    """Holds `path` as another DOS program does that reads it denying others
    write access: a read lock on the sharing byte. Returns the descriptor."""
    return _hold(path, os.O_RDONLY, fcntl.F_RDLCK)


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
    path = os.path.realpath(world.build.tarvik)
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
        f.write("#!/bin/sh\nexec %s --reuid=%d --regid=%d --clear-groups -- env LD_PRELOAD=\"$TARVIK_PRELOAD\" %s \"$@\"\n"
                % (setpriv, NOBODY, NOBODY, world.program))
    os.chmod(wrapper, 0o755)
    return wrapper


def unprivileged_env(world, **changes):
    """The environment for a run through unprivileged_wrapper."""
    env = world.env(**changes)
    env["TARVIK_PRELOAD"] = env.pop("LD_PRELOAD", "")
    return env
