#!/usr/bin/env bash
# The pictures come from the checked-in gnuplot scripts reading the sweep's CSV: a sweep draws all
# three, the header redraws them from anywhere, an edited CSV gives another picture, and a kisslab
# without its scripts says so and exits 1 while one with them installed beside it draws.
# Usage: plots_test.sh KISSLAB MODULES_DIR SCRIPTS_DIR
set -euo pipefail
kisslab=$1
dist=$2
scripts=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

"$kisslab" --dist "$dist" sweep --modules triprep,fecweave@2,fecweave@8 --bsc 1e-3,1e-2 \
    --ge-family pg=1e-5,pb=0.5,p=2e-3,bursts=4..16:2 --frames 400 --seed 3 --jobs 2 \
    --out "$work/out" --name s > "$work/sweep.log" 2>&1 || fail "sweep: $(cat "$work/sweep.log")"
for stem in s s-bursts s-depths; do
    for ext in gp svg png; do
        [ -s "$work/out/$stem.$ext" ] || fail "no $stem.$ext"
    done
done
[ -s "$work/out/s.theory.csv" ] || fail "no theory curves beside the CSV"

# Redrawn from a copy of the directory, started elsewhere: the same picture.
cp -r "$work/out" "$work/copy"
rm "$work/copy/s.png" "$work/copy/s-depths.png"
(cd / && gnuplot "$work/copy/s.gp" && gnuplot "$work/copy/s-depths.gp") 2> "$work/redraw.log" ||
    fail "redraw: $(cat "$work/redraw.log")"
cmp -s "$work/out/s.png" "$work/copy/s.png" || fail "the redrawn s.png differs"
cmp -s "$work/out/s-depths.png" "$work/copy/s-depths.png" || fail "the redrawn s-depths.png differs"
# The picture is the CSV's: without triprep's rows it changes.
grep -v '^triprep,' "$work/out/s.csv" > "$work/copy/s.csv"
(cd / && gnuplot "$work/copy/s.gp") 2> "$work/redraw.log" || fail "redraw: $(cat "$work/redraw.log")"
cmp -s "$work/out/s.png" "$work/copy/s.png" && fail "a picture from an edited CSV is the same"

# A kisslab without the scripts near it fails clearly; with them in share/kissfec/plots it draws.
mkdir -p "$work/lab/bin"
cp "$kisslab" "$work/lab/bin/kisslab"
set +e
"$work/lab/bin/kisslab" --dist "$dist" sweep --modules triprep --bsc 1e-3,1e-2 --frames 100 \
    --out "$work/bare" > /dev/null 2> "$work/bare.err"
status=$?
set -e
[ "$status" = 1 ] || fail "sweep without the scripts exited $status, not 1"
grep -q 'gnuplot scripts of the pictures.*not installed' "$work/bare.err" ||
    fail "no clear message without the scripts: $(cat "$work/bare.err")"
mkdir -p "$work/lab/share/kissfec"
cp -r "$scripts" "$work/lab/share/kissfec/plots"
"$work/lab/bin/kisslab" --dist "$dist" sweep --modules triprep --bsc 1e-3,1e-2 --frames 100 \
    --out "$work/installed" > /dev/null 2> "$work/installed.err" ||
    fail "sweep with the scripts installed: $(cat "$work/installed.err")"
[ -s "$work/installed/sweep.png" ] || fail "no picture with the scripts installed"

[ "$failed" = 0 ] && echo "ok: pictures drawn, redrawn from the CSV, scripts found when installed"
exit "$failed"
