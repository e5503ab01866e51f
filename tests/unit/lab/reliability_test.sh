#!/usr/bin/env bash
# kisslab under interrupts, endless input and large captures: every long command stops within
# 2 s of SIGINT or SIGTERM with exit 130, keeping what it finished; a capture past its limit,
# endless or not, is refused with the file, the limit and the option named; fit's memory stays
# within its stated bound (2.5 times the capture plus 32 MiB); nothing is left behind.
# Usage: reliability_test.sh KISSLAB [MEMORY_CHECK]   (MEMORY_CHECK 0: skip it, as under ASan)
set -uo pipefail
kisslab=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
memory_check=${2:-1}
work=$(mktemp -d)
feeder= # a writer into a FIFO, ended with the test
trap '[ -n "$feeder" ] && kill "$feeder" 2> /dev/null; rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
failures=0
# Messages go to the test's output whatever a command's output is redirected to.
exec 3>&1

fail() {
    echo "FAIL: $*" >&3
    failures=$((failures + 1))
}

now_ms() { date +%s%3N; }

# interrupted SIGNAL FRAGMENT ARGS...: kisslab ARGS runs for a while, is sent SIGNAL, and ends
# within 2 s with exit 130, saying FRAGMENT on standard error or in $work/out. Its standard
# input and output are the caller's.
interrupted() {
    local signal=$1 fragment=$2
    shift 2
    # An explicit redirection keeps the caller's input (a background job's is /dev/null).
    "$kisslab" "$@" 2> "$work/stderr" <&0 &
    local pid=$! status=0
    sleep 0.7
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        fail "kisslab $* ended (exit $?) before the signal: $(cat "$work/stderr")"
        return
    fi
    local start
    start=$(now_ms)
    kill "-$signal" "$pid"
    # A watchdog ends a program that ignores the signal. It is a shell of its own: a subshell
    # would hold this script's exit trap until it reset it, and a watchdog ended in that moment
    # would remove the working directory.
    bash -c 'sleep 10 && kill -KILL "$1" 2>/dev/null' watchdog "$pid" &
    local watchdog=$!
    wait "$pid" || status=$?
    local took=$(($(now_ms) - start))
    kill "$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
    if [ "$status" != 130 ] || [ "$took" -gt 2000 ]; then
        fail "kisslab $* after SIG$signal: exit $status in $took ms: $(cat "$work/stderr")"
    elif ! grep -qs -- "$fragment" "$work/stderr" "$work/out"; then
        fail "kisslab $* after SIG$signal does not say '$fragment': $(cat "$work/stderr")"
    else
        echo "ok 130  kisslab $* stopped $took ms after SIG$signal" >&3
    fi
}

"$kisslab" gen "$work/small.kiss" --repeat --count 200 --bsc 1e-3 2> /dev/null ||
    fail "gen of the small capture"

# Reading without end, generating, fitting, simulating, a stream through a module.
interrupted INT "interrupted while reading /dev/zero" fit /dev/zero
interrupted INT "interrupted after" gen - --count 1e8 --length 8192 > /dev/null
interrupted TERM "interrupted  after" simulate none --bsc 1e-3 --frames 1e12 > "$work/out"
rm -f "$work/out"
interrupted INT "" encode triprep < /dev/zero > /dev/null
# advise --capture of a FIFO that never ends: a few frames, then bytes that close none.
mkfifo "$work/endless"
bash -c 'cat "$1" /dev/zero > "$2"' feeder "$work/small.kiss" "$work/endless" 2> /dev/null &
feeder=$!
interrupted INT "interrupted while reading" advise --capture "$work/endless"
kill "$feeder" 2>/dev/null
wait "$feeder" 2>/dev/null
feeder=

# An interrupted gen keeps whole frames under the file's name: a capture fit can read (HDLC
# framing makes gen slow enough to keep the file small).
interrupted INT "interrupted after" gen "$work/kept.kiss" --repeat --count 1e8 --bsc 1e-4 \
    --framing hdlc
if ! "$kisslab" fit "$work/kept.kiss" > /dev/null 2>&1; then
    fail "the interrupted gen's file is not a capture: $("$kisslab" fit "$work/kept.kiss" 2>&1)"
elif [ "$(tail -c 1 "$work/kept.kiss" | od -An -tx1 | tr -d ' ')" != c0 ]; then
    fail "the interrupted gen's file does not end at a frame's end"
fi

# A capture past the limit, from a file and from an endless stream of frames.
out=$("$kisslab" fit "$work/small.kiss" --max-capture 1000 2>&1)
status=$?
if [ "$status" != 1 ] || [[ "$out" != *"$work/small.kiss"*"1000 bytes"*"--max-capture"* ]]; then
    fail "fit past the limit: exit $status: $out"
else
    echo "ok   1  fit past its limit: $out"
fi
mkfifo "$work/frames"
"$kisslab" gen - --repeat --count 1e8 --bsc 1e-3 > "$work/frames" 2> /dev/null &
feeder=$!
out=$("$kisslab" advise --capture "$work/frames" --max-capture 1e6 2>&1)
status=$?
kill "$feeder" 2>/dev/null
wait "$feeder" 2>/dev/null
feeder=
if [ "$status" != 1 ] || [[ "$out" != *"1000000 bytes"*"--max-capture"* ]]; then
    fail "advise on an endless stream of frames: exit $status: $out"
else
    echo "ok   1  advise on an endless stream of frames: $out"
fi

# Eight workers, run through and interrupted: under ThreadSanitizer (the tsan preset) a race
# ends the program with the sanitizer's own exit code.
for args in "sweep --modules all --bsc 1e-3,1e-2 --frames 2000 --jobs 8 --out $work/sw --no-plot" \
    "advise --bsc 1e-2 --frames 2000 --jobs 8"; do
    # shellcheck disable=SC2086
    if ! out=$("$kisslab" $args 2>&1); then
        fail "kisslab $args: $out"
    fi
done
interrupted INT "interrupted" sweep --modules all --bsc 1e-3,1e-2,2e-2 --frames 1e8 --jobs 8 \
    --out "$work/sw" --no-plot > "$work/out"
interrupted INT "interrupted" advise --bsc 1e-3 --frames 1e8 --jobs 8 > "$work/out"
rm -f "$work/out"

# A dead channel: nothing to advise, exit 1. A channel that leaves nothing of some frames:
# nothing written for them (a null buffer handed to fwrite, under the sanitizers).
out=$("$kisslab" advise --framing hdlc --bsc 0.5 --frames 300 2>&1)
status=$?
if [ "$status" != 1 ] || [[ "$out" != *"no module at any depth delivered"* ]]; then
    fail "advise over a dead channel: exit $status: $out"
else
    echo "ok   1  advise over a dead channel"
fi
if ! out=$("$kisslab" gen "$work/dead.kiss" --framing hdlc --bsc 1 --count 4 2>&1); then
    fail "gen through a dead channel: $out"
fi

# fit's peak resident memory on two captures: each within the bound, and the growth between
# them within the bound's share per byte. Then the larger one's fit interrupted.
declare -A rss size
for frames in 50000 200000; do
    cap=$work/cap$frames.kiss
    "$kisslab" gen "$cap" --repeat --count "$frames" --length 100 \
        --ge pg=1e-4,pb=0.3,burst=4,gap=2000 2> /dev/null
    size[$frames]=$(stat -c %s "$cap")
    [ "$memory_check" = 0 ] && continue
    rss[$frames]=$(($(/usr/bin/time -f %M "$kisslab" fit "$cap" 2>&1 > /dev/null | tail -1) * 1024))
    bound=$((size[$frames] * 5 / 2 + (32 << 20)))
    if [ "${rss[$frames]}" -gt "$bound" ]; then
        fail "fit of ${size[$frames]} bytes: ${rss[$frames]} bytes resident, bound $bound"
    else
        echo "ok      fit of ${size[$frames]} bytes: ${rss[$frames]} bytes resident (bound $bound)"
    fi
done
if [ "$memory_check" != 0 ]; then
    growth=$((rss[200000] - rss[50000]))
    allowed=$(((size[200000] - size[50000]) * 5 / 2))
    if [ "$growth" -gt "$allowed" ]; then
        fail "fit's memory grows $growth bytes for $((size[200000] - size[50000])) more of capture"
    fi
fi
interrupted INT "interrupted while" fit "$work/cap200000.kiss" > /dev/null

left=$(find "$TMPDIR" "$work" -name '.*.tmp' -o -name 'kissfec-*' | grep -v "^$TMPDIR\$")
[ -n "$left" ] && fail "left behind: $left"
exit $((failures > 0))
