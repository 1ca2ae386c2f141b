#!/usr/bin/env bash
# run.sh SECONDS [TARGET...]
#
# Builds the fuzz targets with clang and libFuzzer in build/fuzz and runs each
# (all of them when none is named) for SECONDS, side by side: first over its
# committed seed corpus (fuzz/corpus/TARGET) and the inputs of crashes found
# before (fuzz/regressions/TARGET), then on inputs of its own making. What it
# finds that reaches new code is kept in build/fuzz/corpus/TARGET for the next
# run. A crash, a broken invariant, a leak or an input that runs longer than
# 10 s fails the run; its input is left in build/fuzz/crashes/ and the
# target's log is shown. Exit status 0 when every target ran clean.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
    echo "usage: run.sh SECONDS [TARGET...]" >&2
    exit 2
fi
seconds=$1
shift

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/fuzz
jobs=${JOBS:-$(nproc)}

# The longest input each target is given: a few hundred steps of the core;
# a sound file of some seconds.
declare -A max_len=(
    [fuzz_core_desktop]=4096
    [fuzz_core_handheld]=4096
    [fuzz_decode_input]=65536
    [fuzz_log_text]=1024
)
targets=("$@")
(( ${#targets[@]} )) || targets=("${!max_len[@]}")
for target in "${targets[@]}"; do
    [[ -n ${max_len[$target]:-} ]] || { echo "run.sh: no fuzz target $target" >&2; exit 2; }
done

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >"$build.build.log" 2>&1 ||
    { cat "$build.build.log" >&2; exit 1; }

mkdir -p "$build/logs" "$build/crashes"
export LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp
declare -A pids
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target"
    seeds=()
    for dir in "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target"; do
        [[ -d $dir ]] && seeds+=("$dir")
    done
    "$build/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/crashes/$target-" \
        "$build/corpus/$target" "${seeds[@]}" >"$build/logs/$target.log" 2>&1 &
    pids[$target]=$!
done

status=0
for target in "${targets[@]}"; do
    if wait "${pids[$target]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log")
        cov=$(grep -o 'cov: [0-9]*' "$build/logs/$target.log" | tail -n 1)
        echo "fuzz: $target: clean, $runs inputs in $seconds s, $cov"
    else
        status=1
        echo "fuzz: $target: FAILED (log: $build/logs/$target.log)" >&2
        grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' "$build/logs/$target.log" | tail -n 40 >&2
    fi
done
exit $status
