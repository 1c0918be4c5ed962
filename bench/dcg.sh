#!/bin/sh
# dcg.sh [TLGEN] [RUNS] [EARLIER] — a^n b^n c^n for every n up to 60, 150, 300, 450 and
# 600, made by tlgen from the grammar of sentences-heavy.sh, with and without -o, and by
# SWI-Prolog (Debian's swi-prolog-nox) from the same language written as a definite clause
# grammar (sentences.pl): the median wall time of RUNS whole processes of each (default
# 5), output to /dev/null. With EARLIER, another tlgen is timed beside them. The programs
# take turns, run by run, so that a machine that is busier for a while weighs on all.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tlgen=${1:-$here/../build/tlgen}
runs=${2:-5}
earlier=${3:-}
command -v swipl > /dev/null || { echo "swipl not found (Debian package swi-prolog-nox)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-dcg.XXXXXX")
trap 'rm -rf "$work"' EXIT

# seconds NAME COMMAND...: run it once, and add its wall time to the file NAME
seconds() {
    name=$1
    shift
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }' >> "$work/$name"
}
median() { sort -n "$work/$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%8s %10s %10s %10s %15s %12s' "n up to" tlgen "tlgen -o" Prolog "Prolog / tlgen" "-o / tlgen"
[ -n "$earlier" ] && printf ' %10s' earlier
printf '\n'
for bound in 60 150 300 450 600; do
    sh "$here/sentences-heavy.sh" |
        sed "s/^sentences up to i*\\.\$/sentences up to $(head -c "$bound" /dev/zero | tr '\0' i)./" > "$work/g.tlg"
    rm -f "$work/tlgen" "$work/topdown" "$work/prolog" "$work/earlier"
    i=0
    while [ $i -lt "$runs" ]; do
        seconds tlgen "$tlgen" "$work/g.tlg"
        seconds topdown "$tlgen" -o "$work/g.tlg"
        seconds prolog swipl "$here/sentences.pl" "$bound"
        [ -n "$earlier" ] && seconds earlier "$earlier" "$work/g.tlg"
        i=$((i + 1))
    done
    t=$(median tlgen)
    o=$(median topdown)
    p=$(median prolog)
    printf '%8s %9ss %9ss %9ss %15s %12s' "$bound" "$t" "$o" "$p" \
        "$(awk -v a="$p" -v b="$t" 'BEGIN { printf "%.2f", a / b }')" \
        "$(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.2f", a / b }')"
    [ -n "$earlier" ] && printf ' %9ss' "$(median earlier)"
    printf '\n'
done
