#!/usr/bin/env bash
# Runs clang-tidy (Debian's clang-tidy 14) with the checks of .clang-tidy over
# the C++ files of src/ that each build compiles: the POSIX build (the
# default preset's compile_commands.json) and the Windows build (the windows
# preset's, read for mingw-w64's target with the mingw g++'s own C++ headers).
# Each preset is configured first, so that new files are in it. Prints each
# finding once, as "file:line: check: message", and fails on any; clang-tidy's
# whole report of each file with findings is kept in build/<preset>/tidy/.
#   tools/tidy-check.sh [-j JOBS] [--only posix|windows] [--full] [FILE...]
#     -j JOBS  files checked side by side (default 4)
#     --only   check that build alone (default: both)
#     --full   print clang-tidy's whole report (source lines, notes) too
#     FILE     check only these .cpp files of src/ (in each build that has them)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=4
full=0
builds=(posix windows)
wanted=()
while [ $# -gt 0 ]; do
  case "$1" in
  -j) jobs=${2:?-j needs a number}; shift 2 ;;
  -j*) jobs=${1#-j}; shift ;;
  --only)
    case "${2:-}" in
    posix | windows) builds=("$2"); shift 2 ;;
    *) echo "tidy-check: --only takes posix or windows" >&2; exit 2 ;;
    esac ;;
  --full) full=1; shift ;;
  -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  -*) echo "tidy-check: unknown option $1" >&2; exit 2 ;;
  *) wanted+=("$(realpath -m "$1")"); shift ;;
  esac
done

command -v clang-tidy >/dev/null || { echo "tidy-check: clang-tidy is missing (Debian package clang-tidy)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "tidy-check: python3 is missing" >&2; exit 2; }

# One file per clang-tidy process: clang-tidy 14 carries the analyser's state
# from one file into the next and then reports va_lists as uninitialised.
# The build's extra arguments follow the file.
check_one() {
  local file=$1 out=$2 root=$3 build=$4 log rc=0
  shift 4
  log=$out/$(echo "${file#"$root"/}" | tr / _).log
  clang-tidy -p "$build" --quiet "$@" "$file" >"$log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || echo "tidy-check-status: $rc" >>"$log"
}
export -f check_one

# The compiler's own C++ headers for clang, which has no mingw-w64 library of
# its own: the directories the cross g++ searches, less its compiler-internal
# ones (intrinsics that only g++ compiles), for which clang has its own.
mingw_arguments() {
  local compiler=$1 dir
  echo "--extra-arg=--target=x86_64-w64-mingw32"
  "$compiler" -E -x c++ - -v </dev/null 2>&1 |
    sed -n '/^#include <\.\.\.> search starts here:$/,/^End of search list\.$/p' | sed -n 's/^ //p' |
    while read -r dir; do
      dir=$(realpath -m "$dir")
      case "$dir" in
      */lib/gcc/*/include | */lib/gcc/*/include-fixed) ;;
      *) echo "--extra-arg=-isystem$dir" ;;
      esac
    done
}

logs=()
matched=()
checked=0
failed=0
for kind in "${builds[@]}"; do
  if [ "$kind" = posix ]; then
    preset=default
  else
    preset=windows
  fi
  build=build/$preset
  out=$build/tidy
  mkdir -p "$build"
  if ! cmake --preset "$preset" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$build/tidy-configure.log" 2>&1; then
    cat "$build/tidy-configure.log" >&2
    echo "tidy-check: configuring the $preset preset failed" >&2
    exit 2
  fi
  rm -rf "$out"
  mkdir -p "$out"

  # The files of src/ in the build, one each, and the compiler of the first.
  mapfile -t listed < <(python3 - "$build/compile_commands.json" "$root/src/" <<'PY'
import json, os, shlex, sys
entries = json.load(open(sys.argv[1]))
names = {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries}
ours = sorted(n for n in names if n.startswith(sys.argv[2]))
command = entries[0].get("command") or " ".join(entries[0]["arguments"]) if entries else ""
print(shlex.split(command)[0] if command else "")
print("\n".join(ours))
PY
  )
  compiler=${listed[0]:-}
  files=("${listed[@]:1}")
  [ "${#files[@]}" -gt 0 ] || { echo "tidy-check: no file of src/ in $build/compile_commands.json" >&2; exit 2; }
  if [ "${#wanted[@]}" -gt 0 ]; then
    kept=()
    for f in "${wanted[@]}"; do
      if printf '%s\n' "${files[@]}" | grep -qxF "$f"; then
        kept+=("$f")
        matched+=("$f")
      fi
    done
    files=("${kept[@]}")
    [ "${#files[@]}" -gt 0 ] || continue
  fi

  extra=()
  if [ "$kind" = windows ]; then
    mapfile -t extra < <(mingw_arguments "$compiler")
  fi
  printf '%s\0' "${files[@]}" |
    xargs -0 -P "$jobs" -I{} bash -c 'check_one "$@"' _ {} "$out" "$root" "$build" "${extra[@]}"
  checked=$((checked + ${#files[@]}))

  # Findings are warnings, so clang-tidy's exit status tells only that a file
  # could not be checked (it does not compile, say): then its words are shown.
  shopt -s nullglob
  finding='^[^ :]+:[0-9]+:[0-9]+: (warning|error): .* \[[^]]+\]$'
  for log in "$out"/*.log; do
    if grep -qE "$finding" "$log"; then
      [ "$full" = 0 ] || grep -v ' generated\.$' "$log"
      logs+=("$log")
    elif grep -q '^tidy-check-status:' "$log"; then
      cat "$log" >&2
      failed=1
    else
      rm -f "$log"
    fi
  done
  shopt -u nullglob
done

# A file given that no build compiles is refused rather than passed over.
for f in "${wanted[@]}"; do
  if [ "${#matched[@]}" = 0 ] || ! printf '%s\n' "${matched[@]}" | grep -qxF "$f"; then
    echo "tidy-check: ${f#"$root"/} is not a file of src/ in the ${builds[*]} build" >&2
    exit 2
  fi
done

findings=""
if [ "${#logs[@]}" -gt 0 ]; then
  findings=$(sed "s#^$root/##" "${logs[@]}" |
    sed -n -E 's#^([^ :]+):([0-9]+):[0-9]+: (warning|error): (.*) \[([^]]+)\]$#\1:\2: \5: \4#p' |
    sort -t: -k1,1 -k2,2n -k3 -u)
fi
if [ -n "$findings" ]; then
  echo "$findings"
  echo "tidy-check: $(echo "$findings" | wc -l) findings in $checked files checked (${builds[*]}); reports in build/*/tidy/"
  exit 1
fi
if [ "$failed" = 1 ]; then
  echo "tidy-check: clang-tidy could not check a file (see above)" >&2
  exit 1
fi
echo "tidy-check: clean under .clang-tidy ($checked files of src/ checked: ${builds[*]})"
