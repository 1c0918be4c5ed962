#!/bin/sh
# families.sh EARLIER CURRENT [RUNS] — the grammars whose cost outgrew their output (see
# family_grammars in lib.sh), each run by two builds of tlgen taking turns, as whole
# processes with output to /dev/null: the median wall time of RUNS runs (default 5),
# their ratio, and the maximum resident memory of one run (from /usr/bin/time -v). A run
# longer than LIMIT seconds (default 60) is stopped; its figure is then a lower bound.
set -eu
earlier=$1 current=$2 runs=${3:-5}
limit=${LIMIT:-60}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-families.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
family_grammars "$here" "$work"

printf '%-16s %10s %10s %8s %12s %12s\n' grammar earlier current ratio "earlier MB" "current MB"
for grammar in three-1600 right-300-o ambiguous-17-o strings losing-6500 sentences-300 \
               sentences-300-o sentences-600 sentences-600-o; do
    options=$(cat "$work/$grammar.options")
    e=$(time_runs "$earlier" $options "$work/$grammar.tlg")
    c=$(time_runs "$current" $options "$work/$grammar.tlg")
    printf '%-16s %10s %10s %8s %12s %12s\n' "$grammar" "$e" "$c" "$(ratio "$e" "$c")" \
        "$(max_rss "$earlier" $options "$work/$grammar.tlg")" \
        "$(max_rss "$current" $options "$work/$grammar.tlg")"
done
