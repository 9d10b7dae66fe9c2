"""The programs under test, and whether they can run here.

They come from the environment: TARVIK_BIN and TARVIK_FIXTURE (CTest passes
the built targets), and for the Windows build TARVIK_WINE, the program that
runs Windows programs (cmake/wine-run.sh). By default they are those of
build/default, or of build/windows.
"""

import functools
import glob
import os
import re
import shutil
import unittest
from typing import NamedTuple, Optional

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


class Build(NamedTuple):
    """The two programs of one build, and what runs them: nothing for the
    host's own programs, wine for the Windows ones."""
    tarvik: str
    fixture: str
    wine: Optional[str] = None

    def command(self, program, *args):
        """The command line that runs `program` of this build."""
        return ([self.wine] if self.wine else []) + [program] + [str(a) for a in args]


def _build(directory, suffix="", wine=False):
    def path(variable, default):
        return os.path.abspath(os.environ.get(variable, default))
    built = os.path.join(TOP, "build", directory)
    return Build(path("TARVIK_BIN", os.path.join(built, "tarvik" + suffix)),
                 path("TARVIK_FIXTURE", os.path.join(built, "tarvik-fixture" + suffix)),
                 path("TARVIK_WINE", os.path.join(TOP, "cmake", "wine-run.sh")) if wine else None)


def _version():
    """The program's version: TARVIK_VERSION (CTest passes the project
    version), else the project version that CMakeLists.txt sets."""
    if os.environ.get("TARVIK_VERSION"):
        return os.environ["TARVIK_VERSION"]
    with open(os.path.join(TOP, "CMakeLists.txt")) as f:
        return re.search(r"project\(tarvik VERSION ([0-9.]+)", f.read()).group(1)


VERSION = _version()
NATIVE = _build("default")
WINDOWS = _build("windows", ".exe", wine=True)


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


@functools.lru_cache(maxsize=None)
def is_sanitized(path):
    """Whether the binary carries a sanitizer runtime (its runs get the
    options of harness.sanitizers)."""
    with open(path, "rb") as f:
        data = f.read()
    return any(mark in data for mark in (b"__asan_init", b"__ubsan_handle_", b"__tsan_init", b"__msan_init"))


def has_wine():
    return bool(shutil.which("wine64") or os.path.exists("/usr/lib/wine/wine64") or shutil.which("wine"))


def require_programs(build=NATIVE):
    """Skips the calling test module when the programs can't be run here."""
    for path in [build.tarvik, build.fixture] + ([build.wine] if build.wine else []):
        if not os.access(path, os.X_OK):
            raise unittest.SkipTest("not built: %s" % path)
    if faketime_library() is None:
        raise unittest.SkipTest("libfaketime not found (Debian package faketime)")
    if build.wine and not has_wine():
        raise unittest.SkipTest("wine not found")
