#!/usr/bin/env bash
# sound-server.sh DIR
#
# A private PulseAudio server, run in the foreground (the caller puts it in
# the background and stops it): its socket is DIR/pulse.sock, and its pid
# file, cookie and state live in DIR, out of $HOME. It starts without DISPLAY
# so that it never reaches for an X session. One null sink "kl" (8000 Hz mono):
# what is played into "kl" is what a program under Wine records through
# waveInOpen(WAVE_MAPPER, ...), once the caller makes its monitor the default
# source (pactl set-default-source kl.monitor). A killed server's socket is
# left behind; it is removed here before a new server binds it.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: sound-server.sh DIR" >&2
    exit 2
fi
dir=$1
rm -f "$dir/pulse.sock"
exec env -u DISPLAY \
    PULSE_RUNTIME_PATH="$dir/pulse-runtime" PULSE_STATE_PATH="$dir/pulse-state" \
    XDG_CONFIG_HOME="$dir/pulse-config" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    -L "module-native-protocol-unix socket=$dir/pulse.sock auth-anonymous=1" \
    -L "module-null-sink sink_name=kl rate=8000 channels=1"
