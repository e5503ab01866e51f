#!/usr/bin/env bash
# kisslab.exe under Wine: its version, a bad invocation's exit code and message, and a result
# file that cannot be written (a directory stands in the way of the CSV): exit 1, nothing left.
# Usage: kisslab_cli_test.sh WINE_RUN KISSLAB_EXE
set -uo pipefail
wine_run=$1
kisslab=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {
    local code=$1 fragment=$2 out status=0
    shift 2
    out=$("$wine_run" "$kisslab" "$@" 2>&1) || status=$?
    if [ "$status" != "$code" ] || [[ "$out" != *"$fragment"* ]]; then
        echo "FAIL: kisslab.exe $* exited $status (want $code with '$fragment'): $out"
        failures=$((failures + 1))
    else
        echo "ok   $code  kisslab.exe $*"
    fi
}

expect 0 "kisslab " --version
expect 2 "unknown command 'frobnicate'" frobnicate
expect 2 "--frames: expected a whole number of at least 1, got '-5'" \
    simulate triprep --bsc 1e-3 --frames -5
mkdir -p "$work/out/sweep.csv"
expect 1 "cannot write Z:$work/out" \
    sweep --modules triprep --bsc 1e-3 --frames 200 --out "Z:$work/out" --no-plot
if [ "$(ls -A "$work/out")" != sweep.csv ]; then
    echo "FAIL: the failed sweep left: $(ls -A "$work/out")"
    failures=$((failures + 1))
fi
exit $((failures > 0))
