#!/usr/bin/env bash
# A sweep run as 4 shards in parallel and merged gives the CSV of the same sweep run once, byte
# for byte apart from the timing columns, and the same pictures; shards that do not make one sweep are refused with
# exit code 3 and a message that says why; a bad --shard is a usage error.
# Usage: shards_test.sh KISSLAB MODULES_DIR
set -euo pipefail
kisslab=$1
dist=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

sweep=(--dist "$dist" sweep --modules triprep,fecplain,fecweave@2,fecweave@8,none --bsc 1e-3,1e-2
    --ge-family pg=1e-5,pb=0.5,p=2e-3,bursts=2..8:3 --length 40,100 --frames 1500
    --max-damaged 100 --jobs 2)
plot=()
command -v gnuplot > /dev/null || plot=(--no-plot)
"$kisslab" "${sweep[@]}" "${plot[@]}" --seed 5 --out "$work/one" > /dev/null 2>&1 ||
    fail "the single run failed"
pids=()
for k in 1 2 3 4; do
    "$kisslab" "${sweep[@]}" --seed 5 --shard "$k/4" --out "$work/shards" --name "part$k" \
        > /dev/null 2> "$work/part$k.err" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || fail "a shard failed: $(cat "$work"/part*.err)"
done
"$kisslab" merge "${plot[@]}" "$work"/shards/part{3,1,4,2}.csv --out "$work/merged" \
    > "$work/merge.log" 2>&1 || fail "merge: $(cat "$work/merge.log")"
ls "$work/shards" | grep -q 'png$' && fail "a shard drew pictures"
if [ ${#plot[@]} = 0 ]; then
    for picture in sweep.png sweep-bursts.png sweep-depths.png sweep.svg; do
        cmp -s "$work/one/$picture" "$work/merged/$picture" || fail "merged $picture differs"
    done
fi

# The CSV without its timing columns (fields in double quotes may hold commas).
untimed() {
    awk '
    function fields(line, f,    n, i, c, quoted, field) {
        n = 0; field = ""; quoted = 0
        for (i = 1; i <= length(line); ++i) {
            c = substr(line, i, 1)
            if (c == "\"") quoted = !quoted
            if (c == "," && !quoted) { f[++n] = field; field = "" } else field = field c
        }
        f[++n] = field
        return n
    }
    {
        n = fields($0, f)
        if (NR == 1) for (i = 1; i <= n; ++i) if (f[i] == "seconds" || f[i] == "useful_mbps") drop[i] = 1
        line = ""
        for (i = 1; i <= n; ++i) if (!(i in drop)) line = line (i > 1 ? "," : "") f[i]
        print line
    }' "$1"
}
rows=$(($(wc -l < "$work/one/sweep.csv") - 1))
[ "$rows" = 50 ] || fail "the single run has $rows rows, not 50"
if cmp -s <(untimed "$work/one/sweep.csv") <(untimed "$work/merged/sweep.csv"); then
    echo "ok: 4 shards merged give the single run's $rows rows"
else
    fail "the merged CSV differs from the single run's"
    diff <(untimed "$work/one/sweep.csv") <(untimed "$work/merged/sweep.csv") | head -5
fi
grep -q '"points_finished": 50' "$work/merged/sweep.meta.json" || fail "merged metadata"

# Refused merges: the exit code and the reason.
"$kisslab" "${sweep[@]}" --seed 6 --shard 2/4 --out "$work/other" --name part2 > /dev/null 2>&1 ||
    fail "shard 2/4 of another seed failed"
"$kisslab" "${sweep[@]}" --seed 5 --shard 2/3 --out "$work/three" --name part2 > /dev/null 2>&1 ||
    fail "shard 2/3 failed"
while IFS='|' read -r what expect files; do
    set +e
    # shellcheck disable=SC2086
    "$kisslab" merge --no-plot $files --out "$work/refused" > /dev/null 2> "$work/refused.err"
    status=$?
    set -e
    if [ "$status" != 3 ] || ! grep -q "$expect" "$work/refused.err"; then
        fail "$what: exit $status, $(cat "$work/refused.err")"
    else
        echo "ok: $what refused: $(head -1 "$work/refused.err")"
    fi
done <<EOF2
another seed|grids differ|$work/shards/part1.csv $work/other/part2.csv $work/shards/part3.csv $work/shards/part4.csv
another shard count|split into 3 and 4|$work/shards/part1.csv $work/three/part2.csv
a shard missing|missing shards: 2/4|$work/shards/part1.csv $work/shards/part3.csv $work/shards/part4.csv
a shard twice|given twice|$work/shards/part1.csv $work/shards/part1.csv
a whole sweep|is not a shard|$work/one/sweep.csv
EOF2
[ ! -e "$work/refused" ] || fail "a refused merge wrote $(ls "$work/refused")"

for bad in 0/4 5/4 1/0 2 a/b 1/4/2; do
    set +e
    "$kisslab" "${sweep[@]}" --seed 5 --shard "$bad" --out "$work/bad" > /dev/null 2> "$work/bad.err"
    status=$?
    set -e
    [ "$status" = 2 ] || fail "--shard $bad: exit $status, not 2: $(cat "$work/bad.err")"
done
exit "$failed"
