"""The program's terminal as a test drives it: the sequences of the keys it
presses, the terminal's modes, and a shell that reports the modes it ran
with."""

import os
import termios
from typing import NamedTuple

# Terminal sequences of the keys the tests press.
KEY_F1 = b"\x1bOP"
KEY_F2 = b"\x1bOQ"
KEY_F3 = b"\x1bOR"
KEY_UP = b"\x1b[A"
KEY_ALT_K = b"\x1bk"
KEY_ALT_Q = b"\x1bq"
KEY_ALT_Z = b"\x1bz"


class Modes(NamedTuple):
    """A terminal's modes, as termios gives them."""
    iflag: int
    oflag: int
    cflag: int
    lflag: int
    ispeed: int
    ospeed: int
    cc: list


def terminal_modes(fd):
    return Modes(*termios.tcgetattr(fd))


class Shell(NamedTuple):
    path: str
    report: str


def shell_reporting_modes(world):
    """A shell script for COMSPEC (the shell key's program) that writes the
    terminal's modes, as `stty -g` gives them, to its report file."""
    shell = Shell(world.path("shell.sh"), world.path("shell-modes"))
    with open(shell.path, "w") as f:
        f.write("#!/bin/sh\nstty -g > '%s'\n" % shell.report)
    os.chmod(shell.path, 0o755)
    return shell
