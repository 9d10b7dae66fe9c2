#!/usr/bin/env bash
# Measures what tarvik costs against the floors of its work and writes docs/BENCHMARKS.md.
#
#   bench/run.sh [--build DIR] [--work DIR] [--out FILE] [--idle-seconds N] [--reps N]
#                [--startup-rounds N] [--min-time S] [--scan-sizes N,N,...]
#                [--spawn-rounds N] [--notify-runs N] [--crowds N,N,...]
#
#   --build DIR         build directory (default build/default); configured with
#                       -DTARVIK_BENCH=ON when it lacks the benchmarks
#   --work DIR          fixtures and raw outputs (default build/bench-work); the large
#                       semaphore directories are made once and kept there
#   --out FILE          the report (default docs/BENCHMARKS.md)
#   --idle-seconds N    the idle window, in steps of 10 s (default 60)
#   --reps N            repetitions of each side-by-side measure (default 5)
#   --startup-rounds N  start-ups of each subject per repetition (default 40)
#   --min-time S        batch length of each timed scan and search (default 0.5)
#   --scan-sizes LIST   semaphore directory sizes (default 100,10000,100000,1000000)
#   --spawn-rounds N    rounds of the start-up through the C runner (default 200)
#   --notify-runs N     FD exit semaphores noticed with TARVIK_NOTIFY=on (default 15)
#   --crowds LIST       instances waiting at once without the clock line (default 1,10,100)
#
# Builds tarvik, tarvik-fixture, scan_bench and events_bench, and the floor
# programs (bench/floor_*.c) with cc -O2 into the build directory, then runs
# bench/measure.py, then bench/round3.py (the start-up through the C runner
# bench/spawn_runner.c against the same-work floor, waiting without the
# clock line alone and in crowds, 100 entries, a missing directory, the
# notices of TARVIK_NOTIFY), which appends its part. strace and valgrind,
# when installed, give the system call and instruction counts of the
# report's "where it goes" parts.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
build="$top/build/default"
work="$top/build/bench-work"
out="$top/docs/BENCHMARKS.md"
args=()
round3=()

absolute() { case "$1" in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
fail() { echo "bench/run.sh: $*" >&2; exit 2; }

while [ $# -gt 0 ]; do
  case "$1" in
    --build|--work|--out|--idle-seconds|--reps|--startup-rounds|--min-time|--scan-sizes|--spawn-rounds|--notify-runs|--crowds)
      [ $# -ge 2 ] || fail "$1 needs a value"
      case "$1" in
        --build) build="$(absolute "$2")" ;;
        --work) work="$(absolute "$2")" ;;
        --out) out="$(absolute "$2")" ;;
        --spawn-rounds) round3+=(--startup-rounds "$2") ;;
        --notify-runs|--crowds) round3+=("$1" "$2") ;;
        --idle-seconds|--reps|--min-time) args+=("$1" "$2"); round3+=("$1" "$2") ;;
        *) args+=("$1" "$2") ;;
      esac
      shift 2 ;;
    -h|--help) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) fail "unknown argument $1 (see --help)" ;;
  esac
done

need() { command -v "$1" >/dev/null 2>&1 || fail "$1 not found (Debian package $2)"; }
need cmake cmake
need cc gcc
need python3 python3
need bash bash
need find findutils

if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$build" = "$top/build/default" ]; then
    cmake --preset default -DTARVIK_BENCH=ON
  else
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BENCH=ON
  fi
elif ! grep -q '^TARVIK_BENCH:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake -S "$top" -B "$build" -DTARVIK_BENCH=ON
fi
grep -q '^benchmark_DIR:PATH=/' "$build/CMakeCache.txt" \
  || fail "Google Benchmark not found by $build (Debian package libbenchmark-dev)"
cmake --build "$build" --target tarvik tarvik-fixture scan_bench events_bench -j"$(nproc)"

# The floors: the least the same work costs. Dynamic C library like the
# program, except the floor of a process start, which is static.
floors="$build/bench-floors"
mkdir -p "$floors"
for f in clock sleep dirpass records start3 scan10; do
  cc -O2 -Wall -Wextra -o "$floors/floor_$f" "$top/bench/floor_$f.c"
done
cc -O2 -Wall -Wextra -o "$floors/spawn_runner" "$top/bench/spawn_runner.c"
cc -O2 -Wall -Wextra -static -o "$floors/floor_start" "$top/bench/floor_start.c" \
  || fail "cannot link a static program (the static C library comes with Debian package libc6-dev)"

command -v strace >/dev/null 2>&1 || echo "bench/run.sh: strace not found (Debian package strace): no system call counts" >&2
command -v valgrind >/dev/null 2>&1 || echo "bench/run.sh: valgrind not found (Debian package valgrind): no instruction counts" >&2

mkdir -p "$(dirname "$out")" "$work"
python3 "$top/bench/measure.py" --top "$top" --build "$build" --program "$build/tarvik" \
  --fixture "$build/tarvik-fixture" --scan-bench "$build/bench/scan_bench" \
  --events-bench "$build/bench/events_bench" --floors "$floors" --cc "$(command -v cc)" \
  --work "$work" --out "$out" "${args[@]}"
exec python3 "$top/bench/round3.py" --program "$build/tarvik" --fixture "$build/tarvik-fixture" \
  --scan-bench "$build/bench/scan_bench" --floors "$floors" --work "$work" --out "$out" "${round3[@]}"
