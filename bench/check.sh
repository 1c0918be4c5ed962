#!/bin/sh
# check.sh [TLGEN] [RUNS] — the check of a grammar as it is written, at scale: the median
# wall time of RUNS runs (default 11) of `tlgen --check` on grammars of 1,000, 10,000 and
# 30,000 rules (check-grammar.sh), with the maximum resident memory of one run; and how
# long `tlgen --lsp` takes to answer a change of the grammar of 10,000 rules (the median
# and the largest of 20 changes, lsp_change.py). Targets: --check of 10,000 rules under
# 0.2 s, the answer to a change under 100 ms.
set -eu
here=$(dirname "$0")
tlgen=${1:-build/tlgen}
runs=${2:-11}
limit=60
. "$here/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-bench-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '| rules | lines | --check | memory |\n|---:|---:|---:|---:|\n'
for rules in 1000 10000 30000; do
    sh "$here/check-grammar.sh" $rules > "$work/g$rules.tlg"
    printf '| %s | %s | %s s | %s MB |\n' $rules "$(wc -l < "$work/g$rules.tlg")" \
        "$(time_runs "$tlgen" --check "$work/g$rules.tlg")" "$(max_rss "$tlgen" --check "$work/g$rules.tlg")"
done
set -- $(python3 "$here/lsp_change.py" "$tlgen" "$work/g10000.tlg" 20)
echo
echo "--lsp, a change of the grammar of 10,000 rules answered: median $1 ms, largest $2 ms"
