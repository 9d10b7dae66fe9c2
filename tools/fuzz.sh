#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; the "fuzz" preset), makes their seed corpora
# from the fixture writers, runs every target for the given time, side by
# side, and exits non-zero when any of them finds something: a crash, a
# failed check, a leak, a hang (an input that takes over 10 s) or an input
# that eats more than 2 GB.
#
#   tools/fuzz.sh [--seconds N] [--jobs N] [TARGET...]
#
# Corpora grow in build/fuzz/fuzz/corpus/<target> from run to run; what a
# target finds lands in build/fuzz/fuzz/findings/<target>/, and its log in
# build/fuzz/fuzz/logs/<target>.log. Replay a finding with
#   build/fuzz/fuzz/<target> build/fuzz/fuzz/findings/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=0
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --seconds=*) seconds="${1#*=}"; shift ;;
    --jobs) jobs="$2"; shift 2 ;;
    --jobs=*) jobs="${1#*=}"; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: --seconds needs a whole number" >&2; exit 2 ;; esac

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ not found (Debian packages clang and libclang-rt-14-dev)" >&2
  exit 2
fi

echo "== configure and build the fuzz targets"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Absolute: a target may change its working directory.
dir="$PWD/build/fuzz/fuzz"
seeds="$dir/seeds"
rm -rf "$seeds" "$dir/findings" "$dir/logs"
mkdir -p "$seeds" "$dir/findings" "$dir/logs" "$dir/corpus"
"$dir/fuzz_seeds" "$seeds"

# Per target: the longest input worth trying.
max_len() {
  case "$1" in
    fuzz_setup) echo 16384 ;;    # a whole system file and some more
    fuzz_settings) echo 8192 ;;  # lines longer than the 254-character piece
    fuzz_events) echo 4096 ;;
    fuzz_wildcard) echo 600 ;;   # past the 255-character pattern limit
    *) echo 256 ;;
  esac
}

targets=()
for t in "$dir"/fuzz_*; do
  name="$(basename "$t")"
  [ "$name" = fuzz_seeds ] && continue
  [ -x "$t" ] || continue
  if [ "${#only[@]}" -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  targets+=("$name")
done
if [ "${#targets[@]}" -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets built" >&2
  exit 2
fi
[ "$jobs" -gt 0 ] || jobs="${#targets[@]}"

run_one() {
  local name="$1"
  mkdir -p "$dir/corpus/$name" "$dir/findings/$name" "$seeds/$name"
  # -max_total_time bounds the wall time of the run; the status is libFuzzer's.
  "$dir/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$name")" -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$name/" \
    "$dir/corpus/$name" "$seeds/$name" >"$dir/logs/$name.log" 2>&1
}

echo "== fuzzing ${targets[*]} for $seconds s each, $jobs at a time"
pids=()
names=()
status=0
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$name" &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "!! ${names[$i]} ended with a failure; see $dir/logs/${names[$i]}.log"
    status=1
  fi
done

for name in "${targets[@]}"; do
  log="$dir/logs/$name.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  corpus="$(find "$dir/corpus/$name" -type f | wc -l)"
  found="$(find "$dir/findings/$name" -type f | wc -l)"
  printf '%-16s %12s executions  %6s corpus inputs  %s findings\n' "$name" "${runs:-?}" "$corpus" "$found"
  if [ "$found" -gt 0 ]; then
    status=1
    find "$dir/findings/$name" -type f -printf '   %p\n'
    grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY|.*check failed)' "$log" | sed 's/^/   /' || true
  fi
done
if [ "$status" -ne 0 ]; then
  echo "fuzz.sh: findings (see above)"
else
  echo "fuzz.sh: no findings"
fi
exit "$status"
