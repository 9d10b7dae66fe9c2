"""What people copy from the documents: the manual page's batch loop is the
README's, and the demo's text fits an 80-column terminal."""

import re
import sys

README, MANUAL, DEMO = sys.argv[1:4]


def readme_loop():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^### A batch loop\n.*?```sh\n(.*?)```", text, re.S | re.M)
    return m.group(1) if m else None


def manual_loop():
    """The example that starts with #!/bin/sh, its roff escapes undone."""
    with open(MANUAL, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^\.ft CR\n(#!/bin/sh\n.*?)^\.ft\n", text, re.S | re.M)
    return m.group(1).replace("\\-", "-").replace("\\e", "\\") if m else None


def demo_lines():
    """The lines the demo prints in its text blocks, but for the ones that
    show a path of the machine it runs on."""
    with open(DEMO, encoding="utf-8") as f:
        text = f.read()
    for block in re.findall(r"^cat <<EOF\n(.*?)^EOF\n", text, re.S | re.M):
        for line in block.splitlines():
            if "$fd_dir" in line:
                continue
            shown = re.sub(r"\$\(printf '%02d:%02d' [^)]*\)", "00:00", line).replace("\\\\", "\\")
            yield shown


failures = []
loop = readme_loop()
if loop is None:
    failures.append("README.md: no batch loop under '### A batch loop'")
elif manual_loop() != loop:
    failures.append("the manual page's batch loop is not the README's")
for line in demo_lines():
    if len(line) > 80:
        failures.append("tools/demo.sh prints %d columns: %s" % (len(line), line))
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
