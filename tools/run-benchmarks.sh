#!/usr/bin/env bash
# Runs the benchmarks of the native build and prints their summary with PASS/FAIL per target;
# then, when the link lab is built, its whole-chain simulation figure and frames per second of
# every module. Exit status 1 when a
# target is missed.
#   BUILD_DIR    build directory (default build/native)
#   REPETITIONS  repetitions of every benchmark case, whose median is reported (default 15)
#   MIN_TIME     minimum seconds per repetition (default 0.05)
# The repetitions of all cases run in random order, so that a case and the one it is compared
# with see the same spells of a shared machine's load.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build/native}"
bench="$build/bench/kf_bench"
kisslab="$build/tools/kisslab"
repetitions="${REPETITIONS:-15}"
min_time="${MIN_TIME:-0.05}"

if [[ ! -x "$bench" ]]; then
    echo "run-benchmarks: $bench not found; build the target kf_bench first" >&2
    exit 1
fi

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
"$bench" --benchmark_repetitions="$repetitions" --benchmark_min_time="$min_time" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
status=$?
failed=0
if [[ $status -eq 2 ]]; then
    failed=1
elif [[ $status -ne 0 ]]; then
    echo "run-benchmarks: kf_bench failed with status $status" >&2
    exit 1
fi

if [[ -x "$kisslab" ]]; then
    # 100-byte frames through fecweave (15/2) over a binary symmetric channel, both stations.
    echo
    echo "kisslab simulate fecweave --bsc 0.001 --length 100 --depth 8 --frames 200000"
    output="$("$kisslab" simulate fecweave --bsc 0.001 --length 100 --depth 8 --frames 200000 2>&1)"
    echo "$output" | grep -E '^(frames|received|throughput)'
    rate="$(echo "$output" | sed -n 's/^throughput *\([0-9.]*\) useful Mb\/s.*/\1/p')"
    if [[ -z "$rate" ]]; then
        echo "run-benchmarks: no throughput line from kisslab" >&2
        failed=1
    elif awk -v r="$rate" 'BEGIN { exit !(r >= 100) }'; then
        printf '%-44s %26s  %-14s %s\n' "kisslab fecweave 100-byte frames" "$rate Mb/s" ">= 100 Mb/s" PASS
    else
        printf '%-44s %26s  %-14s %s\n' "kisslab fecweave 100-byte frames" "$rate Mb/s" ">= 100 Mb/s" FAIL
        failed=1
    fi
    # Frames per second on one core for every module, same frames and channel.
    echo
    for module in fecweave fecweave-15-1 fecplain triprep flipcount none; do
        depth=()
        [[ $module == fecweave* ]] && depth=(--depth 8)
        line="$("$kisslab" simulate "$module" --bsc 0.001 --length 100 "${depth[@]}" \
            --frames 100000 2>&1 | grep '^throughput')"
        fps="$(echo "$line" | sed -n 's/.*, \([0-9]*\) frames\/s,.*/\1/p')"
        printf '%-44s %26s\n' "kisslab $module 100-byte frames per core" "${fps:-?} frames/s"
    done
fi

exit $failed
