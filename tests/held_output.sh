#!/bin/sh
# held_output.sh PROGRAM [LIMIT] — output held for a pipe or a file still reaches its reader in
# time and in order, and is not lost however the run ends:
#  - a reader of a pipe gets the first line at once, though the run then works on and on;
#  - under 2>&1 the store's end comes after the last production line;
#  - SIGTERM, and SIGINT where the shell has not ignored it, end the run with their usual
#    status, the file holding every line made before, the last one whole;
#  - an abort for exhausted heap memory keeps the lines made before its message (unless
#    LIMIT is no-address-limit: the run needs a limited address space).
set -u
program=$1
limit=${2:-address-limit}
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-held.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

# One production, then steps that rewrite s to s for ever, printing nothing.
printf '.\ns : s.\n.\nfirst; s.\n' > "$work/endless.tlg"
start=$(date +%s%N)
timeout 3 "$program" "$work/endless.tlg" |
    { IFS= read -r line; date +%s%N > "$work/when"; printf '%s\n' "$line" > "$work/line"; cat > /dev/null; }
waited=$((($(cat "$work/when") - start) / 1000000))
grep -q ' sec: first\.$' "$work/line" || fail "pipe: the first line is not the production: $(cat "$work/line")"
[ "$waited" -lt 1000 ] || fail "pipe: the first line came after $waited ms"

# The store of 8,192 bytes ends after a few lines, all held when its message comes.
"$program" --store 8192 "$(dirname "$0")/../examples/infinite.tlg" > "$work/end.out" 2>&1
status=$?
[ "$status" = 1 ] || fail "store's end: status $status, expected 1"
tail -n 2 "$work/end.out" > "$work/end.tail"
printf '%s\n' '>>>> Out of fixed memory (req. 4608b) <<<<' \
    'tlgen: the store of 8192 bytes asked for with --store is full' | cmp -s - "$work/end.tail" ||
    { fail "store's end: not the last two lines under 2>&1:"; tail -n 4 "$work/end.out" | cut -c 1-100; }
[ "$(grep -c ' sec: i*\.$' "$work/end.out")" -ge 3 ] || fail "store's end: its productions are missing"

# lines_made FILE: the lines of examples/infinite.tlg, i to i...i, each whole and none
# missing, after the echoed comments.
lines_made() {
    LC_ALL=C awk '/^#/ { next }
        { n++; if ($0 !~ /^ *[0-9]+\.[0-9][0-9] sec: i+\.$/ || length($3) != n + 1) bad = 1 }
        END { exit bad || n < 5 }' "$1" &&
        [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ]
}

# under_way FILE: wait until the run has written a block into FILE (10 s at most), so
# that it is past its start and holds the next lines.
under_way() {
    tries=0
    while [ "$(cat "$1" 2> /dev/null | wc -c)" -lt 65536 ] && [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
}

# endless OUT [env ...]: examples/infinite.tlg into the file OUT in the background, its
# pid in pid. OUT is new, so that under_way waits for this run's output, not an earlier
# one's; it may grow to 200 MB, should the signal not end the run.
endless() {
    out=$1
    shift
    rm -f "$out"
    (ulimit -f 400000 && exec "$@" "$program" "$(dirname "$0")/../examples/infinite.tlg") > "$out" &
    pid=$!
}

# ends SIGNAL STATUS [env ...]: the run into a file, ended by the signal once under way.
ends() {
    sig=$1 expected=$2
    shift 2
    endless "$work/signal.out" "$@"
    under_way "$work/signal.out"
    kill -"$sig" $pid
    wait $pid
    status=$?
    [ "$status" = "$expected" ] || fail "$sig: status $status, expected $expected"
    lines_made "$work/signal.out" ||
        { fail "$sig: the file does not hold the lines made; it ends:"; tail -c 100 "$work/signal.out"; echo; }
}
# Held bytes are there at almost every moment of this run: three times, so that a moment
# when nothing was held cannot make the check pass by chance.
ends TERM 143
ends TERM 143
ends TERM 143
ends INT 130 env --default-signal=INT
# A job in the background of a script ignores SIGINT, and so does the run.
endless "$work/ignored.out"
under_way "$work/ignored.out"
kill -INT $pid
sleep 0.2
kill -0 $pid 2> /dev/null || fail "a SIGINT the shell ignores ended the run"
kill -TERM $pid
wait $pid

[ "$limit" = no-address-limit ] && exit $failed

# L is filled at every position behind the s, each list as long as the rest of the notion
# and in an order that makes few runs: the table grows past what the address space
# allows, after the first startword is printed.
{ printf 'L :: x; x L x; L x.\n.\ns L : ok.\n.\nfirst; s'; head -c 12000 /dev/zero | tr '\0' x; printf '.\n'; } > "$work/heap.tlg"
(ulimit -v 400000 && exec "$program" "$work/heap.tlg") > "$work/heap.out" 2> /dev/null
status=$?
[ "$status" = 134 ] || fail "exhausted heap: status $status, expected 134 (an abort)"
grep -q ' sec: first\.$' "$work/heap.out" && [ "$(tail -n 1 "$work/heap.out")" = 'out of memory' ] ||
    { fail "exhausted heap: not the production, then the message:"; cat "$work/heap.out"; }

exit $failed
