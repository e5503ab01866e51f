#!/usr/bin/env bash
# kisslab encode then decode with the same module (and depth) gives back the frames of the KISS
# stream byte for byte, in chunks that cut frames and escapes anywhere: each frame between two
# FEND bytes, without the empty frames a receiver may give back.
# Usage: stream_round_trip.sh KISSLAB MODULE [DEPTH]
set -euo pipefail
kisslab=$1
module=$2
depth=()
[ $# -ge 3 ] && depth=(--depth "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
    printf '\xc0AB\xdb\xdcC\xc0'
    printf '\xc0the quick brown fox \xdb\xdd jumps over the lazy dog\xc0'
    for i in $(seq 1 40); do printf '\xc0frame %03d \xdb\xdc\xdb\xdd payload payload payload\xc0' "$i"; done
} > "$work/in.kiss"

"$kisslab" encode "$module" "${depth[@]}" --chunk 7 "$work/in.kiss" > "$work/coded.kiss" 2> "$work/encode.log"
"$kisslab" decode "$module" "${depth[@]}" --chunk 13 < "$work/coded.kiss" > "$work/out.kiss" 2> "$work/decode.log"
cat "$work/decode.log"
# One line per non-empty frame, in hex.
frames() { perl -0777 -ne 'print map { unpack("H*", $_) . "\n" } grep { length } split /\xc0/' "$1"; }
if ! diff <(frames "$work/in.kiss") <(frames "$work/out.kiss"); then
    echo "round trip through $module changed the stream" >&2
    exit 1
fi
if ! cmp "$work/in.kiss" "$work/out.kiss"; then
    echo "decode through $module wrote other bytes than the frames" >&2
    exit 1
fi
if cmp -s "$work/in.kiss" "$work/coded.kiss"; then
    echo "$module left the stream uncoded" >&2
    exit 1
fi
echo "round trip through $module ${depth[*]}: identical"
