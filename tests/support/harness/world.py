"""A temporary FD system for the program to run in, and the environment of
its runs."""

import os
import shutil
import tempfile

from harness.clock import START, faketime
from harness.files import event_file, run_fixture, settings_name, write_settings
from harness.programs import NATIVE, faketime_library, is_sanitized
from harness.sanitizers import SanitizerLog

EVENT_FILE = "EVENT1.FD"  # task 1's own


def windows_path(path):
    """The Z: path under which wine's programs see a host path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class FdWorld:
    """A temporary FD system: drive C: at <root>/c, the FD directory
    C:\\FD\\ at <root>/c/fd (lower case on the host: DOS names are found
    whatever their case), and the program in <root>/bin.

    For the Windows build the program is a copy of tarvik.exe that wine
    runs, in the build's wine prefix; wine sees the host's root as drive Z:,
    so the FD directory is named by its Z: path."""

    def __init__(self, test, program="tarvik", build=NATIVE):
        self.test = test
        self.build = build
        self.root = tempfile.mkdtemp(prefix="tarvik-wine-" if build.wine else "tarvik-e2e-")
        test.addCleanup(shutil.rmtree, self.root, True)
        self.drive_c = os.path.join(self.root, "c")
        self.fd_dir = os.path.join(self.drive_c, "fd")
        self.bin_dir = os.path.join(self.root, "bin")
        os.makedirs(self.fd_dir)
        os.makedirs(self.bin_dir)
        self.program = self.install_program(program)
        self.event_file = self.fd(EVENT_FILE)
        self.system_dir = "C:\\FD\\"
        # What every run gets: nothing of the caller's leaks in but PATH.
        self.environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.root,
            "TZ": "UTC",
            "FD": "C:\\FD",
            "TASK": "1",
            "VIDEO": "DOS",
            "TARVIK_DRIVE_C": self.drive_c,
            "LD_PRELOAD": faketime_library(),
            "FAKETIME": faketime(START),
            "NO_FAKE_STAT": "1",
        }
        if not build.wine and is_sanitized(build.tarvik):
            self.environment.update(SanitizerLog(test).environment())
        if build.wine:
            self.system_dir = windows_path(self.fd_dir) + "\\"
            del self.environment["TARVIK_DRIVE_C"]
            # The build's prefix and server, not one made anew beside the copy.
            self.environment.update(
                HOME=os.environ.get("HOME", self.root), FD=windows_path(self.fd_dir),
                WINEPREFIX=os.environ.get("WINEPREFIX", os.path.join(os.path.dirname(build.tarvik), "wine")))
            self.environment.update((k, os.environ[k]) for k in ("WINEDEBUG", "WINEDLLOVERRIDES") if k in os.environ)

    @classmethod
    def with_files(cls, test, settings=(), events=(), setup=True, program="tarvik", build=NATIVE, **setup_args):
        """A world with SETUP.FD (`setup_args` as write_setup takes them),
        the settings file of these lines and task 1's event file of these
        records; None (False for SETUP.FD) leaves a file out."""
        w = cls(test, program=program, build=build)
        if setup:
            w.write_setup(**setup_args)
        if settings is not None:
            w.write_settings(list(settings))
        if events is not None:
            w.write_events(EVENT_FILE, list(events))
        return w

    def install_program(self, name):
        """The program under `name` (relative to bin/): a link to the binary,
        or a copy of it for wine. The settings file is named after it."""
        path = os.path.join(self.bin_dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if self.build.wine:
            shutil.copy(self.build.tarvik, path)
        else:
            os.symlink(self.build.tarvik, path)
        return path

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def fd(self, name):
        return os.path.join(self.fd_dir, name)

    def seen(self, path):
        """A host path as the program and the fixture tool name it."""
        return windows_path(path) if self.build.wine else path

    def command(self, argv0=None):
        """The command line that starts the program (as `argv0`)."""
        return self.build.command(argv0 or self.program)

    def fixture(self, *args):
        r = run_fixture(self.build.command(self.build.fixture), *args)
        if r.returncode != 0:
            self.test.fail("tarvik-fixture %s failed (%d): %s %s" % (args, r.returncode, r.stdout, r.stderr))
        return r

    def write_setup(self, system_dir=None, semaphore_dir="", enhanced=False, where=None):
        """SETUP.FD, written by the fixture tool, in the FD directory."""
        target = where or self.fd("SETUP.FD")
        self.fixture("setup", self.seen(target), "--system-dir", system_dir or self.system_dir,
                     "--semaphore-dir", semaphore_dir, "--options", "8" if enhanced else "0")
        return target

    def write_events(self, name, events):
        """An event file in the FD directory, written by the fixture tool."""
        target = self.fd(name)
        args = ["events", self.seen(target)]
        for e in events:
            args += e.fixture_args()
        self.fixture(*args)
        self.test.assertEqual(self.read(target), event_file(events), "the fixture's records")
        return target

    def write_settings(self, lines, program=None):
        return write_settings(settings_name(program or self.program), lines)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def env(self, **changes):
        """The environment of one run. A change to None removes the
        variable."""
        env = dict(self.environment)
        for k, v in changes.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env
