#!/usr/bin/env bash
# kisslab encode | kisslab decode as a live pipe: a slow writer sends one frame at a time and
# waits for it to come out of the far end before it sends the next, so a stage that holds
# output back until its input ends (or a buffer fills) fails within the time limit.
# Usage: stream_live.sh KISSLAB MODULE [OPTIONS...]
set -uo pipefail
kisslab=$1
module=$2
shift 2
work=$(mktemp -d)
pipeline=
cleanup() {
    [ -n "$pipeline" ] && kill "$pipeline" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/in"
: > "$work/out"
: > "$work/expected"

"$kisslab" encode "$module" "$@" < "$work/in" 2> "$work/encode.log" |
    "$kisslab" decode "$module" "$@" > "$work/out" 2> "$work/decode.log" &
pipeline=$!
exec 3> "$work/in"

frames_out() { perl -0777 -ne 'print scalar(grep { length } split /\xc0/)' "$work/out"; }
frames=5
for i in $(seq 1 "$frames"); do
    # Each frame holds both bytes that need an escape: FEND, then FESC.
    printf '\300\000frame %d \333\334 \333\335\300' "$i" >&3
    printf '\000frame %d \300 \333' "$i" >> "$work/expected"
    delivered=
    for _ in $(seq 1 100); do
        if [ "$(frames_out)" -ge "$i" ]; then
            delivered=yes
            break
        fi
        sleep 0.05
    done
    if [ -z "$delivered" ]; then
        echo "frame $i of $frames not delivered within 5 s: $(frames_out) frames out" >&2
        cat "$work/encode.log" "$work/decode.log" >&2
        exit 1
    fi
    echo "frame $i delivered before frame $((i + 1)) was sent"
done
exec 3>&-
status=0
wait "$pipeline" || status=$?
pipeline=
if [ "$status" != 0 ]; then
    echo "the pipeline exited $status" >&2
    cat "$work/encode.log" "$work/decode.log" >&2
    exit 1
fi
perl -0777 -ne 'for (grep { length } split /\xc0/) { s/\xdb\xdc/\xc0/g; s/\xdb\xdd/\xdb/g; print }' \
    "$work/out" > "$work/got"
if ! cmp -s "$work/expected" "$work/got"; then
    echo "the frames came out changed: $(od -An -c "$work/got")" >&2
    exit 1
fi
echo "$frames frames through encode | decode $module $*, each delivered as it was sent"
