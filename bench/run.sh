#!/usr/bin/env bash
# Measures what tarvik costs while it waits and writes docs/BENCHMARKS.md.
#
#   bench/run.sh [--idle-seconds N] [--startup-reps N] [--out FILE]
#
# Builds the default preset with the benchmarks (-DTARVIK_BENCH=ON) when they
# are missing or out of date, makes the fixtures in build/default/bench-work
# and runs: the idle cost against a shell loop (side by side), the scan cost
# against find, start-up against /bin/true, and load_events.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
build="$top/build/default"
out="$top/docs/BENCHMARKS.md"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --idle-seconds|--startup-reps) args+=("$1" "$2"); shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if ! grep -q '^TARVIK_BENCH:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake --preset default -DTARVIK_BENCH=ON
fi
if ! grep -q '^benchmark_DIR:PATH=/' "$build/CMakeCache.txt"; then
  echo "bench/run.sh: Google Benchmark not found (Debian package libbenchmark-dev)" >&2
  exit 2
fi
cmake --build "$build" --target tarvik tarvik-fixture scan_bench events_bench -j"$(nproc)"

mkdir -p "$(dirname "$out")"
exec python3 "$top/bench/measure.py" --top "$top" --program "$build/tarvik" \
  --fixture "$build/tarvik-fixture" --scan-bench "$build/bench/scan_bench" \
  --events-bench "$build/bench/events_bench" --work "$build/bench-work" --out "$out" "${args[@]}"
