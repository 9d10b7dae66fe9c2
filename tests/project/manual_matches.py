"""The manual page says what the README's part for operators says: the same
environment variables, settings switches and exit codes, every report of
"Troubleshooting" and every line of "What you see on screen".

    manual_matches.py README.md BUILT_MANUAL GROFF

The manual (as the build made it, with its version) is rendered as plain
text on one long line per paragraph, so that texts are compared as a reader
sees them; a README text's `…` stands for any text.
"""

import re
import subprocess
import sys

README, MANUAL, GROFF = sys.argv[1:4]


def section(text, title):
    m = re.search(r"^## %s\n(.*?)(?=^## )" % re.escape(title), text, re.S | re.M)
    return m.group(1) if m else ""


def first_column_texts(block):
    """The backticked texts of the first column of a section's tables."""
    texts = []
    for line in block.splitlines():
        if line.startswith("| ") and not line.startswith("|---"):
            texts += re.findall(r"`([^`]+)`", line.split(" | ")[0])
    return texts


def table_rows(block):
    return [line for line in block.splitlines() if line.startswith("| ") and not line.startswith("|---")]


with open(README, encoding="utf-8") as f:
    readme = f.read()
# One line per paragraph, no hyphenation, no adjusting, no bold or underline.
rendered = subprocess.run([GROFF, "-man", "-Tutf8", "-rLL=2000n", "-P-cbou", "-dAD=l", "-rHY=0", MANUAL],
                          capture_output=True, check=True).stdout.decode("utf-8")
manual = re.sub(r"[ \t]+", " ", rendered.replace("\u2010", "-").replace("\u2212", "-"))
manual_flat = re.sub(r"\s+", " ", manual)


def in_manual(text):
    pieces = [re.escape(re.sub(r"\s+", " ", p.strip())) for p in text.split("\u2026")]
    pattern = r".*?".join(p.replace(r"\ ", r"\s+") for p in pieces if p)
    return re.search(pattern, manual_flat) is not None


failures = []
settings = section(readme, "Settings")
environment = [row.split("`")[1] for row in table_rows(settings) if row.count("`") >= 2 and row.split("`")[1].isupper()]
for name in environment:
    name = name.split(" ")[0].replace("_A", "_")
    if not re.search(r"^ {0,8}%s" % re.escape(name), manual, re.M):
        failures.append("the manual's ENVIRONMENT has no %s" % name)
for switch in re.findall(r"^\| `/(?:\[no\])?([a-z]+)", settings, re.M):
    if not re.search(r"/(\[no\])?%s\b" % switch, manual_flat):
        failures.append("the manual names no /%s" % switch)
codes = re.findall(r"^\| (\d+) \|", section(readme, "The batch loop and exit codes"), re.M)
for code in sorted(set(codes)):
    if not re.search(r"^EXIT STATUS$.*?^ +%s\b" % code, manual, re.S | re.M):
        failures.append("the manual's EXIT STATUS has no %s" % code)
for title in ("Troubleshooting", "What you see on screen"):
    texts = first_column_texts(section(readme, title))
    if not texts:
        failures.append("README.md: no table under '## %s'" % title)
    for text in texts:
        if not in_manual(text):
            failures.append("%s: not in the manual: %s" % (title, text))
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
