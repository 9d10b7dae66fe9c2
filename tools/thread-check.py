#!/usr/bin/env python3
"""Fails when code that may run off the program's thread includes a header of
the program's thread.

The semaphore scan runs on the worker where a directory may not answer; what
it decides goes up to the program's thread as records (semaphores/
scan_decision.h). Nothing it reaches may call what acts on the program's own
state: the console, the scheduled exit, the take and the process exit, the
watch and its hand-off. The fake worker of the unit tests runs a job where it
waits, so only this check keeps such a call out.

Followed from each file below through its project includes (and, for a
header of src/semaphores, through its own .cpp, whose code the caller runs);
each path to a header of the program's thread is printed.

tools/thread-check.py [SOURCE_DIR]   (default: the tree this script is in)
"""

import os
import re
import sys

# What the worker's job runs: the scan and all it reaches.
OFF_THREAD = ["src/semaphores/sem_scan.cpp"]

# The headers of the program's thread, as included (relative to src/): a
# whole folder where it ends with "/".
PROGRAM_THREAD = [
    "console/",
    "main/",
    "check/",
    "events/pending_exit.h",
    "semaphores/found_semaphore.h",
    "semaphores/scan_handoff.h",
    "semaphores/scheduled_take.h",
    "semaphores/sem_watch.h",
    "semaphores/sem_notify.h",
    "semaphores/undeletable.h",
    "semaphores/exit_watch.h",
    "semaphores/wait_handles.h",
    "platform/dos_process.h",
    "platform/dos_console.h",
    "platform/dos_keyboard.h",
    "platform/dos_notify.h",
    "platform/service_notify.h",
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def program_thread(header):
    return any(header.startswith(p) if p.endswith("/") else header == p for p in PROGRAM_THREAD)


def includes(root, path):
    """The project headers that `path` (relative to root) includes, as written."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE.match(line)
            if m:
                found.append(m.group(1))
    return found


def resolve(root, including, header):
    """The file a project include names: under src/, else beside the includer."""
    for candidate in (os.path.join("src", header), os.path.join(os.path.dirname(including), header)):
        if os.path.isfile(os.path.join(root, candidate)):
            return os.path.normpath(candidate)
    return None


def check(root):
    faults = []
    for start in OFF_THREAD:
        if not os.path.isfile(os.path.join(root, start)):
            faults.append("%s: not there (an off-thread file moved? update %s)" % (start, sys.argv[0]))
            continue
        seen = {start}
        todo = [(start, [start])]
        while todo:
            path, chain = todo.pop()
            for header in includes(root, path):
                if program_thread(header):
                    faults.append("%s: includes %s, a header of the program's thread" % (" -> ".join(chain), header))
                    continue
                target = resolve(root, path, header)
                if target is None:
                    continue
                nexts = [target]
                if target.startswith("src/semaphores/") and target.endswith(".h"):
                    nexts.append(target[:-2] + ".cpp")
                for n in nexts:
                    if n not in seen and os.path.isfile(os.path.join(root, n)):
                        seen.add(n)
                        todo.append((n, chain + [n]))
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(root)
    for f in faults:
        print("thread-check: " + f)
    if faults:
        return 1
    print("thread-check: the code that may run off the program's thread includes none of its headers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
