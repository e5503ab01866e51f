#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz build.
#   run-fuzzers.sh replay <fuzzer> <seed dir>            every seed once
#   run-fuzzers.sh run <fuzzer> <seed dir> <work dir> <seconds>
#                                                         fuzz for a set time; new inputs and
#                                                         findings go to the work dir
#   run-fuzzers.sh all [build dir]                        every fuzzer of the build for
#                                                         FUZZ_SECONDS (600), FUZZ_JOBS at a time
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mode=${1:-}

replay() {
    local fuzzer=$1 seeds=$2
    shopt -s nullglob
    local files=("$seeds"/*)
    if [ ${#files[@]} -eq 0 ]; then
        echo "no seeds in $seeds" >&2
        return 1
    fi
    "$fuzzer" -timeout=30 "${files[@]}"
}

run() {
    local fuzzer=$1 seeds=$2 work=$3 seconds=$4
    mkdir -p "$work/corpus" "$work/findings"
    "$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" "$seeds"
}

all() {
    local build=${1:-$here/../../build/fuzz}
    local seconds=${FUZZ_SECONDS:-600} jobs=${FUZZ_JOBS:-$(nproc)}
    local logs=$build/fuzz-logs
    mkdir -p "$logs"
    local names=()
    for f in "$build"/fuzzers/*; do
        [ -x "$f" ] && names+=("$(basename "$f")")
    done
    echo "Fuzzing ${#names[@]} targets for ${seconds} s each, ${jobs} at a time; logs in $logs"
    printf '%s\n' "${names[@]}" |
        xargs -P "$jobs" -I{} bash -c '"$0" run "$1/fuzzers/$2" "$3/corpus/$2" "$1/fuzz-work/$2" \
            "$4" >"$5/$2.log" 2>&1 && echo "$2: done" || echo "$2: FAILED (see $5/$2.log)"' \
            "$here/run-fuzzers.sh" "$build" {} "$here" "$seconds" "$logs" || true
    local failed=0
    for name in "${names[@]}"; do
        local log=$logs/$name.log runs
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        if grep -qE '^(==[0-9]+==ERROR|SUMMARY: |invariant failed|.*runtime error)' "$log" ||
            [ -z "$runs" ]; then
            echo "$name: FINDING, see $log and $build/fuzz-work/$name/findings"
            failed=1
        else
            echo "$name: $runs executions, no finding"
        fi
    done
    return $failed
}

case "$mode" in
    replay) replay "$2" "$3" ;;
    run) run "$2" "$3" "$4" "$5" ;;
    all) all "${2:-}" ;;
    *) sed -n '2,9p' "$0" >&2; exit 2 ;;
esac
