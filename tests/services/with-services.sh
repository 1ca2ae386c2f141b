#!/usr/bin/env bash
# with-services.sh COMMAND [ARGS...]
#
# Runs COMMAND with the services the test programs need, and stops them again
# however COMMAND ends:
#   - a persistent wineserver on the project's headless Wine prefix, so each
#     Windows test program starts in about 0.5 s instead of 2.5 s;
#   - a private PulseAudio server whose default source is the monitor of a null
#     sink "kl" (8000 Hz mono): what is played into "kl" is what a program under
#     Wine records through waveInOpen(WAVE_MAPPER, ...). Exported as PULSE_SERVER;
#   - an Xvfb screen on a free display number, exported as DISPLAY.
# Every run keeps its sockets and logs in a directory of its own under
# build/services, so two runs in one tree do not meet. Exits with COMMAND's status.
set -euo pipefail

if [[ $# -eq 0 ]]; then
    echo "usage: with-services.sh COMMAND [ARGS...]" >&2
    exit 2
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wine_run=$root/cmake/wine-run.sh

mkdir -p "$root/build/services"
run=$(mktemp -d "$root/build/services/run.XXXXXX")
# A Unix socket path must fit in 108 bytes; a deep checkout falls back to /tmp.
if (( ${#run} > 80 )); then
    rmdir "$run"
    run=$(mktemp -d /tmp/keylark-services.XXXXXX)
fi

pulse_pid=
xvfb_pid=
own_wineserver=false

stop_services() {
    if $own_wineserver; then
        "$wine_run" --server -k >/dev/null 2>&1 || true
    fi
    local pid
    for pid in $pulse_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$run"
}
trap stop_services EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "with-services.sh: $1" >&2
    [[ -n ${2:-} && -f $2 ]] && cat "$2" >&2
    exit 1
}

# Waits up to 10 s for a check command to succeed while process $1 lives.
await() {
    local pid=$1
    shift
    local tries
    for tries in $(seq 100); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# PulseAudio keeps its pid file, cookie and state in the run's directory.
"$root/tests/services/sound-server.sh" "$run" </dev/null >"$run/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER=unix:$run/pulse.sock
await "$pulse_pid" pactl info >/dev/null 2>&1 || fail "PulseAudio did not start" "$run/pulse.log"
pactl set-default-source kl.monitor

# Xvfb picks the first free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    </dev/null >"$run/xvfb.log" 2>&1 3>"$run/display" &
xvfb_pid=$!
await "$xvfb_pid" test -s "$run/display" || fail "Xvfb did not start" "$run/xvfb.log"
export DISPLAY=:$(head -n 1 "$run/display")

# Exit status 2 means a wineserver already serves the prefix (another run in this
# tree); it is then left for its owner to stop.
wine_status=0
"$wine_run" --server -p </dev/null >"$run/wineserver.log" 2>&1 || wine_status=$?
case $wine_status in
    0) own_wineserver=true ;;
    2) ;;
    *) fail "wineserver did not start" "$run/wineserver.log" ;;
esac
# Wine's own background processes (services, desktop, plug and play) live as
# long as the wineserver and inherit the output of whichever program started
# them; started by the first test, they would hold ctest's pipe open until the
# test timed out. Start them here with no output to hold.
"$wine_run" wineboot </dev/null >>"$run/wineserver.log" 2>&1 ||
    fail "Wine's session did not start" "$run/wineserver.log"

# Nothing under test may start a session bus of its own and leave it behind.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$run/no-session-bus

# The command runs in the background so that a signal reaches this script at
# once rather than after the command: it is passed on, and the services are
# stopped once the command has ended.
"$@" <&0 &
command_pid=$!
trap 'kill -INT "$command_pid" 2>/dev/null || true' INT
trap 'kill -TERM "$command_pid" 2>/dev/null || true' TERM
status=0
wait "$command_pid" || status=$?
while kill -0 "$command_pid" 2>/dev/null; do
    wait "$command_pid" || status=$?
done
exit "$status"
