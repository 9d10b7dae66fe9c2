#!/bin/sh
# The emulator of the Windows cross build: runs a Windows program under wine.
#   wine-run.sh PROGRAM [ARGS...]   run PROGRAM, with its exit code
#   wine-run.sh --start-server      start the wine server, which stays up
#   wine-run.sh --stop-server       stop it
# The prefix is $WINEPREFIX, else wine/ in the build folder: the nearest
# directory above the program (or the current directory) that holds
# CMakeCache.txt. The first run makes it, under a lock, so that test programs
# started side by side share one prefix instead of each making its own.
set -eu

if [ -x /usr/lib/wine/wine64 ]; then
    wine=/usr/lib/wine/wine64
    export WINELOADER="$wine"
else
    wine=$(command -v wine64 || command -v wine)
fi
if [ -x /usr/lib/wine/wineserver64 ]; then
    wineserver=/usr/lib/wine/wineserver64
else
    wineserver=$(command -v wineserver64 || command -v wineserver)
fi

build_folder() {
    d=$(cd "$1" && pwd)
    while [ "$d" != / ]; do
        [ -f "$d/CMakeCache.txt" ] && { echo "$d"; return; }
        d=$(dirname "$d")
    done
    pwd
}

case "${1:-}" in
--start-server | --stop-server) from=. ;;
"") echo "usage: $0 PROGRAM [ARGS...] | --start-server | --stop-server" >&2; exit 2 ;;
*) from=$(dirname "$1") ;;
esac
if [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX="$(build_folder "$from")/wine"
fi
export WINEPREFIX
# Wine keeps its server's socket under TMPDIR: every program of the prefix
# gets the same one, so that they all meet one server (and the tests'
# temporary files stay in the build folder).
export TMPDIR="$WINEPREFIX/tmp"
mkdir -p "$TMPDIR"
# No console messages of wine's own, no offer to install Mono or Gecko, no
# display: the programs are console programs.
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # Made whole before anything uses it: wineboot leaves its services
    # writing the registry after it returns, and a server stopped meanwhile
    # would leave a prefix that the next program first brings up to date.
    flock "$WINEPREFIX/.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { "$1" wineboot -i && "$2" -w; } >/dev/null 2>&1' \
        sh "$wine" "$wineserver"
fi

case "$1" in
--start-server)
    # With the real clock: whatever clock a test gives its own programs,
    # the server they share keeps the machine's.
    # A server already running may be a passing one (it ends soon after its
    # last program), started by whatever ran first: this one stays.
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    "$wineserver" -w </dev/null >/dev/null 2>&1 || true
    env -u LD_PRELOAD -u FAKETIME -u FAKETIME_FMT "$wineserver" -p </dev/null >/dev/null 2>&1
    # Up once a program can start.
    "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
    ;;
--stop-server)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
*)
    exec "$wine" "$@"
    ;;
esac
