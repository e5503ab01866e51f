#!/usr/bin/env bash
# The link lab's default run (make run): every built deliverable and no coding over a binary
# symmetric channel across its useful range and over one burst channel; then every module and
# several depths across burst lengths at one mean error probability, the interleaving depths
# for three frame lengths, and the advice for the burst channel. About 15 s with 15 workers and
# 22 s with JOBS=2 (measured). Prints the tables, the advice and where the CSV files and the
# pictures are.
set -euo pipefail
cd "$(dirname "$0")/.."

kisslab=${KISSLAB:-build/native/lab/kisslab}
out=${OUT:-out}
if [ ! -x "$kisslab" ]; then
    echo "demo: $kisslab is not built; run make native first" >&2
    exit 1
fi

# Two cores are enough for the default run; more make it finish sooner.
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
burst=pg=1e-5,pb=0.5,burst=16,gap=2000

echo "$("$kisslab" --version)"
echo
echo "== Binary symmetric channel and one burst channel"
"$kisslab" sweep --modules all --depth 8 \
    --bsc 1e-4..3e-2:9 \
    --ge "$burst" \
    --length 100 --frames 1000000 --max-damaged 20000 --time-budget 60 --seed 1 \
    --jobs "$jobs" --out "$out" --name sweep

echo
echo "== Burst channels of one mean bit error probability, 2e-3"
"$kisslab" sweep --modules none,triprep,fecplain,fecweave-15-1@8,fecweave@2,fecweave@8,fecweave@32 \
    --ge-family pg=1e-5,pb=0.5,p=2e-3,bursts=1..64:7 \
    --length 100 --frames 200000 --max-damaged 5000 --time-budget 30 --seed 1 \
    --jobs "$jobs" --out "$out" --name bursts

echo
echo "== Interleaving depth for three frame lengths over $burst"
depths=fecweave@1,fecweave@2,fecweave@4,fecweave@8,fecweave@16,fecweave@32,fecweave@64
"$kisslab" sweep --modules "$depths" --ge "$burst" --length 50,100,200 \
    --frames 200000 --max-damaged 5000 --time-budget 30 --seed 1 \
    --jobs "$jobs" --out "$out" --name depths

echo
echo "== Advice for 100-byte frames over $burst"
"$kisslab" advise --ge "$burst" --length 100 --frames 100000 --max-damaged 3000 \
    --time-budget 20 --seed 1 --jobs "$jobs"

echo
echo "ber: the channel's bit error probability (ge: the burst channel's mean);"
echo "byte-exact: frames received intact with the 95% Wilson interval; theory: '=' exact,"
echo "'>' a lower bound (bounded-distance decoding); rate: useful bits per channel bit;"
echo "goodput: payload bits delivered intact per channel bit. Each CSV row ends with the"
echo "kisslab simulate command that reproduces it."
echo "Tables as CSV: $out/sweep.csv $out/bursts.csv $out/depths.csv"
echo "Pictures (SVG and PNG): $out/sweep.svg $out/bursts-bursts.svg $out/depths-depths.svg"
