#!/usr/bin/env bash
# Output paths behave as `cat > PATH` would: gen, sweep and simulate writing to /dev/null, a FIFO
# and a symbolic link give what a regular file would receive, replace nothing and exit 0; a write
# to /dev/full exits 1; gen writes to a terminal and into a file of a read-only directory. Run as a normal user (as root: as nobody, through setpriv), since /dev
# is not writable by one.
# Usage: output_paths.sh KISSLAB
set -uo pipefail
kisslab=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
reader=
trap '[ -n "$reader" ] && kill "$reader" 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 143' TERM INT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chmod 0777 "$work"
    if ! "${as_user[@]}" "$kisslab" info triprep >/dev/null 2>&1; then
        echo "SKIP: as root, and user nobody cannot run $kisslab (setpriv missing, or the build" \
            "tree not readable by others)"
        exit 77
    fi
fi
echo "running as: $("${as_user[@]}" id -un)"
# The user's own shell: the redirection of simulate is made by that user, as in a terminal.
run() { "${as_user[@]}" "$@"; }

# The timing columns of a sweep's CSV blanked, the rest compared.
untimed() {
    awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "seconds" || $i == "useful_mbps") t[i] = 1 }
             { for (i in t) $i = ""; print }' OFS=, "$1"
}

# What each command writes to a regular file: the reference.
gen_args=(--count 50 --length 40 --bsc 1e-2 --seed 5)
# shellcheck disable=SC2054 # a value list, one word
sweep_args=(sweep --modules triprep --bsc 1e-3,1e-2 --frames 200 --no-plot)
sim_args=(simulate triprep --bsc 1e-3 --frames 200 --json)
mkdir "$work/ref"
chmod 0777 "$work/ref"
run "$kisslab" gen "$work/ref/gen.kiss" "${gen_args[@]}" 2>/dev/null || fail "gen to a regular file"
run "$kisslab" "${sweep_args[@]}" --out "$work/ref" --name sweep >/dev/null 2>&1 ||
    fail "sweep to a regular file"
untimed "$work/ref/sweep.csv" >"$work/ref/sweep.untimed"
run bash -c 'out=$1; shift; "$0" "$@" > "$out"' "$kisslab" "$work/ref/sim.json" "${sim_args[@]}" 2>/dev/null ||
    fail "simulate to a regular file"
# The JSON's timing fields differ from run to run; the counts do not.
sed -E 's/"(seconds|useful_mbps)":[^,}]*/"\1":_/g' "$work/ref/sim.json" >"$work/ref/sim.untimed"
[ -s "$work/ref/gen.kiss" ] && [ "$(wc -l <"$work/ref/sweep.untimed")" -eq 3 ] &&
    [ -s "$work/ref/sim.untimed" ] || fail "the reference runs wrote too little"

# write COMMAND PATH: writes PATH, the way COMMAND does (gen: its output argument; sweep: the CSV
# in its --out directory; simulate: standard output redirected).
write() {
    case $1 in
    gen) run "$kisslab" gen "$2" "${gen_args[@]}" ;;
    sweep) run "$kisslab" "${sweep_args[@]}" --out "$(dirname "$2")" --name sweep >/dev/null ;;
    simulate) run bash -c 'out=$1; shift; "$0" "$@" > "$out"' "$kisslab" "$2" "${sim_args[@]}" ;;
    esac
}
# same COMMAND FILE: FILE holds what COMMAND wrote to the regular file.
same() {
    case $1 in
    gen) cmp -s "$2" "$work/ref/gen.kiss" ;;
    sweep) cmp -s <(untimed "$2") "$work/ref/sweep.untimed" ;;
    simulate) cmp -s <(sed -E 's/"(seconds|useful_mbps)":[^,}]*/"\1":_/g' "$2") "$work/ref/sim.untimed" ;;
    esac
}
name_of() { case $1 in gen) echo out.kiss ;; sweep) echo sweep.csv ;; simulate) echo out.json ;; esac; }

for command in gen sweep simulate; do
    dir=$work/$command
    mkdir -p "$dir/real"
    chmod -R 0777 "$dir"
    name=$(name_of "$command")

    # /dev/null, through a link where the command takes a directory.
    ln -s /dev/null "$dir/$name"
    if ! out=$(write "$command" "$dir/$name" 2>&1); then
        fail "$command to /dev/null: $out"
    elif [ ! -L "$dir/$name" ] || [ ! -c /dev/null ]; then
        fail "$command to /dev/null replaced the link or the device"
    else
        echo "ok   $command -> /dev/null"
    fi
    rm "$dir/$name"

    # A FIFO, read while it is written.
    mkfifo -m 0666 "$dir/$name"
    cat "$dir/$name" >"$work/from-fifo" &
    reader=$!
    if ! out=$(write "$command" "$dir/$name" 2>&1); then
        fail "$command to a FIFO: $out"
        kill "$reader" 2>/dev/null
    fi
    wait "$reader"
    reader=
    if [ ! -p "$dir/$name" ]; then
        fail "$command replaced the FIFO"
    elif ! same "$command" "$work/from-fifo"; then
        fail "$command to a FIFO: the reader got other bytes than a file does"
    else
        echo "ok   $command -> FIFO"
    fi
    rm "$dir/$name"

    # A link to a regular file: the file gets the output, the link stays, no temporary file is left.
    echo old >"$dir/real/target"
    chmod 0666 "$dir/real/target"
    ln -s real/target "$dir/$name"
    if ! out=$(write "$command" "$dir/$name" 2>&1); then
        fail "$command through a link: $out"
    elif [ ! -L "$dir/$name" ] || [ "$(readlink "$dir/$name")" != real/target ]; then
        fail "$command replaced the link instead of its target"
    elif ! same "$command" "$dir/real/target"; then
        fail "$command through a link: the target does not hold the output"
    elif [ "$(ls -A "$dir/real")" != target ]; then
        fail "$command through a link left: $(ls -A "$dir/real")"
    else
        echo "ok   $command -> link to a file"
    fi
    rm "$dir/$name"

    # /dev/full: the write error is exit code 1, and the device stays.
    ln -s /dev/full "$dir/$name"
    status=0
    out=$(write "$command" "$dir/$name" 2>&1) || status=$?
    if [ "$status" -ne 1 ] || [[ "$out" != *"No space left on device"* ]] || [ ! -c /dev/full ]; then
        fail "$command to /dev/full exited $status: $out"
    else
        echo "ok   $command -> /dev/full: exit 1"
    fi
    rm "$dir/$name"
done

# A file the user may write in a directory they may not write: written in place, as by cat.
mkdir "$work/locked"
echo old >"$work/locked/frames.kiss"
chmod 0666 "$work/locked/frames.kiss"
chmod 0555 "$work/locked"
if ! out=$(run "$kisslab" gen "$work/locked/frames.kiss" "${gen_args[@]}" 2>&1); then
    fail "gen into a file of a read-only directory: $out"
elif ! cmp -s "$work/locked/frames.kiss" "$work/ref/gen.kiss"; then
    fail "gen into a file of a read-only directory: other bytes"
else
    echo "ok   gen -> a writable file in a read-only directory"
fi
chmod 0755 "$work/locked"

# gen names the device itself, with no link between.
for device in /dev/null /dev/full; do
    status=0
    out=$(run "$kisslab" gen "$device" "${gen_args[@]}" 2>&1) || status=$?
    want=0
    [ "$device" = /dev/full ] && want=1
    if [ "$status" -ne "$want" ] || [ ! -c "$device" ]; then
        fail "gen $device exited $status, not $want: $out"
    else
        echo "ok   gen $device: exit $status"
    fi
done

# A terminal: gen /dev/tty on a pseudo-terminal that script(1) gives it. The terminal may turn
# line feeds into CR LF, so at least the frames' bytes arrive, starting with a frame end.
if command -v script >/dev/null; then
    status=0
    run script -qe -c "$(printf '%q ' "$kisslab" gen /dev/tty "${gen_args[@]}")" /dev/null \
        >"$work/tty.out" 2>/dev/null || status=$?
    if [ "$status" -ne 0 ] || [ "$(head -c 1 "$work/tty.out" | od -An -tx1 | tr -d ' ')" != c0 ] ||
        [ "$(wc -c <"$work/tty.out")" -lt "$(wc -c <"$work/ref/gen.kiss")" ]; then
        fail "gen /dev/tty exited $status and gave $(wc -c <"$work/tty.out") bytes"
    else
        echo "ok   gen /dev/tty"
    fi
else
    echo "skipped: gen /dev/tty (no script(1) for a pseudo-terminal)"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "All output path checks passed."
