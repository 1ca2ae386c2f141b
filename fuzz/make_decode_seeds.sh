#!/usr/bin/env bash
# Makes the seed corpus of fuzz_decode_input: a keyed "E" in a few tenths of
# a second of sound, in each container and sample format libsndfile reads
# that keylark-decode is likely to meet, and as raw samples. Run once; the
# files are committed beside this script.
#
#   make_decode_seeds.sh KEYLARK_GEN OUTPUT_DIR
set -euo pipefail

gen=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The mark and a little of the silence around it: 0.35 s at 8000 Hz.
"$gen" --wpm 20 --snr 20 -o "$work/keyed.wav" "E"
sox "$work/keyed.wav" "$work/e.wav" trim 0.9 0.35

mkdir -p "$out"
# seed NAME "OUTPUT OPTIONS" [EFFECT...]
seed() {
    local name=$1 options=$2
    shift 2
    # shellcheck disable=SC2086 # the options are words
    sox "$work/e.wav" $options "$out/$name" "$@"
}
seed pcm16-8k.wav ""
seed pcm8-8k.wav "-b 8"
seed float-8k.wav "-e floating-point -b 32"
seed pcm24-stereo-11k.wav "-b 24 -c 2 -r 11025"
seed pcm16-22k.aiff "-r 22050"
seed ulaw-8k.au "-e u-law"
seed pcm16-44k.flac "-r 44100" trim 0 0.1
seed vorbis-8k.ogg ""
seed pcm16-8k.w64 ""
seed ima-adpcm-8k.wav "-e ima-adpcm"
seed gsm-8k.wav "-e gsm-full-rate"
seed raw-8k.s16 "-t raw -e signed -b 16 -L"
