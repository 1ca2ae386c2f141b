#!/usr/bin/env bash
# The program under Wine losing its sound server in the middle of a QSO and
# finding it again: a private PulseAudio server is started for the program,
# the first half of a QSO is played into it, the server is killed, and once
# the pane says the input is gone the server is started again and the second
# half played. Fails unless the pane holds, in order, the first half's words,
# "No sound from the input device: waiting for it to come back", "Sound input
# is back" and the second half's words, and the program closes with code 0.
# Prints how long the program took from the server's death to its message and
# from the server's return to "Sound input is back" and to the first word.
#
#   sound_loss_live.sh [--program desktop|handheld] [--adaptive]
#
# Runs inside tests/services/with-services.sh, for its wineserver; the sound
# server is its own. With Adaptive Decoding the choice is made in the
# registry, so the program runs on the Wine prefix of the test services'
# screen, as the adaptive end-to-end run does, and not on the one the soaks
# read their choice from. KEYLARK_WINDOWS_BUILD, KEYLARK_NATIVE_BUILD and
# KEYLARK_LIVE_OUT move the build trees and the output folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
windows_build=${KEYLARK_WINDOWS_BUILD:-$root/build/windows}
native_build=${KEYLARK_NATIVE_BUILD:-$root/build/native}

variant=desktop
adaptive=false
while (( $# > 0 )); do
    case $1 in
        --adaptive) adaptive=true ;;
        --program) variant=${2:-}; shift ;;
        *) echo "sound_loss_live.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift
done
case $variant in
    desktop) executable=shell/keylark_desktop.exe ;;
    handheld) executable=shell/handheld/keylark_handheld.exe ;;
    *) echo "sound_loss_live.sh: --program is desktop or handheld, not '$variant'" >&2; exit 2 ;;
esac
mode=$($adaptive && echo adaptive || echo blocks)
out=${KEYLARK_LIVE_OUT:-$root/build/sound_loss}/$variant-$mode
rm -rf "$out"
mkdir -p "$out"
# A Unix socket path must fit in 108 bytes.
sockets=$(mktemp -d /tmp/keylark-sound-loss.XXXXXX)

# Each half of the QSO is followed by noise long enough for its last word to
# end and, with the block decoder, for the block holding it to be processed.
# Each starts with VVV, as a station tuning up does, and the words checked are
# those after it: the block decoder calibrates its dot length on VVV's twelve
# marks before it can copy.
lead="VVV"
if $adaptive; then
    first="CQ CQ DE W2XYZ W2XYZ K"
    second="K1ABC DE W2XYZ UR RST 579 BK"
    wpm=30 tail_seconds=2
else
    first="CQ DE K1ABC K"
    second="W2XYZ DE K1ABC K"
    wpm=20 tail_seconds=6
fi
snr_db=25
lost_line="No sound from the input device: waiting for it to come back"
back_line="Sound input is back"

key() {  # key NAME TEXT SEED: the text in noise, then noise alone
    "$native_build/tools/keylark-gen" --wpm "$wpm" --snr "$snr_db" --seed "$3" \
        -o "$out/$1-keyed.wav" "$2"
    "$native_build/tools/keylark-gen" --noise-only "$tail_seconds" --snr "$snr_db" \
        --seed $(( $3 + 10 )) -o "$out/$1-tail.wav"
    sox -R "$out/$1-keyed.wav" "$out/$1-tail.wav" "$out/$1.wav"
}
key first "$lead $first" 1
key second "$lead $second" 2

graphics=$($adaptive && echo x11 || echo null)
wine() { KEYLARK_WINE_GRAPHICS=$graphics "$root/cmake/wine-run.sh" "$@"; }
probe() { wine "$windows_build/tests/shell/keylark_probe.exe" "$@"; }
now_ms() { date +%s%3N; }

export PULSE_SERVER=unix:$sockets/pulse.sock
pulse_pid=
program=
watcher=
player=
choice='HKCU\Software\Keylark'
forget_choice() { wine reg delete "$choice" /v AdaptiveDecoding /f >/dev/null 2>&1 || true; }

stop_all() {
    if [[ -n $program ]] && kill -0 "$program" 2>/dev/null; then
        probe close >/dev/null 2>&1 || true
        wait "$program" 2>/dev/null || true
    fi
    [[ -z $watcher ]] || wait "$watcher" 2>/dev/null || true
    [[ -z $player ]] || kill "$player" 2>/dev/null || true
    forget_choice
    # Ends the server started below and Wine's processes on the screen's
    # prefix, before the screen goes.
    if $adaptive; then wine --server -k >/dev/null 2>&1 || true; fi
    [[ -z $pulse_pid ]] || { kill "$pulse_pid" 2>/dev/null || true; wait "$pulse_pid" 2>/dev/null || true; }
    rm -rf "$sockets"
}
trap stop_all EXIT

fail() {
    echo "sound_loss_live.sh: $1" >&2
    [[ -f $out/pane.txt ]] && { echo "== the pane" >&2; cat "$out/pane.txt" >&2; }
    exit 1
}

# As the test services start theirs.
start_server() {
    "$root/tests/services/sound-server.sh" "$sockets" </dev/null >>"$out/pulse.log" 2>&1 &
    pulse_pid=$!
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    pactl set-default-source kl.monitor || fail "the sound server did not start"
}

# Waits up to $1 seconds for the program to record from the server.
await_recording() {
    for _ in $(seq $(( $1 * 10 ))); do
        [[ -n $(pactl list short source-outputs 2>/dev/null) ]] && return 0
        sleep 0.1
    done
    return 1
}

# Waits up to $1 seconds for the pane to pass a check: the rest of the
# arguments, with the pane's file last.
await_pane() {
    local seconds=$1
    shift
    for _ in $(seq $(( seconds * 4 ))); do
        probe pane >"$out/pane.txt" || fail "could not read the text pane"
        "$@" "$out/pane.txt" && return 0
        sleep 0.25
    done
    return 1
}
has_line() { grep -qxF -- "$1" "$2"; }
ends_with_word() { words "$2" | grep -q -- " $1 *\$"; }

# The decoded words of a pane's text: with the block decoder, what follows
# each line's last "|"; with Adaptive Decoding, the text itself. The pane's
# own lines are kept whole.
words() {
    if $adaptive; then
        sed -e "s/^$lost_line\$/LOST/" -e "s/^$back_line\$/BACK/" -e 's/^/ /' "$1" | tr -s ' \n' ' '
    else
        sed -e "/^$lost_line\$/{s/.*/ LOST/;b}" -e "/^$back_line\$/{s/.*/ BACK/;b}" \
            -e '/|/!d' -e 's/.*|/ /' "$1" | tr -s ' \n' ' '
    fi
}

# The pane is read many times: each reading starts at once with a server
# kept running (the test services keep the other prefix's).
if $adaptive; then
    wine --server -p </dev/null >/dev/null 2>&1 || true
fi
forget_choice
if $adaptive; then
    wine reg add "$choice" /v AdaptiveDecoding /t REG_DWORD /d 1 /f >/dev/null
fi
start_server
wine "$windows_build/$executable" &
program=$!
probe wait || fail "the program's window did not appear"
await_recording 60 || fail "the program did not start recording"
# Wine's sound input lags by up to two seconds in its first seconds, and the
# lag is gone after five: Adaptive Decoding would meet the catching up.
if $adaptive; then sleep 5; fi
probe watch >"$out/watch.txt" &
watcher=$!

# Each half plays until its last word is on the pane; the server dies under
# the first half's noise.
paplay --device=kl "$out/first.wav" &
player=$!
last_of_first=${first##* }
await_pane 40 ends_with_word "$last_of_first" || fail "the first half was not decoded"

kill -KILL "$pulse_pid"
wait "$pulse_pid" 2>/dev/null || true
killed_ms=$(now_ms)
wait "$player" 2>/dev/null || true
await_pane 40 has_line "$lost_line" || fail "the program did not say that its input was gone"

start_server
restarted_ms=$(now_ms)
await_recording 20 || fail "the program did not record from the server again"
paplay --device=kl "$out/second.wav" &
player=$!
last_of_second=${second##* }
await_pane 40 ends_with_word "$last_of_second" || fail "the second half was not decoded"
kill "$player" 2>/dev/null || true
wait "$player" 2>/dev/null || true

probe close || fail "could not close the program"
status=0
wait "$program" || status=$?
program=
wait "$watcher" || true
watcher=
(( status == 0 )) || fail "the program ended with code $status"

echo "== the program's text pane"
cat "$out/pane.txt"; echo
[[ $(head -n 1 "$out/pane.txt") == "Calibrating ... Please wait" ]] ||
    fail "the pane does not start with its first line"
# The words before the loss, and those after the return, end with each half's
# words after its lead.
trimmed() { tr -s ' ' <<<"$1" | sed 's/^ //; s/ $//'; }
shown=$(trimmed "$(words <(tail -n +2 "$out/pane.txt"))")
[[ $shown == *" LOST BACK "* ]] || fail "the pane does not say the input went and came back, in that order"
before=${shown%% LOST BACK *}
after=${shown#* LOST BACK }
[[ " $before" == *" $(trimmed "$first")" ]] || fail "the words before the loss are not the first half's: '$before'"
[[ " $after" == *" $(trimmed "$second")" ]] || fail "the words after the return are not the second half's: '$after'"
[[ $before$after != *LOST* && $before$after != *BACK* ]] || fail "the pane says the input went more than once"
echo "the pane holds the first half, the two notices and the second half"

# When each part reached the pane: the watcher's first length at or past its
# end (the pane counts CR LF as two).
python3 - "$out/pane.txt" "$out/watch.txt" "$killed_ms" "$restarted_ms" "$lost_line" "$back_line" \
    "$adaptive" <<'EOF'
import sys
pane, watch, killed, restarted, lost, back, adaptive = sys.argv[1:]
text = open(pane).read().replace("\n", "\r\n")
lost_end = text.index(lost + "\r\n") + len(lost) + 2
back_end = text.index(back + "\r\n") + len(back) + 2
rest = text[back_end:]
if adaptive == "true":  # each character as it comes: the word's last one
    word_end = back_end + min(i for i in (rest.find(" "), rest.find("\r")) if i > 0)
else:  # the patterns, then the word and its line break; a line of no word is none
    word_end = back_end
    for line in rest.split("\r\n"):
        word_end += len(line) + 2
        if line.split("|")[-1]:
            break
changes = [tuple(map(int, line.split())) for line in open(watch) if line.strip()]
def shown_at(length):
    return next(ms for ms, shown in changes if shown >= length)
def since(ms, start):
    return f"{(ms - int(start)) / 1000:.1f} s"
print("from the server's death to the message:", since(shown_at(lost_end), killed))
print(f"from the server's return to \"{back}\":", since(shown_at(back_end), restarted))
print("from the server's return to the first word:", since(shown_at(word_end), restarted))
EOF
