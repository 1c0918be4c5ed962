#!/bin/sh
# explain.sh [RUNS] — what a derivation costs. Builds this tree, then for each bench
# grammar times the run (output to /dev/null) against explaining its last production line
# (--explain-number with the number of lines the run prints), and prints the medians,
# their ratio and the maximum resident memory of each. Then, over grammars of the same
# kind that make more and more productions, the memory the explaining takes beyond the
# run's, for each production made: linear in the productions made, it stays about the
# same.
set -eu
runs=${1:-3}
limit=${LIMIT:-300}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
bench_folders "$here"

echo "building this tree ..."
build_current "$top" "$work"
tlgen=$work/current/tlgen
bench_grammars "$here" "$work"

# production_lines OPTIONS GRAMMAR: how many production lines the run prints
production_lines() { "$tlgen" "$@" | grep -Ec '^ *[0-9]+\.[0-9]{2} sec: '; }
# productions_made OPTIONS GRAMMAR: the run's total
productions_made() { "$tlgen" "$@" | sed -n 's/^Total number of productions = //p'; }

printf '%-19s %9s %10s %10s %7s %9s %11s\n' case lines run explain ratio "run MB" "explain MB"
set -- output-heavy - queue-heavy - anbncn-heavy - matching-heavy - topdown-heavy -o \
    sentences-heavy - sentences-heavy -o
while [ $# -ge 2 ]; do
    grammar=$work/$1.tlg options=$2 name=$1
    shift 2
    if [ "$options" = - ]; then options=""; else name="$name $options"; fi
    lines=$(production_lines $options "$grammar")
    run=$(time_runs "$tlgen" $options "$grammar")
    explain=$(time_runs "$tlgen" $options --explain-number "$lines" "$grammar")
    printf '%-19s %9s %10s %10s %7s %9s %11s\n' "$name" "$lines" "$run" "$explain" \
        "$(ratio "$explain" "$run")" "$(max_rss "$tlgen" $options "$grammar")" \
        "$(max_rss "$tlgen" $options --explain-number "$lines" "$grammar")"
done

# Words of k letters out of sixteen, 16^k productions made, as in output-heavy.
words() {
    printf 'L :: a; b; c; d; e; f; g; h; i; j; k; l; m; n; o; p.\nW :: '
    i=0
    while [ $i -lt "$1" ]; do printf 'L '; i=$((i + 1)); done
    printf '.\n.\n.\nW.\n'
}
# a^n b^n c^n for every n up to the bound, as in sentences-heavy.
sentences() {
    sh "$here/sentences-heavy.sh" | sed "\$s/i*\\.\$/$(head -c "$1" /dev/zero | tr '\0' i)./"
}

printf '\n%-19s %12s %9s %11s %20s\n' grammar "made" "run MB" "explain MB" "bytes per production"
for family in "words 3" "words 4" "words 5" "sentences 100" "sentences 200" "sentences 400"; do
    $family > "$work/family.tlg"
    made=$(productions_made "$work/family.tlg")
    lines=$(production_lines "$work/family.tlg")
    run_mb=$(max_rss "$tlgen" "$work/family.tlg")
    explain_mb=$(max_rss "$tlgen" --explain-number "$lines" "$work/family.tlg")
    printf '%-19s %12s %9s %11s %20s\n' "$family" "$made" "$run_mb" "$explain_mb" \
        "$(echo "$explain_mb $run_mb $made" | awk '{ printf "%.0f", ($1 - $2) * 1048576 / $3 }')"
done
