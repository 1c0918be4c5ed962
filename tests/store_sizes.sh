#!/bin/sh
# store_sizes.sh PROGRAM STORE-2048 STORE-8192 EXAMPLES PEERS [LIMIT] — a store as large as
# asked for with --store:
#  - --store 2048 and --store 8192 give what the builds with those stores give (STORE-2048,
#    STORE-8192), on every example and on chains that drive the queue to the store's end,
#    with one more line at the store's end that names the size asked for;
#  - without --store, a grammar that fills the store ends as it always has, with the
#    message that names 10000384 marks; --store 20000000 changes nothing but the line
#    after it;
#  - a size the address space cannot hold is refused at start, with status 1 (unless
#    LIMIT is no-address-limit: the sanitizers cannot run under a limited address space);
#  - the agreement language with up to three adjectives (PEERS/agreement-3.tlg), which
#    fills the usual store, completes with --store 24M and makes the same set of sentences
#    as its definite clause grammar (PEERS/agreement.pl, where swipl is installed).
set -u
here=$(dirname "$0")
program=$1 store_2048=$2 store_8192=$3 examples=$4 peers=$5 limit=${6:-address-limit}
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-store.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }
mask() { sed -E 's/^ *[0-9]+\.[0-9][0-9] sec/T/; s/(_store_[a-z]* = |nptr = )[0-7]+/\1A/g' "$1"; }

# same_as_build BUILD BYTES GRAMMAR OPTION...: the run with --store BYTES is the build's.
same_as_build() {
    build=$1 bytes=$2 grammar=$3
    shift 3
    "$build" "$@" "$grammar" > "$work/build.out" 2> "$work/build.err"
    echo $? > "$work/build.status"
    "$program" --store "$bytes" "$@" "$grammar" > "$work/asked.out" 2> "$work/asked.err"
    echo $? > "$work/asked.status"
    if grep -q 'Out of fixed memory' "$work/build.err"; then
        echo "tlgen: the store of $bytes bytes asked for with --store is full" >> "$work/build.err"
    fi
    for stream in out err status; do
        mask "$work/build.$stream" > "$work/build.masked"
        mask "$work/asked.$stream" | cmp -s - "$work/build.masked" ||
            fail "--store $bytes $* $(basename "$grammar"): $stream is not that of the build with $bytes bytes"
    done
}
for grammar in "$examples"/*.tlg; do
    for option in -lW -o; do
        same_as_build "$store_2048" 2048 "$grammar" $option
        same_as_build "$store_8192" 8192 "$grammar" $option
    done
done
for rules in 1 3 5 7 9; do
    for marks in 0 4 8; do
        sh "$here/doubling_chain.sh" "$rules" "$marks" > "$work/chain.tlg"
        for option in -lW -o -dM; do
            same_as_build "$store_2048" 2048 "$work/chain.tlg" $option
            same_as_build "$store_8192" 8192 "$work/chain.tlg" $option
        done
    done
done

# The usual store, filled: its message says it would have grown to 19,532 steps of 512
# marks, the first that did not fit.
"$program" "$peers/agreement-3.tlg" > "$work/usual.out" 2> "$work/usual.err"
status=$?
[ "$status" = 1 ] || fail "usual store: status $status, expected 1"
echo '>>>> Out of fixed memory (req. 10000384b) <<<<' | cmp -s - "$work/usual.err" ||
    { fail "usual store: not its message at its end:"; cat "$work/usual.err"; }
"$program" --store 20000000 "$peers/agreement-3.tlg" > "$work/default.out" 2> "$work/default.err"
mask "$work/usual.out" > "$work/usual.masked"
mask "$work/default.out" | cmp -s - "$work/usual.masked" || fail "--store 20000000: not the usual output"
{ cat "$work/usual.err"; echo 'tlgen: the store of 20000000 bytes asked for with --store is full'; } |
    cmp -s - "$work/default.err" || { fail "--store 20000000: not the usual end:"; cat "$work/default.err"; }

if [ "$limit" != no-address-limit ]; then
    (ulimit -v 600000 && exec "$program" --store 1G "$examples/first.tlg") > "$work/refused.out" 2> "$work/refused.err"
    status=$?
    [ "$status" = 1 ] && [ ! -s "$work/refused.out" ] &&
        grep -q -x 'tlgen: cannot have a store of 1073741824 bytes: .*' "$work/refused.err" ||
        { fail "a store the address space cannot hold: status $status, and not the message:"; cat "$work/refused.err"; }
fi

# Up to three adjectives: 460,800 sentences, which a store of 24 MiB holds.
"$program" --store 24M "$peers/agreement-3.tlg" > "$work/large.out" 2> "$work/large.err"
status=$?
[ "$status" = 0 ] && [ ! -s "$work/large.err" ] || { fail "--store 24M: status $status"; cat "$work/large.err"; }
sed -n 's/^ *[0-9]*\.[0-9][0-9] sec: //p' "$work/large.out" | LC_ALL=C sort > "$work/large.sentences"
made=$(wc -l < "$work/large.sentences")
[ "$made" = 460800 ] || fail "--store 24M: $made sentences, expected 460800"
if command -v swipl > /dev/null; then
    swipl "$peers/agreement.pl" 3 | LC_ALL=C sort | cmp -s - "$work/large.sentences" ||
        fail "--store 24M: not the sentences of the definite clause grammar"
else
    echo "swipl not found (Debian package swi-prolog-nox): the sentences are not compared"
fi
exit $failed
