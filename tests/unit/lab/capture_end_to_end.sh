#!/usr/bin/env bash
# kisslab gen, fit and advise on a synthetic capture: one frame repeated through a known burst
# channel. fit must give back the channel it went through, advise --capture must rank the
# modules on the fitted channel, and standard KISS frames must survive encode and decode on a
# KISS port.
# Usage: capture_end_to_end.sh KISSLAB CODEC
set -euo pipefail
kisslab=$1
codec=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 6000 frames of 100 bytes through pg=1e-5, pb=0.5, bursts of 16 bits every 2000 bits: about
# 2400 bursts, so the mean lengths come out within a few percent. The good state's error
# probability rests on about 50 errors, each of which looks like a burst of one bit: it is
# checked to a factor of 5 only.
"$kisslab" gen "$work/cap.kiss" --repeat --count 6000 --length 100 \
    --ge pg=1e-5,pb=0.5,burst=16,gap=2000 --seed 5
"$kisslab" fit "$work/cap.kiss" > "$work/fit.txt"
cat "$work/fit.txt"
option=$(sed -n 's/.*as an option: --ge //p' "$work/fit.txt")
awk -v fit="$option" 'BEGIN {
    n = split(fit, kv, ","); for (i = 1; i <= n; ++i) { split(kv[i], p, "="); v[p[1]] = p[2] + 0 }
    bad = 0
    if (v["pb"] < 0.46 || v["pb"] > 0.54) { print "pb " v["pb"] " is not near 0.5"; bad = 1 }
    if (v["burst"] < 13.6 || v["burst"] > 18.4) { print "burst " v["burst"] " is not near 16"; bad = 1 }
    if (v["gap"] < 1700 || v["gap"] > 2300) { print "gap " v["gap"] " is not near 2000"; bad = 1 }
    if (v["pg"] < 2e-6 || v["pg"] > 5e-5) { print "pg " v["pg"] " is not near 1e-5"; bad = 1 }
    exit bad
}'

"$kisslab" advise --capture "$work/cap.kiss" --length 100 --frames 3000 --jobs 2 \
    > "$work/advice.txt"
cat "$work/advice.txt"
grep -q '^channel fitted to .*ge(pg=' "$work/advice.txt"
grep -q '^advice: use ' "$work/advice.txt"
grep -q '^why: ' "$work/advice.txt"
grep -q '^goal: ' "$work/advice.txt"
# The capture's own frame length, when --length is not given.
"$kisslab" gen "$work/cap64.kiss" --repeat --count 2000 --length 64 \
    --ge pg=1e-5,pb=0.5,burst=16,gap=2000 --seed 6
"$kisslab" advise --capture "$work/cap64.kiss" --frames 1000 --jobs 2 > "$work/advice64.txt"
grep -q '^64-byte frames over ' "$work/advice64.txt"

# Independent errors: one state is chosen, and given as --bsc. With the frames sent, every one
# of them is counted as arrived with its length (this channel changes no length).
"$kisslab" gen "$work/bsc.kiss" --sent "$work/bsc-sent.kiss" --repeat --count 3000 \
    --bsc 2e-3 --seed 3 2> /dev/null
"$kisslab" fit "$work/bsc.kiss" --sent "$work/bsc-sent.kiss" > "$work/bsc-fit.txt"
grep -q '^model        one state' "$work/bsc-fit.txt"
grep -q 'as an option: --bsc 0.00' "$work/bsc-fit.txt"
grep -Eq 'arrived with their length +3000 +1.0000' "$work/bsc-fit.txt"
grep -Eq 'missing +0 +0.0000' "$work/bsc-fit.txt"

# The capture's own errors replayed: uncoded 100-byte frames come through as often as in the
# capture, (1 - 2e-3)^800 = 0.202 (3000 frames: one standard error 0.007).
"$kisslab" simulate none --replay "$work/bsc.kiss" --sent "$work/bsc-sent.kiss" --frames 3000 \
    > "$work/replay.txt"
share=$(sed -n 's/^received     byte-exact [0-9]* (\([0-9.]*\),.*/\1/p' "$work/replay.txt")
awk -v s="$share" 'BEGIN { exit !(s > 0.17 && s < 0.23) }' ||
    { echo "replayed share $share is not near 0.202" >&2; exit 1; }
grep -q 'reproduce .*--replay .*bsc.kiss --sent ' "$work/replay.txt"

# A capture of the coded lengths over an HDLC line (gen --coded-lengths: 100, 116 and 138 bytes
# in turn) through a burst channel that also breaks flags. fit reports each length; a coded
# frame replayed takes the fate of a captured frame of its length, and so comes through as
# often as the coded frames do over the channel itself (the capture's 1000 frames of 138 bytes:
# one standard error about 0.015).
channel='pg=2e-4,pb=0.3,burst=40,gap=8000'
"$kisslab" gen "$work/hdlc.kiss" --sent "$work/hdlc-sent.kiss" --coded-lengths --count 3000 \
    --ge "$channel" --framing hdlc --seed 8 2> "$work/hdlc-gen.txt"
grep -q 'sent as 100, 116, 138-byte frames in turn' "$work/hdlc-gen.txt"
"$kisslab" fit "$work/hdlc.kiss" --sent "$work/hdlc-sent.kiss" --framing hdlc > "$work/hdlc-fit.txt"
for length in 100 116 138; do
    grep -Eq "^ +$length +1000 +[0-9]+ +0\.[0-9]+ \[" "$work/hdlc-fit.txt" ||
        { echo "fit does not report the $length-byte frames" >&2; exit 1; }
done
grep -q '^match        capture against the model' "$work/hdlc-fit.txt"
grep -Eq '^ +error-free runs: chi-square [0-9.]+ on [0-9]+ bins, p = ' "$work/hdlc-fit.txt"
"$kisslab" simulate "$codec" --replay "$work/hdlc.kiss" --sent "$work/hdlc-sent.kiss" \
    --framing hdlc --frames 20000 > "$work/hdlc-replay.txt"
grep -q '^replayed     each 138-byte coded frame took the fate of one of the capture.s 1000' \
    "$work/hdlc-replay.txt"
"$kisslab" simulate "$codec" --ge "$channel" --framing hdlc --frames 20000 --seed 9 \
    > "$work/hdlc-truth.txt"
replayed=$(sed -n 's/^received     byte-exact [0-9]* (\([0-9.]*\),.*/\1/p' "$work/hdlc-replay.txt")
truth=$(sed -n 's/^received     byte-exact [0-9]* (\([0-9.]*\),.*/\1/p' "$work/hdlc-truth.txt")
awk -v r="$replayed" -v t="$truth" 'BEGIN { exit !(r - t < 0.05 && t - r < 0.05) }' ||
    { echo "replayed share $replayed is not near $truth over the channel itself" >&2; exit 1; }
"$kisslab" advise --capture "$work/hdlc.kiss" --sent "$work/hdlc-sent.kiss" --framing hdlc \
    --frames 2000 --jobs 2 > "$work/hdlc-advice.txt"
grep -q '^replayed     coded frames of the lengths the capture holds (100, 116, 138 bytes)' \
    "$work/hdlc-advice.txt"
grep -q '^note         not held in the capture: triprep (300 bytes)' "$work/hdlc-advice.txt"
# A capture of the frame length alone: the coded frames are predicted from the error sequence
# with a loss per line byte for what the line model keeps beyond the capture (the line model's
# own, not the frames replayed), and the output says that this stands in for the coded length.
"$kisslab" gen "$work/hdlc1.kiss" --sent "$work/hdlc1-sent.kiss" --count 1000 --ge "$channel" \
    --framing hdlc --seed 8 2> /dev/null
"$kisslab" simulate "$codec" --replay "$work/hdlc1.kiss" --sent "$work/hdlc1-sent.kiss" \
    --framing hdlc --frames 2000 > "$work/hdlc1-replay.txt"
grep -Eq '^channel      replay\(.*hdlc1.kiss,loss=0\.0[0-9]+\)' "$work/hdlc1-replay.txt"
grep -q '^note         the capture holds no frame of the coded length (138 bytes)' \
    "$work/hdlc1-replay.txt"
"$kisslab" fit "$work/hdlc1.kiss" --sent "$work/hdlc1-sent.kiss" --framing hdlc |
    grep -q '^warning      no frames of 116 and 138 bytes'

# Nothing to fit is exit status 1 with the reason: no copy with a good FCS (only damaged
# frames, the most frequent of which would otherwise be taken), no error at all.
expect_fit_failure() {
    local fragment=$1 out status=0
    shift
    out=$("$kisslab" fit "$@" 2>&1) || status=$?
    if [ "$status" != 1 ] || [[ "$out" != *"$fragment"* ]]; then
        echo "fit $*: exit $status, not 1 with '$fragment': $out" >&2
        exit 1
    fi
}
"$kisslab" gen "$work/damaged.kiss" --repeat --count 30 --bsc 0.05 2> /dev/null
expect_fit_failure "no received copy has a good FCS" "$work/damaged.kiss"
"$kisslab" gen "$work/clean.kiss" --repeat --count 30 2> /dev/null
expect_fit_failure "nothing to fit a model to" "$work/clean.kiss"

# Standard KISS frames of port 3 (command byte 0x30, no FCS) through the codec and back.
"$kisslab" gen "$work/plain.kiss" --count 50 --length 60 --shape ax25 --kiss-port 3
"$kisslab" encode "$codec" --kiss-port 3 "$work/plain.kiss" > "$work/coded.kiss" 2> /dev/null
"$kisslab" decode "$codec" --kiss-port 3 "$work/coded.kiss" > "$work/back.kiss" 2> /dev/null
frames() { perl -0777 -ne 'print map { unpack("H*", $_) . "\n" } grep { length } split /\xc0/' "$1"; }
if ! diff <(frames "$work/plain.kiss") <(frames "$work/back.kiss") > /dev/null; then
    echo "standard KISS frames did not survive $codec on a KISS port" >&2
    exit 1
fi
[ "$(frames "$work/plain.kiss" | wc -l)" -eq 50 ]
frames "$work/plain.kiss" | grep -qv '^30' && { echo "a frame without the port's command byte" >&2; exit 1; }
echo "capture end to end: ok"
