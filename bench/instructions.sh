#!/bin/sh
# instructions.sh EARLIER [CURRENT] — the instructions of a whole run, as valgrind's
# callgrind counts them (output to /dev/null), for each bench grammar of run.sh and each
# grammar of family_grammars (lib.sh), by an earlier tlgen and by this tree's (built in
# BENCH_WORK/current unless CURRENT names one): millions of each and their ratio. The
# counts do not depend on what else the machine runs, so that a change to the engine can
# be measured on grammars of a few milliseconds. Needs valgrind.
set -eu
earlier=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
bench_folders "$here"
command -v valgrind > /dev/null || { echo "valgrind not found"; exit 1; }
if [ -n "${2:-}" ]; then
    current=$2
else
    build_current "$top" "$work"
    current=$work/current/tlgen
fi
bench_grammars "$here" "$work"
family_grammars "$here" "$work"

# instructions PROGRAM ARGS...: millions of instructions of one run
instructions() {
    out=$(mktemp)
    # A run that ends at the store's end has status 1: its count stands all the same.
    valgrind --tool=callgrind --callgrind-out-file="$out.callgrind" "$@" > /dev/null 2> "$out" || true
    awk '/Collected :/ { printf "%.1f", $NF / 1e6 }' "$out"
    rm -f "$out" "$out.callgrind"
}

# row NAME OPTIONS GRAMMAR: the two counts and their ratio
row() {
    e=$(instructions "$earlier" $2 "$3")
    c=$(instructions "$current" $2 "$3")
    printf '%-19s %12s %12s %8s\n' "$1" "$e" "$c" "$(echo "$c $e" | awk '{ printf "%.3f", $1 / $2 }')"
}

printf '%-19s %12s %12s %8s\n' grammar "earlier M" "current M" ratio
set -- output-heavy - queue-heavy - counts-heavy - anbncn-heavy - matching-heavy - \
    topdown-heavy -o sentences-heavy - sentences-heavy -o split-heavy - split-heavy -o \
    agreement-heavy - expressions-heavy - binary - expressions - agreement-2 - sentences-60 -
while [ $# -ge 2 ]; do
    if [ "$2" = - ]; then row "$1" "" "$work/$1.tlg"; else row "$1 $2" "$2" "$work/$1.tlg"; fi
    shift 2
done
for grammar in three-1600 right-300-o ambiguous-17-o strings losing-6500 sentences-600 sentences-600-o; do
    row "$grammar" "$(cat "$work/$grammar.options")" "$work/$grammar.tlg"
done
