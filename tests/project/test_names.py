"""Every line of a test run fits an 80-column terminal: ctest puts
"NNN/NNN Test #NNN: " before each name, pads all names to the longest and
adds the dots, the result and the time behind it (44 columns in all)."""

import subprocess
import sys

WIDTH = 80 - 44
ctest = sys.argv[2] if len(sys.argv) > 2 else "ctest"
listing = subprocess.run([ctest, "--test-dir", sys.argv[1], "-N"], capture_output=True, text=True, check=True)
names = [line.split(": ", 1)[1] for line in listing.stdout.splitlines() if line.lstrip().startswith("Test")
         and ": " in line]
long_names = [n for n in names if len(n) > WIDTH]
for n in long_names:
    print("%d columns: %s" % (len(n), n))
if not names:
    print("ctest lists no tests")
sys.exit(1 if long_names or not names else 0)
