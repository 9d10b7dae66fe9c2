"""How the test starts its long-lived processes (emulators, servers, the
server's own task): each in a session of its own, and ended by the kernel
when the test itself dies, so that a test killed by its time-out leaves
nothing running."""

import ctypes
import os
import signal

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def detached():
    """A preexec_fn: a new session, and SIGKILL once the parent is gone."""
    os.setsid()
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def stop(process, grace=10):
    """Ends `process` by its id: SIGTERM, then SIGKILL after `grace` seconds;
    then whatever is left in its session's process group."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(grace)
        except Exception:
            process.kill()
            process.wait()
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
