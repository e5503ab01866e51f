#!/usr/bin/env bash
# kisslab as a user meets it: bad invocations give exit code 2 and say what is wrong, failed
# writes exit 1 and leave no file that looks complete, an interrupted sweep keeps its finished
# rows, no shell ever sees a user's text, and each CSV row's command reproduces its counts.
# Usage: cli_test.sh KISSLAB DIST_DIR
set -uo pipefail
kisslab=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dist=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Module copies, should any reach the disk, would land here.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/empty"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect CODE FRAGMENT ARGS...: the exit code, and the fragment in stdout or stderr.
expect() {
    local code=$1 fragment=$2
    shift 2
    local out status=0
    out=$("$kisslab" "$@" 2>&1) || status=$?
    if [ "$status" != "$code" ]; then
        fail "kisslab $* exited $status, not $code: $out"
    elif [[ "$out" != *"$fragment"* ]]; then
        fail "kisslab $* does not say '$fragment': $out"
    else
        echo "ok   $code  kisslab $*"
    fi
}

# The table of invocations: exit code | message fragment | arguments (shell words).
while IFS='|' read -r code fragment args; do
    [ -z "$code" ] && continue
    eval "set -- $args"
    expect "$code" "$fragment" "$@"
done <<EOF
2|unknown command 'frobnicate'|frobnicate --bsc 1e-3
2|subcommand is required|
2|--frobnicate|simulate triprep --bsc 1e-3 --frobnicate
2|--frames: expected a whole number of at least 1, got '-5'|simulate triprep --bsc 1e-3 --frames -5
2|got '18446744073709551616'|simulate triprep --bsc 1e-3 --frames 18446744073709551616
2|--frames: expected a whole number|simulate triprep --bsc 1e-3 --frames 1.5
2|--bsc: expected a probability from 0 to 1, got 'nan'|simulate triprep --bsc nan
2|--ebn0: expected a finite number, got 'nan'|simulate triprep --ebn0 nan
2|--bsc: expected a probability from 0 to 1, got '-1'|sweep --modules triprep --bsc -1
2|--bsc: expected a probability from 0 to 1, got '2'|sweep --modules triprep --bsc 1e-3,2
2|--bsc: a logarithmic range needs positive ends|sweep --modules triprep --bsc 0..1e-2:3
2|--ebn0: expected a finite number, got 'inf'|sweep --modules triprep --ebn0 0..inf:3
2|the depth after '@' is a whole number|sweep --modules fecweave@abc --bsc 1e-3
2|'triprep' has no depth field|sweep --modules triprep@8 --bsc 1e-3
2|'triprep' has no depth field|simulate triprep --depth 3 --bsc 1e-3
2|--depth: none of the modules has a depth field|sweep --modules triprep --depth 8 --bsc 1e-3
2|--depth: expected a whole number from 0 to 65535|simulate fecweave --depth 65536 --bsc 1e-3
2|give one form of the state changes|simulate triprep --ge pg=1e-5,pb=0.1,burst=16,gap=2000,gb=0.1
2|'pg' is given twice|sweep --modules triprep --ge pg=0,pg=1e-5,pb=0.1,burst=16,gap=2000
2|--modules: no modules given|sweep --modules '' --bsc 1e-3
2|--modules: an empty entry|sweep --modules triprep, --bsc 1e-3
1|no module is built in|--dist $work/empty sweep --modules all --bsc 1e-3
2|--time-limit: expected a number of seconds, 0 or more, got '-1'|simulate triprep --bsc 1e-3 --time-limit -1
2|--time-limit: expected a number of seconds|simulate triprep --bsc 1e-3 --time-limit nan
2|--time-budget: expected a number of seconds|sweep --modules triprep --bsc 1e-3 --time-budget -2
2|--max-damaged: expected a whole number of at least 0|simulate triprep --bsc 1e-3 --max-damaged -1
2|--jobs: expected a whole number from 0 to 1024|sweep --modules triprep --bsc 1e-3 --jobs -1
2|--length: expected a whole number from 4 to 1365|simulate triprep --bsc 1e-3 --length 3
2|--chunk: expected a whole number from 1 to 4096|decode triprep --chunk 0
2|--kiss-port: expected a whole number from 0 to 15, got '1.0'|encode triprep --kiss-port 1.0
2|--kiss-port: expected a whole number from 0 to 15, got '1e1'|fit capture.kiss --kiss-port 1e1
2|--length: expected a whole number from 4 to 1365, got '1e2'|simulate triprep --bsc 1e-3 --length 1e2
2|give exactly one channel|simulate triprep --bsc 1e-3 --ebn0 3
2|--modem: minimodem or direwolf, not 'sox'|simulate triprep --modem sox --snr 0
2|--modem and --snr go together|simulate triprep --modem minimodem
2|--modem and --snr go together|sweep --modules triprep --snr 0,1
2|a modem brings its own framing|simulate triprep --modem direwolf --snr 0 --framing hdlc
2|a meter does not run over a modem channel|simulate triprep+flipcount --modem minimodem --snr 0
2|--goal: delivery or goodput, not 'fast'|advise --bsc 1e-3 --goal fast
2|--sent goes with --replay|simulate triprep --bsc 1e-3 --sent x.kiss
2|too long over a real modem|advise --modem minimodem --snr 0
2|no channel: give --bsc, --ebn0, --ge or --ge-family|sweep --modules triprep
2|--name: expected a file name without a directory|sweep --modules triprep --bsc 1e-3 --name a/b
2|--out: expected a path without control characters|sweep --modules triprep --bsc 1e-3 --out $'a\nb'
2|neither a module name|simulate frobmodule --bsc 1e-3
2|has no stream hooks|encode flipcount
1|/etc/passwd|info /etc/passwd
1|module 'fecplain' is not built|--dist $work/empty simulate fecplain --bsc 1e-3
1|cannot open $work/missing.kiss: No such file or directory|decode triprep $work/missing.kiss
0|kisslab |--version
0|Exit codes:|--help
0|received     byte-exact|simulate triprep --bsc 1e-3 --frames 1e3 --dist $dist
0|frames       1000 of 100 bytes|--dist=$dist simulate triprep --frames 1e3 --bsc 1e-3
0|depth 65: no interleaving|simulate fecweave --depth 65 --bsc 1e-3 --frames 100
0|window       statistics window: bit counters|info flipcount
EOF

# decode counts frames in and out, and says when every frame was missed.
printf '\300frame %03d payload payload payload payload\300' $(seq 1 20) > "$work/in.kiss"
"$kisslab" encode fecweave --depth 8 "$work/in.kiss" > "$work/coded.kiss" 2>/dev/null
expect 0 "20 frames in, 20 frames out" decode fecweave --depth 8 "$work/coded.kiss"
expect 0 "every frame was missed (20 of 20)" decode fecweave "$work/coded.kiss"

# Writes that fail: a full device, a closed standard output, a file size limit reached mid-run.
expect_write_failure() {
    local what=$1 fragment=$2 out status
    shift 2
    status=0
    out=$("$@" 2>&1) || status=$?
    if [ "$status" != 1 ] || [[ "$out" != *"$fragment"* ]]; then
        fail "$what: exit $status, not 1 with '$fragment': $out"
    else
        echo "ok   1  $what"
    fi
}
expect_write_failure "simulate > /dev/full" "standard output: No space left on device" \
    bash -c '"$0" simulate triprep --bsc 1e-3 --frames 100 > /dev/full' "$kisslab"
expect_write_failure "info with standard output closed" "cannot write standard output" \
    bash -c '"$0" info triprep >&-' "$kisslab"
expect_write_failure "sweep --json > /dev/full" "No space left on device" \
    bash -c '"$0" sweep --modules triprep --bsc 1e-3 --frames 100 --out "$1" --json --no-plot > /dev/full' \
    "$kisslab" "$work/full"
expect_write_failure "encode > /dev/full" "No space left on device" \
    bash -c 'printf "\300abc\300" | "$0" encode triprep > /dev/full' "$kisslab"
expect_write_failure "sweep under an 8 KiB file size limit" "File too large" \
    bash -c 'ulimit -f 8; "$0" sweep --modules none --bsc 1e-4..1e-1:80 --frames 100 --jobs 2 --out "$1" --no-plot' \
    "$kisslab" "$work/limited"
for dir in full limited; do
    if [ -e "$work/$dir/sweep.csv" ] || [ -n "$(ls -A "$work/$dir" 2>/dev/null)" ]; then
        fail "a failed sweep left files in $dir: $(ls -A "$work/$dir")"
    fi
done

# An interrupt after the first finished point: exit 130, the finished rows kept, nothing else.
"$kisslab" sweep --modules triprep --bsc 1e-4,1e-3,1e-2,2e-2,3e-2,4e-2 --frames 300000 --jobs 1 \
    --out "$work/int" --json --no-plot > "$work/int.jsonl" 2> "$work/int.err" &
pid=$!
for _ in $(seq 1 1200); do
    grep -q '"module"' "$work/int.jsonl" 2>/dev/null && break
    sleep 0.05
done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
rows=$(($(wc -l < "$work/int/sweep.csv") - 1))
points=$(grep -c '"module"' "$work/int.jsonl")
if [ "$status" != 130 ]; then
    fail "interrupted sweep exited $status, not 130: $(cat "$work/int.err")"
elif [ "$rows" -lt 1 ] || [ "$rows" -ge 6 ] || [ "$rows" != "$points" ]; then
    fail "interrupted sweep kept $rows rows for $points finished points"
elif ! grep -q '"status": "interrupted"' "$work/int/sweep.meta.json"; then
    fail "the metadata does not say the sweep was interrupted"
elif [ "$(ls -A "$work/int" | sort | tr '\n' ' ')" != "sweep.csv sweep.meta.json " ]; then
    fail "interrupted sweep left: $(ls -A "$work/int")"
else
    echo "ok 130  interrupted sweep kept $rows finished rows"
fi

# No shell between the user's text and gnuplot: a directory name with a command substitution.
if command -v gnuplot > /dev/null; then
    (
        cd "$work" && "$kisslab" sweep --modules triprep --bsc 1e-3,1e-2 --frames 200 \
            --out 'x$(touch INJECTED)' --name "it's" > injection.log 2>&1
    ) || fail "sweep into an odd directory failed: $(cat "$work/injection.log")"
    if [ -e "$work/INJECTED" ]; then
        fail "--out text reached a shell"
    elif [ ! -s "$work/x\$(touch INJECTED)/it's.svg" ]; then
        fail "no plot in the odd directory: $(cat "$work/injection.log")"
    else
        echo "ok   0  --out 'x\$(touch INJECTED)' drew its plot and ran nothing"
    fi
fi

# A grid no picture fits (one burst channel) is a note, exit 0; with --plot it is an error.
if command -v gnuplot > /dev/null; then
    expect 0 "the table and the CSV hold the results" sweep --modules none,triprep \
        --ge pg=1e-5,pb=0.5,burst=16,gap=2000 --frames 200 --out "$work/nopicture"
    [ -s "$work/nopicture/sweep.csv" ] || fail "no CSV from the sweep without a picture"
    expect 1 "--no-plot skips it" sweep --modules none,triprep \
        --ge pg=1e-5,pb=0.5,burst=16,gap=2000 --frames 200 --out "$work/nopicture2" --plot
fi

# Without gnuplot on the search path the pictures are left out with a note, unless --plot asks
# for them; the CSV is written either way.
(
    export PATH=$work/empty
    failures=0
    expect 0 "no pictures, gnuplot is not installed" --dist "$dist" sweep --modules triprep \
        --bsc 1e-3,1e-2 --frames 200 --out "$work/nognuplot"
    [ -s "$work/nognuplot/sweep.csv" ] || fail "no CSV from the sweep without gnuplot"
    [ ! -e "$work/nognuplot/sweep.gp" ] || fail "a plot script from the sweep without gnuplot"
    expect 1 "gnuplot" --dist "$dist" sweep --modules triprep --bsc 1e-3,1e-2 --frames 200 \
        --out "$work/nognuplot2" --plot
    expect 2 "excludes" sweep --plot --no-plot --bsc 1e-3
    for k in 1 2; do
        expect 0 "shard $k/2" --dist "$dist" sweep --modules triprep --bsc 1e-3,1e-2 --frames 200 \
            --shard "$k/2" --out "$work/nognuplot-shards" --name "s$k"
    done
    shards=("$work/nognuplot-shards/s1.csv" "$work/nognuplot-shards/s2.csv")
    expect 0 "no pictures, gnuplot is not installed" --dist "$dist" merge \
        --out "$work/nognuplot-merged" "${shards[@]}"
    [ -s "$work/nognuplot-merged/sweep.csv" ] || fail "no CSV from the merge without gnuplot"
    expect 1 "gnuplot" --dist "$dist" merge --out "$work/nognuplot-merged2" --plot "${shards[@]}"
    expect 2 "excludes" merge --plot --no-plot "${shards[@]}"
    exit "$failures"
) || failures=$((failures + $?))

# Every row's command gives the row's counts again.
"$kisslab" --dist "$dist" sweep --modules triprep,fecweave@8,fecplain+flipcount --bsc 3e-3 \
    --ge pg=1e-5,pb=0.5,burst=16,gap=2000 --frames 3000 --seed 11 --out "$work/rep" --no-plot \
    > /dev/null 2>&1 || fail "the sweep to reproduce failed"
kisslab() { "$kisslab" "$@"; }
reproduced=0
while IFS= read -r line; do
    command=$(printf '%s\n' "$line" | grep -o 'kisslab --dist .*' | sed 's/"$//')
    counts=$(printf '%s\n' "$line" | awk -F, '{print $5, $6, $7, $8, $9}')
    json=$(eval "$command --json")
    again=$(for key in frames intact damaged undetected lost; do
        printf '%s\n' "$json" | grep -o "\"$key\":[0-9]*" | cut -d: -f2
    done | tr '\n' ' ')
    if [ "$counts " != "$again" ]; then
        fail "'$command' gave '$again', the row '$counts'"
    else
        reproduced=$((reproduced + 1))
    fi
done < <(tail -n +2 "$work/rep/sweep.csv")
[ "$reproduced" = 6 ] && echo "ok   0  6 rows reproduced by their commands" ||
    fail "$reproduced of 6 rows reproduced"

if [ -n "$(ls -A "$TMPDIR")" ]; then
    fail "temporary files left: $(ls -A "$TMPDIR")"
fi
[ "$failures" = 0 ] && echo "all kisslab command-line checks passed"
exit $((failures > 0))
