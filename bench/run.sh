#!/bin/sh
# run.sh [RUNS] — build tlgen from this tree and from an earlier commit, time each bench
# grammar as a whole process (output to /dev/null), and print the medians and ratios, and
# the maximum resident memory of one run of each (from /usr/bin/time -v).
#   BASELINE=<commit>   the earlier program (default: the last commit before the speed work)
#   BASELINE_TLGEN=<program>  that program already built: nothing is built for it
#   LIMIT=<seconds>     a run of the earlier program that takes longer is stopped; its
#                       figure is then a lower bound, marked with >
set -eu
runs=${1:-3}
baseline=${BASELINE:-f38dcf8}
limit=${LIMIT:-300}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
bench_folders "$here"

echo "building this tree and $baseline ..."
build_current "$top" "$work"
baseline_build=$work/baseline-$baseline
if [ -n "${BASELINE_TLGEN:-}" ]; then
    mkdir -p "$baseline_build"
    cp "$BASELINE_TLGEN" "$baseline_build/tlgen"
elif [ ! -x "$baseline_build/tlgen" ]; then
    rm -rf "$work/baseline-src"
    git -C "$top" worktree add --detach "$work/baseline-src" "$baseline" > /dev/null 2>&1
    cmake -S "$work/baseline-src" -B "$baseline_build" -DCMAKE_BUILD_TYPE=Release -DTLGEN_TESTS=OFF > /dev/null
    cmake --build "$baseline_build" -j 4 > /dev/null
    git -C "$top" worktree remove --force "$work/baseline-src"
fi
c++ -O2 -o "$work/minimal" "$here/minimal.cpp"

bench_grammars "$here" "$work"

# Each case: a grammar, and the option it runs with (- for none).
cases='output-heavy - queue-heavy - counts-heavy - anbncn-heavy - matching-heavy -
       topdown-heavy -o sentences-heavy - sentences-heavy -o split-heavy - split-heavy -o
       agreement-heavy - expressions-heavy - binary - expressions - agreement-2 -
       sentences-60 -'
printf '%-19s %12s %12s %10s %14s %14s\n' case baseline current speedup "baseline MB" "current MB"
set -- $cases
while [ $# -ge 2 ]; do
    grammar=$1 options=$2
    shift 2
    name=$grammar
    if [ "$options" = - ]; then options=""; else name="$grammar $options"; fi
    current=$(time_runs "$work/current/tlgen" $options "$work/$grammar.tlg")
    earlier=$(time_runs "$baseline_build/tlgen" $options "$work/$grammar.tlg")
    printf '%-19s %12s %12s %10s %14s %14s\n' "$name" "$earlier" "$current" "$(ratio "$earlier" "$current")" \
        "$(max_rss "$baseline_build/tlgen" $options "$work/$grammar.tlg")" \
        "$(max_rss "$work/current/tlgen" $options "$work/$grammar.tlg")"
done

"$work/current/tlgen" "$work/output-heavy.tlg" > "$work/output-heavy.out"
current=$(time_runs "$work/current/tlgen" "$work/output-heavy.tlg")
minimal=$(time_runs "$work/minimal" "$work/output-heavy.out")
printf '\noutput-heavy: tlgen %s s, minimal program %s s, ratio %s\n' "$current" "$minimal" \
    "$(ratio "$current" "$minimal")"
