#!/usr/bin/env bash
# Runs clang-tidy (Debian's clang-tidy 14) with the checks of .clang-tidy over
# the C++ files of src/ that the POSIX build compiles, with the default
# preset's compile_commands.json (the preset is configured first, so that new
# files are in it). Prints each finding once, as "file:line: check: message",
# and fails on any; clang-tidy's whole report of each file with findings is
# kept in build/default/tidy/.
#   tools/tidy-check.sh [-j JOBS] [--full] [FILE...]
#     -j JOBS  files checked side by side (default 4)
#     --full   print clang-tidy's whole report (source lines, notes) too
#     FILE     check only these .cpp files of src/
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build/default

jobs=4
full=0
wanted=()
while [ $# -gt 0 ]; do
  case "$1" in
  -j) jobs=${2:?-j needs a number}; shift 2 ;;
  -j*) jobs=${1#-j}; shift ;;
  --full) full=1; shift ;;
  -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  -*) echo "tidy-check: unknown option $1" >&2; exit 2 ;;
  *) wanted+=("$(realpath -m "$1")"); shift ;;
  esac
done

command -v clang-tidy >/dev/null || { echo "tidy-check: clang-tidy is missing (Debian package clang-tidy)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "tidy-check: python3 is missing" >&2; exit 2; }

out=$build/tidy
mkdir -p "$build"
if ! cmake --preset default >"$build/tidy-configure.log" 2>&1; then
  cat "$build/tidy-configure.log" >&2
  echo "tidy-check: configuring the default preset failed" >&2
  exit 2
fi
rm -rf "$out"
mkdir -p "$out"

# The files of src/ in the build, one each; a file given that is not among
# them is refused rather than passed over.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root/src/" <<'EOF'
import json, os, sys
entries = json.load(open(sys.argv[1]))
names = {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries}
print("\n".join(sorted(n for n in names if n.startswith(sys.argv[2]))))
EOF
)
if [ "${#wanted[@]}" -gt 0 ]; then
  for f in "${wanted[@]}"; do
    printf '%s\n' "${files[@]}" | grep -qxF "$f" ||
      { echo "tidy-check: ${f#"$root"/} is not a file of src/ in the POSIX build" >&2; exit 2; }
  done
  files=("${wanted[@]}")
fi
[ "${#files[@]}" -gt 0 ] || { echo "tidy-check: no file of src/ in $build/compile_commands.json" >&2; exit 2; }

# One file per clang-tidy process: clang-tidy 14 carries the analyser's state
# from one file into the next and then reports va_lists as uninitialised.
check_one() {
  local log rc=0
  log=$2/$(echo "${1#"$3"/}" | tr / _).log
  clang-tidy -p "$4" --quiet "$1" >"$log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || echo "tidy-check-status: $rc" >>"$log"
}
export -f check_one
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -I{} bash -c 'check_one "$@"' _ {} "$out" "$root" "$build"

# Findings are warnings, so clang-tidy's exit status tells only that a file
# could not be checked (it does not compile, say): then its words are shown.
shopt -s nullglob
finding='^[^ :]+:[0-9]+:[0-9]+: (warning|error): .* \[[^]]+\]$'
failed=0
for log in "$out"/*.log; do
  if grep -qE "$finding" "$log"; then
    [ "$full" = 0 ] || grep -v ' generated\.$' "$log"
  elif grep -q '^tidy-check-status:' "$log"; then
    cat "$log" >&2
    failed=1
  else
    rm -f "$log"
  fi
done
logs=("$out"/*.log)
findings=""
if [ "${#logs[@]}" -gt 0 ]; then
  findings=$(sed "s#^$root/##" "${logs[@]}" |
    sed -n -E 's#^([^ :]+):([0-9]+):[0-9]+: (warning|error): (.*) \[([^]]+)\]$#\1:\2: \5: \4#p' |
    sort -t: -k1,1 -k2,2n -k3 -u)
fi
if [ -n "$findings" ]; then
  echo "$findings"
  echo "tidy-check: $(echo "$findings" | wc -l) findings in ${#files[@]} files checked; reports in $out/"
  exit 1
fi
if [ "$failed" = 1 ]; then
  echo "tidy-check: clang-tidy could not check a file (see above)" >&2
  exit 1
fi
echo "tidy-check: clean under .clang-tidy (${#files[@]} files of src/ checked)"
