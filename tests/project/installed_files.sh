#!/bin/sh
# What `cmake --install` (and so the Debian package) puts down: the service's
# batch loop is executable, and the unit that runs it passes systemd's own
# check once both are where the unit's comment says to put them.
#
#   installed_files.sh BUILD_DIR [SYSTEMD_ANALYZE]
set -eu
build=$1
analyze=${2:-}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

cmake --install "$build" --prefix "$root/usr" --component program >/dev/null
examples=$root/usr/share/doc/tarvik/examples
if [ ! -f "$examples/TARVIK.CFG" ]; then
    echo "the sample settings file TARVIK.CFG is not among the examples"
    exit 1
fi
mode=$(stat -c %a "$examples/fd-task")
if [ "$mode" != 755 ]; then
    echo "fd-task is installed with mode $mode, not 755: the unit that runs it would fail with 126"
    exit 1
fi

if [ -n "$analyze" ]; then
    mkdir -p "$root/usr/local/lib/tarvik" "$root/etc/systemd/system"
    cp -p "$examples/fd-task" "$root/usr/local/lib/tarvik/fd-task"
    cp "$examples/tarvik@.service" "$root/etc/systemd/system/tarvik@1.service"
    # The units the service orders itself after are the host's, not part of
    # this check.
    "$analyze" --root="$root" verify --man=no --recursive-errors=no "$root/etc/systemd/system/tarvik@1.service"
fi
echo "installed files: fd-task mode $mode${analyze:+, the unit verified}"
