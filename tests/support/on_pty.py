"""Runs a command with a new pseudo-terminal as its terminal (wine makes it
the program's console) on which nothing is typed; what the command writes
is copied to standard output, its exit code passed on.

    on_pty.py COMMAND [ARGS...]
"""

import os
import pty
import sys


def main():
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execvp(sys.argv[1], sys.argv[1:])
        finally:
            os._exit(127)
    while True:
        try:
            data = os.read(fd, 65536)
        except OSError:  # the terminal is gone once the command has ended
            break
        if not data:
            break
        sys.stdout.buffer.write(data)
        sys.stdout.buffer.flush()
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
