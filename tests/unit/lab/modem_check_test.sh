#!/usr/bin/env bash
# tools/modem-check.py: its inputs refused with exit status 2 and a reason, a missing kisslab
# with 3, and one short run through Dire Wolf that prints the table, the crossings and a verdict.
# Usage: modem_check_test.sh TOOL KISSLAB
set -euo pipefail
tool=$1
kisslab=$2

expect() {
    local want=$1 fragment=$2 out status=0
    shift 2
    out=$("$tool" --kisslab "$kisslab" "$@" 2>&1) || status=$?
    if [ "$status" != "$want" ] || [[ "$out" != *"$fragment"* ]]; then
        echo "modem-check $*: exit $status, not $want with '$fragment': $out" >&2
        exit 1
    fi
}
expect 2 "minimodem and/or direwolf" --modems direwolf,afsk
expect 2 "each once" --modems direwolf,direwolf
expect 2 "rising, each once" --snr-direwolf=-2,-3
expect 2 "from -30 to 30 dB" --snr-minimodem=-2,40
expect 2 "numbers separated by commas" --snr-minimodem=-2,x
expect 2 "100 to 1000000" --frames 5
expect 2 "a whole number" --seed 1.5
out=$("$tool" --kisslab /nonexistent/kisslab 2>&1) && status=0 || status=$?
[ "$status" = 3 ] && [[ "$out" == *"no kisslab program there"* ]] ||
    { echo "a missing kisslab: exit $status: $out" >&2; exit 1; }

status=0
out=$("$tool" --kisslab "$kisslab" --modems direwolf --snr-direwolf=-2 --frames 100 \
    --capture-frames 300 --predict-frames 2000 --jobs 2) || status=$?
echo "$out"
# Few frames: a cell may fail by chance, so either verdict, but nothing else.
[ "$status" = 0 ] || [ "$status" = 1 ] || { echo "exit status $status" >&2; exit 1; }
grep -Eq '^ +-2\.0 +[0-9.]+ / [0-9.]+ ± [0-9.]+ \([+-][0-9.]+\)' <<< "$out"
grep -q '^cells judged: ' <<< "$out"
grep -q '^  fecweave-15-1 d=16 ' <<< "$out"
grep -Eq '^(PASS|FAIL \([0-9]+\))$' <<< "$out"
echo "modem check: ok"
