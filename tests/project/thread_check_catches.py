"""tools/thread-check.py fails on a program's-thread header reached from the
scan, directly or through a rule's own .cpp, and passes the tree as it is."""

import os
import shutil
import subprocess
import sys
import tempfile

source = sys.argv[1]
check = os.path.join(source, "tools", "thread-check.py")


def run(root):
    return subprocess.run([sys.executable, check, root], capture_output=True, text=True)


faults = []
with tempfile.TemporaryDirectory() as tmp:
    cases = [
        ("src/semaphores/sem_scan.cpp", "semaphores/found_semaphore.h"),
        ("src/semaphores/sem_rules.cpp", "console/console.h"),
        ("src/semaphores/scan_decision.h", "events/pending_exit.h"),
    ]
    for at, header in [(None, None)] + cases:
        root = os.path.join(tmp, "tree")
        shutil.rmtree(root, ignore_errors=True)
        shutil.copytree(os.path.join(source, "src"), os.path.join(root, "src"))
        if at:
            with open(os.path.join(root, at), encoding="utf-8") as f:
                lines = f.readlines()
            lines.insert(1, '#include "%s"\n' % header)
            with open(os.path.join(root, at), "w", encoding="utf-8") as f:
                f.writelines(lines)
        result = run(root)
        if at is None and result.returncode != 0:
            faults.append("the tree as it is fails:\n" + result.stdout)
        if at and (result.returncode != 1 or header not in result.stdout):
            faults.append("%s including %s passes:\n%s" % (at, header, result.stdout))
for f in faults:
    print(f)
sys.exit(1 if faults else 0)
