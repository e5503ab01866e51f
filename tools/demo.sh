#!/usr/bin/env bash
# The link lab's default run (make run): every built deliverable and no coding, over a binary
# symmetric channel across its useful range and over one burst channel. About a minute on two
# cores. Prints the table and where the CSV and the plot are.
set -euo pipefail
cd "$(dirname "$0")/.."

kisslab=${KISSLAB:-build/native/tools/kisslab}
out=${OUT:-out}
if [ ! -x "$kisslab" ]; then
    echo "demo: $kisslab is not built; run make native first" >&2
    exit 1
fi

# Two cores are enough for the default run; more make it finish sooner.
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "$("$kisslab" --version)"
"$kisslab" sweep --modules all --depth 8 \
    --bsc 1e-4..3e-2:9 \
    --ge pg=1e-5,pb=0.5,burst=16,gap=2000 \
    --length 100 --frames 1000000 --max-damaged 20000 --time-budget 75 --seed 1 \
    --jobs "$jobs" --out "$out" --name sweep

echo
echo "ber: the channel's bit error probability (ge: the burst channel's mean);"
echo "byte-exact: frames received intact with the 95% Wilson interval; theory: '=' exact,"
echo "'>' a lower bound (bounded-distance decoding); rate: useful bits per channel bit;"
echo "goodput: payload bits delivered intact per channel bit. Each CSV row ends with the"
echo "kisslab simulate command that reproduces it."
