#!/usr/bin/env bash
# kisslab.exe sweep and advise with their default number of workers, run again and again under
# Wine: every run ends within its time limit with exit 0 and the same results as the first, and
# no file is left in the temporary directory (the modules' copies live there while they run).
# Usage: kisslab_workers_test.sh WINE_RUN KISSLAB_EXE [RUNS]
set -uo pipefail
wine_run=$1
kisslab=$2
runs=${3-20}
limit=120
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

temp_dir=$("$wine_run" cmd /c echo %TEMP% | tr -d '\r')
temp_unix=$("$wine_run" winepath -u "$temp_dir" | tr -d '\r')
if [ ! -d "$temp_unix" ]; then
    echo "FAIL: no temporary directory ($temp_dir as $temp_unix)"
    exit 1
fi
ls -A "$temp_unix" | sort > "$work/temp-before"

# The columns that measure time differ from run to run; every other one must not.
timeless() { cut -d, -f1-29,32- "$1"; }

for ((run = 1; run <= runs; run++)); do
    status=0
    timeout "$limit" "$wine_run" "$kisslab" sweep --bsc 1e-3,1e-2 --frames 2000 \
        --out "Z:$work/sweep" --no-plot > "$work/sweep.log" 2>&1 || status=$?
    if [ "$status" != 0 ] || [ ! -s "$work/sweep/sweep.csv" ]; then
        echo "FAIL: sweep run $run exited $status (124: over ${limit}s)"
        tail -n 5 "$work/sweep.log"
        failures=$((failures + 1))
    else
        timeless "$work/sweep/sweep.csv" > "$work/sweep-$run.csv"
        if ! cmp -s "$work/sweep-1.csv" "$work/sweep-$run.csv"; then
            echo "FAIL: sweep run $run wrote another CSV than run 1"
            diff "$work/sweep-1.csv" "$work/sweep-$run.csv" | head -n 4
            failures=$((failures + 1))
        fi
    fi
    rm -rf "$work/sweep"

    status=0
    timeout "$limit" "$wine_run" "$kisslab" advise --bsc 5e-3 --frames 5000 \
        > "$work/advise-$run.txt" 2> "$work/advise.log" || status=$?
    if [ "$status" != 0 ] || ! grep -q 'ranked by delivery' "$work/advise-$run.txt"; then
        echo "FAIL: advise run $run exited $status (124: over ${limit}s) or gave no ranking"
        tail -n 5 "$work/advise.log"
        failures=$((failures + 1))
    elif ! cmp -s "$work/advise-1.txt" "$work/advise-$run.txt"; then
        echo "FAIL: advise run $run ranked otherwise than run 1"
        diff "$work/advise-1.txt" "$work/advise-$run.txt" | head -n 4
        failures=$((failures + 1))
    fi
done
grep -h 'workers' "$work/sweep.log" "$work/advise.log"

ls -A "$temp_unix" | sort > "$work/temp-after"
left=$(comm -13 "$work/temp-before" "$work/temp-after")
if [ -n "$left" ]; then
    echo "FAIL: left in $temp_dir: $left"
    failures=$((failures + 1))
fi
echo "$runs runs each of sweep and advise: $failures failures"
exit $((failures > 0))
