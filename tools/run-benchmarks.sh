#!/usr/bin/env bash
# Runs the benchmarks and prints their summary with PASS/FAIL per target: kf_bench (codec,
# transforms, stream layer, the modules beside the libfec pipeline and memcpy); the DLLs under
# Wine beside the .so files on the same work (kf_module_bench, when the win32 build and Wine
# are there); the link lab's whole-chain figure, its HDLC line model beside the raw line, and
# fit's time and memory on a capture of 200,000 frames (when kisslab is built); and kisslab.exe
# under Wine beside the native kisslab on the same simulation (when both are built).
#   run-benchmarks.sh [--check]
# Exit status 0 whether or not the targets are met: a busy machine must not fail a build.
# With --check, 1 when a target is missed. 1 also when a benchmark program is missing or fails.
#   BUILD_DIR    native build directory (default build/native)
#   WIN32_DIR    win32 build directory (default build/win32)
#   REPETITIONS  repetitions of every kf_bench case, whose median is reported (default 15)
#   MIN_TIME     minimum seconds per repetition (default 0.05)
#   DLL_ROUNDS   alternations of the .so and DLL programs (default 5)
#   LAB_ROUNDS   alternations of kisslab and kisslab.exe (default 5)
# The repetitions of all cases run in random order, so that a case and the one it is compared
# with see the same spells of a shared machine's load; the .so and DLL programs alternate.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build/native}"
win32="${WIN32_DIR:-$root/build/win32}"
bench="$build/bench/kf_bench"
module_bench="$build/bench/kf_module_bench"
module_bench_exe="$win32/bench/kf_module_bench.exe"
kisslab="$build/lab/kisslab"
kisslab_exe="$win32/lab/kisslab.exe"
repetitions="${REPETITIONS:-15}"
min_time="${MIN_TIME:-0.05}"
dll_rounds="${DLL_ROUNDS:-5}"
lab_rounds="${LAB_ROUNDS:-5}"
# The simulation kisslab.exe runs under Wine and kisslab natively.
lab_case=(simulate fecplain --bsc 1e-3 --length 100 --frames 100000)

row() { printf '%-44s %26s  %-14s %s\n' "$@"; }
# Runs this script's rounds of one kind (--dll-rounds, --lab-rounds) on a virtual display into
# $output; leaves with `what` failed when they fail.
rounds_on_display() {
    if ! "$root/tests/wine/with-display" "$0" "$1" >"$output"; then
        echo "run-benchmarks: $2 failed" >&2
        exit 1
    fi
}

# Internal: run under tests/wine/with-display, the .so and DLL programs in turn; prints
# "so|dll <case> <ns>" lines.
if [[ "${1-}" == --dll-rounds ]]; then
    for ((round = 0; round < dll_rounds; round++)); do
        "$module_bench" --dist "$root/dist/native" --rounds 3 | sed 's/^case /so /' || exit 1
        "$root/tests/wine/wine-run" "$module_bench_exe" --dist "Z:$root/dist/win32" --rounds 3 |
            tr -d '\r' | sed 's/^case /dll /' || exit 1
    done
    exit 0
fi

# Internal: run under tests/wine/with-display, kisslab and kisslab.exe in turn; prints
# "native|wine <frames/s> <seconds of the whole command>" lines.
if [[ "${1-}" == --lab-rounds ]]; then
    rate() { sed -n 's/^throughput .*, \([0-9]*\) frames\/s,.*/\1/p' | tr -d '\r'; }
    for ((round = 0; round < lab_rounds; round++)); do
        start=$(date +%s%N)
        fps=$("$kisslab" --dist "$root/dist/native" "${lab_case[@]}" | rate) || exit 1
        echo "native ${fps:-0} $(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.2f", ns / 1e9 }')"
        start=$(date +%s%N)
        fps=$("$root/tests/wine/wine-run" "$kisslab_exe" --dist "Z:$root/dist/win32" \
            "${lab_case[@]}" | rate) || exit 1
        echo "wine ${fps:-0} $(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.2f", ns / 1e9 }')"
    done
    exit 0
fi

check=0
case "${1-}" in
    --check) check=1 ;;
    "") ;;
    *) echo "usage: run-benchmarks.sh [--check]" >&2; exit 1 ;;
esac

if [[ ! -x "$bench" ]]; then
    echo "run-benchmarks: $bench not found; build the target kf_bench first" >&2
    exit 1
fi

output="$(mktemp)"
trap 'rm -f "$output"' EXIT

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
"$bench" --benchmark_repetitions="$repetitions" --benchmark_min_time="$min_time" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true |
    tee "$output"
if [[ ${PIPESTATUS[0]} -ne 0 ]]; then
    echo "run-benchmarks: kf_bench failed" >&2
    exit 1
fi
failed=$(grep -c ' FAIL$' "$output")

# The DLLs' own code beside the .so files: medians over the rounds of each side.
if [[ -x "$module_bench" && -f "$module_bench_exe" ]] && command -v wine >/dev/null &&
    command -v Xvfb >/dev/null; then
    echo
    echo "DLL (i686, Wine, window text calls answered in process) vs .so (x86-64), $dll_rounds rounds"
    rounds_on_display --dll-rounds kf_module_bench
    row "case" "DLL vs .so per call" "target" "result"
    while read -r name so dll; do
        ratio=$(awk -v a="$dll" -v b="$so" 'BEGIN { printf "%.2f", a / b }')
        figure="$(awk -v a="$dll" -v b="$so" 'BEGIN { printf "%.1f vs %.1f us: %.2fx", a / 1e3, b / 1e3, a / b }')"
        if awk -v r="$ratio" 'BEGIN { exit !(r <= 1.2) }'; then
            row "$name" "$figure" "<= 1.2x .so" PASS
        else
            row "$name" "$figure" "<= 1.2x .so" FAIL
            failed=$((failed + 1))
        fi
    done < <(awk '
        { key = $1 SUBSEP $2; count[key]++; value[key, count[key]] = $3; names[$2] = 1 }
        function median(key,   m, i, j, t, a) {
            m = count[key]
            for (i = 1; i <= m; i++) a[i] = value[key, i]
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
        }
        END {
            for (name in names)
                if ((("so" SUBSEP name) in count) && (("dll" SUBSEP name) in count))
                    print name, median("so" SUBSEP name), median("dll" SUBSEP name)
        }
' "$output" | sort)
else
    echo
    echo "run-benchmarks: no win32 build of kf_module_bench, or no Wine/Xvfb: DLL vs .so not measured"
fi

if [[ -x "$kisslab" ]]; then
    # 100-byte frames through fecweave (15/2) over a binary symmetric channel, both stations.
    echo
    echo "kisslab simulate fecweave --bsc 0.001 --length 100 --depth 8 --frames 200000"
    lab="$("$kisslab" simulate fecweave --bsc 0.001 --length 100 --depth 8 --frames 200000 2>&1)"
    echo "$lab" | grep -E '^(frames|received|throughput)'
    rate="$(echo "$lab" | sed -n 's/^throughput *\([0-9.]*\) useful Mb\/s.*/\1/p')"
    if [[ -z "$rate" ]]; then
        echo "run-benchmarks: no throughput line from kisslab" >&2
        exit 1
    elif awk -v r="$rate" 'BEGIN { exit !(r >= 100) }'; then
        row "kisslab fecweave 100-byte frames" "$rate Mb/s" ">= 100 Mb/s" PASS
    else
        row "kisslab fecweave 100-byte frames" "$rate Mb/s" ">= 100 Mb/s" FAIL
        failed=$((failed + 1))
    fi
    # Frames per second on one core for every module, same frames and channel.
    echo
    for module in fecweave fecweave-15-1 fecplain triprep flipcount none; do
        depth=()
        [[ $module == fecweave* ]] && depth=(--depth 8)
        line="$("$kisslab" simulate "$module" --bsc 0.001 --length 100 "${depth[@]}" \
            --frames 100000 2>&1 | grep '^throughput')"
        fps="$(echo "$line" | sed -n 's/.*, \([0-9]*\) frames\/s,.*/\1/p')"
        printf '%-44s %26s\n' "kisslab $module 100-byte frames per core" "${fps:-?} frames/s"
    done
    # The HDLC line model beside the raw line: fecweave at depth 8, the same frames and channel.
    # The two run one after the other in each of five rounds; the median of the rounds' ratios
    # is the figure, so that a spell of load on a shared machine during one run does not make it.
    echo
    ratios=()
    for ((round = 0; round < 5; round++)); do
        declare -A line_fps=()
        for framing in raw hdlc; do
            line="$("$kisslab" simulate fecweave --depth 8 --bsc 0.001 --length 100 \
                --framing "$framing" --frames 100000 2>&1 | grep '^throughput')"
            line_fps[$framing]="$(echo "$line" | sed -n 's/.*, \([0-9]*\) frames\/s,.*/\1/p')"
        done
        if [[ -z "${line_fps[raw]}" || -z "${line_fps[hdlc]}" ]]; then
            echo "run-benchmarks: no throughput line from kisslab simulate --framing" >&2
            exit 1
        fi
        ratios+=("$(awk -v r="${line_fps[raw]}" -v h="${line_fps[hdlc]}" \
            'BEGIN { printf "%.4f", r / h }')")
    done
    cost="$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ a[NR] = $1 }
        END { printf "%.2f", NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')"
    verdict=PASS
    awk -v c="$cost" 'BEGIN { exit !(c <= 2) }' || { verdict=FAIL; failed=$((failed + 1)); }
    row "kisslab hdlc framing cost (time, x raw)" "${cost}x" "<= 2x" "$verdict"
    # fit of a capture of 200,000 frames of 100 bytes: time and peak memory.
    capture="$(mktemp -d)"
    "$kisslab" gen "$capture/capture.kiss" --repeat --count 200000 --length 100 \
        --ge pg=1e-4,pb=0.3,burst=4,gap=2000 2> /dev/null
    bytes="$(stat -c %s "$capture/capture.kiss")"
    measured="$(/usr/bin/time -f '%e %M' "$kisslab" fit "$capture/capture.kiss" 2>&1 >/dev/null |
        tail -1)"
    rm -rf "$capture"
    seconds="${measured% *}"
    kib="${measured#* }"
    verdict=PASS
    awk -v s="$seconds" 'BEGIN { exit !(s < 10) }' || { verdict=FAIL; failed=$((failed + 1)); }
    row "kisslab fit 200,000 frames of 100 bytes" "$seconds s" "< 10 s" "$verdict"
    bound=$(((bytes * 5 / 2 + (32 << 20)) / 1024))
    verdict=PASS
    [[ "$kib" -le "$bound" ]] || { verdict=FAIL; failed=$((failed + 1)); }
    row "kisslab fit peak memory ($bytes-byte capture)" "$kib KiB" "<= $bound KiB" "$verdict"
fi

# kisslab.exe under Wine against kisslab on the same frames: the modules' windows are refreshed
# once per hook call, which under Wine costs far more than a frame.
if [[ -x "$kisslab" && -f "$kisslab_exe" ]] && command -v wine >/dev/null &&
    command -v Xvfb >/dev/null; then
    echo
    echo "kisslab.exe (Wine) vs kisslab: ${lab_case[*]}, $lab_rounds rounds"
    rounds_on_display --lab-rounds "kisslab under Wine"
    read -r native wine native_s wine_s < <(awk '
        function median(a, m,   i, j, t) {
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
        }
        $1 == "native" { n[++nn] = $2; ns[nn] = $3 }
        $1 == "wine" { w[++wn] = $2; ws[wn] = $3 }
        END { print median(n, nn), median(w, wn), median(ns, nn), median(ws, wn) }
    ' "$output")
    figure="$(awk -v n="$native" -v w="$wine" 'BEGIN { printf "%.0f vs %.0f frames/s: %.2fx", w, n, (w > 0 ? n / w : 0) }')"
    if awk -v n="$native" -v w="$wine" 'BEGIN { exit !(w > 0 && n / w <= 5) }'; then
        row "kisslab.exe simulate fecplain (Wine)" "$figure" "<= 5x native" PASS
    else
        row "kisslab.exe simulate fecplain (Wine)" "$figure" "<= 5x native" FAIL
        failed=$((failed + 1))
    fi
    printf '%-44s %26s\n' "  whole command, start-up included" "${wine_s} s vs ${native_s} s"
else
    echo
    echo "run-benchmarks: no kisslab.exe or no Wine/Xvfb: kisslab under Wine not measured"
fi

echo
if [[ $failed -eq 0 ]]; then
    echo "run-benchmarks: every target met"
else
    echo "run-benchmarks: $failed target(s) missed"
fi
[[ $check -eq 1 && $failed -ne 0 ]] && exit 1
exit 0
