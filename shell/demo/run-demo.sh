#!/usr/bin/env bash
# make demo: the desktop program decoding a short QSO, end to end.
#
# Builds what it needs, keys the bundled QSO into a recording with keylark-gen,
# and, inside a private sound server and an Xvfb screen (tests/services), starts
# keylark_desktop.exe (or keylark_handheld.exe) under Wine, plays the recording
# into the input it records from, reads the text pane from outside through the
# window, takes a screenshot and closes the program. Prints the pane, what
# keylark-decode makes of the same recording, and where the screenshot is.
#
#   run-demo.sh            as make demo does
#   run-demo.sh --check    also fail unless the pane's words, and keylark-decode's,
#                          are the words keyed
#   run-demo.sh --program handheld [--check]    the same with the handheld program;
#                          its screenshot is the Pocket PC screen with the menu bar
#   run-demo.sh --adaptive [--program P] [--check]    with Adaptive Decoding on (set in
#                          the registry beforehand, removed after): a QSO at 30 WPM in
#                          noise 6 dB below the tone in 500 Hz, which the block
#                          decoder cannot copy; --check fails unless the pane's words
#                          are the keyed words. Prints how long after its end each
#                          character reached the pane.
#   KEYLARK_DEMO_NO_BUILD=1 run-demo.sh    use the build trees as they are
#
# Run inside tests/services/with-services.sh (as the tests are) it uses the
# services already there; otherwise it starts its own and stops them after.
# The build trees and the output folder may be moved with KEYLARK_WINDOWS_BUILD,
# KEYLARK_NATIVE_BUILD and KEYLARK_DEMO_OUT. Exit status 0 when the program ran,
# decoded and closed with code 0.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
windows_build=${KEYLARK_WINDOWS_BUILD:-$root/build/windows}
native_build=${KEYLARK_NATIVE_BUILD:-$root/build/native}
out=${KEYLARK_DEMO_OUT:-$root/build/demo}

# A short QSO at 18 WPM, about 50 s in all: the first marks calibrate the dot
# length, the rest decode in full. Twelve seconds follow it, so that the
# program has processed the QSO's last block and the block after it while the
# recording still plays: the pane is read then, before the end of the sound
# (the silence of an idle sink) comes into a block. All of it carries the
# generator's white noise at one level, as a receiver gives it: 25 dB below
# the tone in a 500 Hz band, the tail's from a seed of its own.
qso="CQ CQ CQ DE K1ABC K1ABC K1ABC PSE K  K1ABC DE W2XYZ W2XYZ TNX UR RST 599 599 K"
wpm=18
snr_db=25
tail_seconds=12

# With Adaptive Decoding: about 30 s at 30 WPM, decoded as it comes; the
# pane is read once more two seconds after the recording, when the last word
# has ended.
adaptive_qso="CQ CQ DE W2XYZ W2XYZ K  K1ABC DE W2XYZ UR RST 579 NAME JOE BK"
adaptive_wpm=30
adaptive_snr_db=6

check=false
adaptive=false
variant=desktop
while (( $# > 0 )); do
    case $1 in
        --check) check=true ;;
        --adaptive) adaptive=true ;;
        --program) variant=${2:-}; shift ;;
        *) echo "run-demo.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift
done
case $variant in
    desktop) executable=shell/keylark_desktop.exe ;;
    handheld) executable=shell/handheld/keylark_handheld.exe ;;
    *) echo "run-demo.sh: --program is desktop or handheld, not '$variant'" >&2; exit 2 ;;
esac

# The services' sink "kl" is there only inside with-services.sh.
services_running() {
    [[ -n ${PULSE_SERVER:-} && -n ${DISPLAY:-} ]] &&
        pactl list short sinks 2>/dev/null | grep -q $'^[0-9]*\tkl\t'
}

if [[ ${KEYLARK_DEMO_INSIDE:-} != 1 ]]; then
    if [[ -z ${KEYLARK_DEMO_NO_BUILD:-} ]]; then
        (cd "$root" && cmake --preset native >/dev/null &&
            cmake --build --preset native --target keylark-gen keylark-decode >/dev/null &&
            cmake --preset windows >/dev/null &&
            cmake --build --preset windows --target "keylark_$variant" keylark_probe >/dev/null)
    fi
    mkdir -p "$out"
    [[ -x $native_build/tools/keylark-gen ]] ||
        { echo "run-demo.sh: no $native_build/tools/keylark-gen (make native builds it)" >&2; exit 1; }
    if $adaptive; then
        "$native_build/tools/keylark-gen" --wpm "$adaptive_wpm" --snr "$adaptive_snr_db" \
            -o "$out/qso.wav" "$adaptive_qso"
        # The same without noise, where each character's end is found.
        "$native_build/tools/keylark-gen" --wpm "$adaptive_wpm" -o "$out/clean.wav" "$adaptive_qso"
    else
        "$native_build/tools/keylark-gen" --wpm "$wpm" --snr "$snr_db" -o "$out/keyed.wav" "$qso"
        "$native_build/tools/keylark-gen" --noise-only "$tail_seconds" --snr "$snr_db" --seed 2 \
            -o "$out/noise.wav"
        sox -R "$out/keyed.wav" "$out/noise.wav" "$out/qso.wav"
        rm "$out/keyed.wav" "$out/noise.wav"
    fi
    if ! services_running; then
        KEYLARK_DEMO_INSIDE=1 exec "$root/tests/services/with-services.sh" "$0" \
            --program "$variant" $($check && echo --check) $($adaptive && echo --adaptive)
    fi
fi

# From here on the sound server (PULSE_SERVER) and the screen (DISPLAY) run.
wine() { KEYLARK_WINE_GRAPHICS=x11 "$root/cmake/wine-run.sh" "$@"; }
probe() { wine "$windows_build/tests/shell/keylark_probe.exe" "$@"; }
# A failure ends the program and Wine's processes on the screen's prefix too,
# so that none of them is left holding the caller's output.
fail() {
    echo "run-demo.sh: $1" >&2
    wine --server -k >/dev/null 2>&1 || true
    exit 1
}

# The choice the program reads at its start: on for this run alone, else
# absent, as at a first start.
choice='HKCU\Software\Keylark'
forget_choice() { wine reg delete "$choice" /v AdaptiveDecoding /f >/dev/null 2>&1 || true; }
forget_choice
if $adaptive; then
    trap forget_choice EXIT
    wine reg add "$choice" /v AdaptiveDecoding /t REG_DWORD /d 1 /f >/dev/null
fi

wine "$windows_build/$executable" &
program=$!
# The pane into file $1. A failure says what the probe met (on its standard
# error) and whether the program was still running, or how it ended.
read_pane() {
    local status=0 ended=0
    probe pane >"$1" || status=$?
    (( status == 0 )) && return 0
    if kill -0 "$program" 2>/dev/null; then
        fail "could not read the text pane (the probe's status $status; the program still runs)"
    fi
    wait "$program" || ended=$?
    fail "could not read the text pane (the probe's status $status; the program ended with code $ended)"
}
probe wait || fail "the program's window did not appear"
# The null sink carries only what is played while someone records: wait for
# the program's recording stream before playing (a busy machine may take its
# time to start it).
for _ in $(seq 600); do
    [[ -n $(pactl list short source-outputs) ]] && break
    sleep 0.1
done
[[ -n $(pactl list short source-outputs) ]] || fail "the program did not start recording"
# Wine's sound input comes with a lag of its own, up to two seconds, in the
# first seconds after recording starts; it is gone after five. The delay is
# measured as a user meets it: on a receiver the program has been listening to.
if $adaptive; then sleep 5; fi

echo "playing $out/qso.wav into the program ..."
watcher=
if $adaptive; then
    probe watch >"$out/watch.txt" &
    watcher=$!
fi
start_ms=$(date +%s%3N)
echo "$start_ms" >"$out/start_ms.txt"
paplay --device=kl ${KEYLARK_PAPLAY_OPTS:-} "$out/qso.wav" &
player=$!
# The pane is read over and over while the recording plays; the picture is
# taken while the QSO is on screen, at the first signal report (with Adaptive
# Decoding, at the name).
window=$(xdotool search --name '^Keylark$' | head -n 1)
shot=$out/keylark_$variant.png
shot_after='|RST$'
if $adaptive; then
    shot=$out/keylark_${variant}_adaptive.png
    shot_after='NAME'
fi
# The handheld's window and its menu bar fill the top left 240 x 320 pixels.
snap() {
    case $variant in
        desktop) import -window "${window:-root}" "$shot" ;;
        handheld) import -window root -crop 240x320+0+0 +repage "$shot" ;;
    esac
}
rm -f "$shot"
while kill -0 "$player" 2>/dev/null; do
    read_pane "$out/pane.new"
    mv "$out/pane.new" "$out/pane.txt"
    if [[ ! -e $shot ]] && grep -q "$shot_after" "$out/pane.txt"; then
        snap
    fi
    sleep 0.5
done
wait "$player"
if $adaptive; then
    sleep 2
    read_pane "$out/pane.txt"
fi
[[ -e $shot ]] || snap

probe close || fail "could not close the program"
status=0
wait "$program" || status=$?
[[ -z $watcher ]] || wait "$watcher" || true
# Wine's own processes on the screen's prefix end before the screen does, so
# none of them is left to report the lost connection.
wine --server -w

if $adaptive; then
    echo "== the program's text pane"
    cat "$out/pane.txt"
    echo
    echo "== keyed"
    echo "$adaptive_qso"
    echo "== screenshot: $shot"
    (( status == 0 )) || fail "the program ended with code $status"
    pane_words=$(tail -n +2 "$out/pane.txt" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
    keyed_words=$(echo "$adaptive_qso" | tr -s ' ')
    if $check; then
        [[ $(head -n 1 "$out/pane.txt") == "Calibrating ... Please wait" ]] ||
            fail "the pane does not start with its first line"
        [[ $pane_words == "$keyed_words" ]] || fail "the pane's words differ from the keyed words"
        echo "the pane's words are the keyed words"
    fi
    [[ $pane_words == "$keyed_words" ]] &&
        python3 "$root/shell/demo/character_delay.py" "$out/clean.wav" "$adaptive_wpm" \
            "$start_ms" "$out/watch.txt" "$out/pane.txt"
    exit 0
fi

"$native_build/tools/keylark-decode" --format pane --stats "$out/qso.wav" \
    >"$out/expected-pane.txt" 2>"$out/expected-stats.txt"

echo "== the program's text pane"
cat "$out/pane.txt"
echo
echo "== keylark-decode on the same recording"
cat "$out/expected-pane.txt"
echo
echo "== status line figures from keylark-decode (the screenshot shows the program's)"
tail -n 1 "$out/expected-stats.txt"
echo "== screenshot: $shot"
(( status == 0 )) || fail "the program ended with code $status"

# The words are what follows each line's last "|"; the pane starts with its
# own first line.
words() { tr -d '\r' <"$1" | sed -n 's/.*|//p' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
keyed=$(tr -s ' ' <<<"$qso")
if $check; then
    [[ $(head -n 1 "$out/pane.txt") == "Calibrating ... Please wait" ]] ||
        fail "the pane does not start with its first line"
    [[ $(words "$out/pane.txt") == "$keyed" ]] || fail "the pane's words are not the words keyed"
    [[ $(words "$out/expected-pane.txt") == "$keyed" ]] ||
        fail "keylark-decode's words are not the words keyed"
    echo "the pane's words, and keylark-decode's, are the words keyed"
fi
