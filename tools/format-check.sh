#!/usr/bin/env bash
# Fails when a C or C++ file of the tree differs from what clang-format makes
# of it under .clang-format (the differences are shown); with --fix, formats
# them in place. The tree is formatted with Debian's clang-format 14.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format-check: clang-format is missing (Debian package clang-format)" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
clang-format --dry-run -Werror "${files[@]}"
echo "format-check: ${#files[@]} files as .clang-format has them"
