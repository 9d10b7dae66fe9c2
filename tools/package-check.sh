#!/usr/bin/env bash
# Builds the Debian packages in build/pkg and checks them with lintian: no
# error may be reported (warnings are shown).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v lintian >/dev/null || { echo "package-check: lintian is missing (Debian package lintian)" >&2; exit 2; }
cmake -S . -B build/pkg -DTARVIK_TESTS=OFF -DCMAKE_BUILD_TYPE=Release -DTARVIK_WERROR=ON >/dev/null
cmake --build build/pkg -j"$(nproc)" >/dev/null
rm -f build/pkg/*.deb
(cd build/pkg && cpack >/dev/null)
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs build/pkg/*.deb
echo "package-check: $(cd build/pkg && ls ./*.deb | tr '\n' ' ')lintian reports no errors"
