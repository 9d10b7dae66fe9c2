#!/usr/bin/env bash
# A first look at the program: builds it (CMake and a C++17 compiler are all
# it needs), makes a small FD system in build/demo/ and runs task 1 in it, on
# this terminal.
#
#   tools/demo.sh
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$top/build/demo-build
demo=$top/build/demo

# A build of its own with the tests off, so that neither GoogleTest nor
# Python is needed; only the two programs the demo runs are built, and
# nothing when they are up to date.
echo "Building the program (build/demo-build) ..."
cmake -S "$top" -B "$bin" -DTARVIK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$bin" --target tarvik tarvik-fixture -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

# The FD system: drive C: is build/demo/c, the FD directory is C:\FD\.
rm -rf "$demo"
mkdir -p "$demo/c/fd" "$demo/bin"
fd_dir=$demo/c/fd
"$bin/tarvik-fixture" setup "$fd_dir/SETUP.FD" --system-dir 'C:\FD\'

# One exit event two minutes from now, errorlevel 40. It names the weekday
# of that moment, not every day: started shortly before midnight, 00:01
# every day would have passed today already and fire at once.
due=$(($(date +%s) + 120))
hour=$(date -d "@$due" +%-H)
minute=$(date -d "@$due" +%-M)
day_bit=$((1 << ($(date -d "@$due" +%u) - 1)))
"$bin/tarvik-fixture" events "$fd_dir/EVENT1.FD" --event "$day_bit,.,$hour:$minute,40"

# The program is a link, so that its settings file is build/demo/bin/tarvik.CFG.
ln -s "$bin/tarvik" "$demo/bin/tarvik"
cat >"$demo/bin/tarvik.CFG" <<'EOF'
; Demo settings: one exit entry per line.
/scancode=3b00 /key=F1 /errorlevel=20 /description="Read mail"
/scancode=3c00 /key=F2 /errorlevel=21 /description="Send faxes"
/semaphore=DONE.FLG /errorlevel=30 /waittime=5 /deletesemaphore
EOF

cat <<EOF

Demo FD system in build/demo (drive C: is build/demo/c, FD is C:\\FD).
Task 1 waits for its next event at $(printf '%02d:%02d' "$hour" "$minute") (errorlevel 40). Try:

  F1 or F2     errorlevel 20 or 21 (the keys bound in build/demo/bin/tarvik.CFG)
  Alt-K        list the bound keys
  Alt-Z        a shell; type exit to come back
  Alt-Q        exit with errorlevel 10
  any key      shows its key word ("Key pressed: ...h") for new /scancode= lines

From another shell, within 10 seconds the program notices:

  touch '$fd_dir/DONE.FLG'      # errorlevel 30, 5 seconds after it is found
  touch '$fd_dir/FDXIT1.5'      # errorlevel 5 at once

Or wait for the event. Each way ends the program with an errorlevel.

EOF

cd "$demo"
set +e
env -u VIDEO FD='C:\FD' TASK=1 TARVIK_DRIVE_C="$demo/c" "$demo/bin/tarvik"
status=$?
set -e
echo
echo "tarvik exited with errorlevel $status."
