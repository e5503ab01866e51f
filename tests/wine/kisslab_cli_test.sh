#!/usr/bin/env bash
# kisslab.exe under Wine: its version, a bad invocation's exit code and message, and a result
# file that cannot be written (a directory stands in the way of the CSV): exit 1, nothing left;
# an interrupted sweep; result files replaced by a later run; module copies of a process that
# died removed by the next run.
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
# An interrupt (Wine turns SIGINT into a console Ctrl-C) after the first finished point: exit
# 130, the finished rows kept, no temporary file left.
"$wine_run" "$kisslab" sweep --modules triprep --bsc 1e-4,1e-3,1e-2,2e-2,3e-2,4e-2 \
    --frames 300000 --jobs 1 --out "Z:$work/int" --no-plot > "$work/int.log" 2>&1 &
runner=$!
program=
for _ in $(seq 1 1200); do
    journal=$(ls "$work/int"/.sweep.csv.*.tmp 2>/dev/null | head -1)
    if [ -n "$journal" ] && [ "$(wc -l < "$journal")" -ge 2 ]; then
        program=$(pgrep -f "^[^ ]*kisslab.exe sweep .*$work/int" | head -1)
        break
    fi
    sleep 0.05
done
status=0
if [ -n "$program" ]; then
    kill -INT "$program"
    wait "$runner" || status=$?
    rows=$(($(wc -l < "$work/int/sweep.csv") - 1))
    if [ "$status" != 130 ] || [ "$rows" -lt 1 ] || [ "$rows" -ge 6 ] ||
        [ "$(ls -A "$work/int" | sort | tr '\n' ' ')" != "sweep.csv sweep.meta.json " ]; then
        echo "FAIL: interrupted sweep: exit $status, $rows rows, files $(ls -A "$work/int")"
        cat "$work/int.log"
        failures=$((failures + 1))
    else
        echo "ok 130  kisslab.exe sweep interrupted after $rows finished points"
    fi
else
    echo "FAIL: the sweep to interrupt finished no point"
    wait "$runner"
    failures=$((failures + 1))
fi

# gen and fit (reading without end) stop at a console Ctrl-C too: exit 130 within 2 s.
for args in "gen Z:$work/gen.kiss --count 1e8 --repeat --bsc 1e-3 --framing hdlc" \
    "fit Z:/dev/zero"; do
    "$wine_run" "$kisslab" $args > "$work/cmd.log" 2>&1 &
    runner=$!
    sleep 3
    program=$(pgrep -f "^[^ ]*kisslab.exe ${args%% *} " | head -1)
    status=0
    start=$(date +%s%3N)
    [ -n "$program" ] && kill -INT "$program"
    wait "$runner" || status=$?
    took=$(($(date +%s%3N) - start))
    if [ -z "$program" ] || [ "$status" != 130 ] || [ "$took" -gt 2000 ] ||
        ! grep -q interrupted "$work/cmd.log"; then
        echo "FAIL: kisslab.exe $args interrupted: exit $status in $took ms: $(cat "$work/cmd.log")"
        failures=$((failures + 1))
    else
        echo "ok 130  kisslab.exe $args interrupted, $took ms"
    fi
done

# A second run replaces the first one's files.
for run in 1 2; do
    expect 0 "CSV:" sweep --modules triprep --bsc 1e-3 --frames 200 --seed "$run" \
        --out "Z:$work/ok" --no-plot
done
if [ "$(ls -A "$work/ok" | sort | tr '\n' ' ')" != "sweep.csv sweep.meta.json " ]; then
    echo "FAIL: two sweeps left: $(ls -A "$work/ok")"
    failures=$((failures + 1))
elif ! grep -q -- '--seed 2 ' "$work/ok/sweep.csv"; then
    echo "FAIL: the second sweep did not replace the first one's CSV"
    failures=$((failures + 1))
fi
# A module copy of a process that is gone (as a crash or a kill leaves it) is removed by the
# next run that loads a module; other files in the temporary directory stay.
temp=$("$wine_run" cmd /c echo %TEMP% | tr -d '\r')
temp_unix=$("$wine_run" winepath -u "$temp" | tr -d '\r')
if [ -d "$temp_unix" ]; then
    echo x > "$temp_unix/kissfec-999999999-0-triprep.dll"
    echo x > "$temp_unix/kissfec-other.txt"
    expect 0 "byte-exact" simulate triprep --bsc 1e-3 --frames 100
    if [ -e "$temp_unix/kissfec-999999999-0-triprep.dll" ] ||
        [ ! -e "$temp_unix/kissfec-other.txt" ]; then
        echo "FAIL: stale module copies: $(ls "$temp_unix" | grep kissfec- | tr '\n' ' ')"
        failures=$((failures + 1))
    elif ls "$temp_unix" | grep -q '^kissfec-[0-9]'; then
        echo "FAIL: module copies left: $(ls "$temp_unix" | grep kissfec- | tr '\n' ' ')"
        failures=$((failures + 1))
    else
        echo "ok     a dead process's module copy removed, none left"
    fi
    rm -f "$temp_unix/kissfec-other.txt"
else
    echo "FAIL: no temporary directory: '$temp_unix'"
    failures=$((failures + 1))
fi
exit $((failures > 0))
