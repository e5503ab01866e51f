#!/usr/bin/env bash
# A small sweep through the kisslab command: on a binary symmetric channel the measured
# byte-exact rate must agree with the formula (inside a 99.9 % Wilson interval computed here
# from the CSV counts, or above its lower end where the formula is a lower bound), and the bit
# error meter's ratio must agree with p.
# Usage: sweep_end_to_end.sh KISSLAB MODULES OUT_DIR
set -euo pipefail
kisslab=$1
modules=$2
out=$3
rm -rf "$out"
"$kisslab" sweep --modules "$modules" --bsc 1e-3,3e-3,1e-2 --length 40 --frames 20000 \
    --seed 7 --jobs 4 --out "$out" --name e2e --no-plot

csv=$out/e2e.csv
awk -F, -v modules="$modules" '
NR == 1 {
    for (i = 1; i <= NF; ++i) col[$i] = i
    n = split("module channel ber frames intact damaged lost theory_intact theory_bound meter_total_bits meter_ber", need, " ")
    for (i = 1; i <= n; ++i) if (!(need[i] in col)) { print "missing column " need[i]; bad = 1 }
    next
}
{
    m = $col["module"]; p = $col["ber"] + 0; frames = $col["frames"] + 0; x = $col["intact"] + 0
    seen[m]++
    if (frames != 20000 || x + $col["damaged"] + $col["lost"] != frames) {
        print m " p=" p ": counts do not add up"; bad = 1
    }
    if ($col["theory_intact"] == "") { print m " p=" p ": no theory value"; bad = 1; next }
    t = $col["theory_intact"] + 0
    # Wilson score interval, z = 3.29 (99.9 %).
    z = 3.2905; ph = x / frames; d = 1 + z * z / frames
    c = (ph + z * z / (2 * frames)) / d
    h = z / d * sqrt(ph * (1 - ph) / frames + z * z / (4 * frames * frames))
    lo = c - h; hi = c + h
    verdict = "ok"
    if (t > hi || ($col["theory_bound"] == "0" && t < lo)) { verdict = "INCONSISTENT"; bad = 1 }
    printf "%-10s p=%-6g byte-exact %.4f [%.4f, %.4f] theory %s%.4f %s\n", m, p, ph, lo, hi,
        ($col["theory_bound"] == "1" ? ">=" : "="), t, verdict
    if (m == "flipcount") {
        if ($col["meter_ber"] == "") { print m " p=" p ": no meter ratio"; bad = 1; next }
        bits = $col["meter_total_bits"] + 0; r = $col["meter_ber"] + 0
        sd = sqrt(p * (1 - p) / bits)
        ok = (r - p < 4.5 * sd && p - r < 4.5 * sd)
        printf "%-10s p=%-6g meter ratio %.6f over %d bits %s\n", m, p, r, bits, ok ? "ok" : "INCONSISTENT"
        if (!ok) bad = 1
    }
}
END {
    n = split(modules, want, ",")
    for (i = 1; i <= n; ++i) if (seen[want[i]] != 3) { print "no rows for " want[i]; bad = 1 }
    exit bad
}' "$csv"
