#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix, so tests never
# touch ~/.wine and need no display: the default prefix uses Wine's null graphics
# driver, under which windows, messages, timers and GDI memory contexts work.
# A program that must draw to a real screen (screenshots under Xvfb) sets
# KEYLARK_WINE_GRAPHICS=x11 and gets a second prefix that uses $DISPLAY.
#
#   wine-run.sh PROGRAM.exe ARGS...   run a program (ctest's emulator)
#   wine-run.sh --prepare             only make sure the prefix exists
#   wine-run.sh --server ARGS...      run wineserver on the prefix (-p, -k, -w)
#
# The prefix is created on first use, once, under a lock, so parallel test
# processes in a fresh tree do not race to build it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Debian's Wine has no preloader to hold the low addresses Windows programs
# need: with the address space randomised, the loader's own heap now and then
# lies where the shared user data must go, and the program ends with code 1
# before it starts ("failed to map the shared user data", about once in two
# thousand starts). Unrandomised, the heap stays right after the loader.
loader=(setarch "$(uname -m)" --addr-no-randomize /usr/lib/wine/wine64)
server=/usr/lib/wine/wineserver

graphics=${KEYLARK_WINE_GRAPHICS:-null}
case $graphics in
    null) export WINEPREFIX=$root/build/wineprefix ;;
    x11) export WINEPREFIX=$root/build/wineprefix-x11 ;;
    *) echo "wine-run.sh: KEYLARK_WINE_GRAPHICS must be null or x11, not '$graphics'" >&2; exit 2 ;;
esac
export WINEARCH=win64
export WINEDEBUG=-all

ready=$WINEPREFIX/.keylark-ready

create_prefix() {
    local log=$WINEPREFIX.log
    rm -rf "$WINEPREFIX"
    {
        "${loader[@]}" wineboot -i
        if [[ $graphics == null ]]; then
            "${loader[@]}" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
        fi
        # Let the start-up wineserver write the registry and exit, so that a
        # persistent server started next really is the one the tests use.
        "$server" -w
    } >"$log" 2>&1 || { echo "wine-run.sh: creating $WINEPREFIX failed:" >&2; cat "$log" >&2; exit 1; }
    touch "$ready"
}

ensure_prefix() {
    [[ -e $ready ]] && return
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    [[ -e $ready ]] || create_prefix
    exec 9>&-
}

case ${1:-} in
    --prepare) ensure_prefix ;;
    --server) shift; ensure_prefix; exec "$server" "$@" ;;
    "") echo "usage: wine-run.sh PROGRAM [ARGS...] | --prepare | --server ARGS..." >&2; exit 2 ;;
    *) ensure_prefix; exec "${loader[@]}" "$@" ;;
esac
