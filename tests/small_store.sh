#!/bin/sh
# small_store.sh NORMAL SMALL... -- CASES EXAMPLES — a smaller store changes only where a
# run stops. Every run of every end-to-end case, every example (with and without -o) and
# a set of grammars that drive the queue close to the store's end runs through the
# program NORMAL and through each SMALL program (the same program with a smaller store).
# Each small run must give the same standard output, standard error and status as the
# normal one, or stop at the store's end: status 1, the one line
# ">>>> Out of fixed memory (req. Nb) <<<<" on standard error, and a standard output
# that the normal run's begins with (times and addresses masked). A run that explains a
# production stops there with two lines (check_explain_stop).
set -u
here=$(dirname "$0")
. "$here/case_lib.sh"
normal=$1
shift
small=""
while [ "$1" != -- ]; do small="$small $1"; shift; done
cases=$2
examples=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-small.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT INT TERM
CASE_LIMIT=120
failures=0
checked=0

fail() {
    failures=$((failures + 1))
    echo "== $1: $2"
    shift 2
    for line in "$@"; do echo "$line"; done
}

# same_stream STREAM: the small run's stream is the normal run's.
same_stream() {
    mask "$work/small.$1" > "$work/small.masked"
    mask "$work/normal.$1" > "$work/normal.masked"
    cmp -s "$work/small.masked" "$work/normal.masked"
}

# check_explain_stop PROGRAM DIR GRAMMAR NAME ARGUMENTS: a run that explains a production
# sends what it prints on the way to standard error, so a stop at the store's end leaves
# standard output empty and ends standard error with the store's line and the line that
# says how far the run came; what stands before them is where the normal run's standard
# error begins.
check_explain_stop() {
    _small=$1 _dir=$2 _grammar=$3 _name=$4
    shift 4
    lines=$(wc -l < "$work/small.stderr")
    sed -n "$((lines - 1)),\$p" "$work/small.stderr" > "$work/small.end"
    if [ "$(cat "$work/small.status")" != 1 ] || [ -s "$work/small.stdout" ] || [ "$lines" -lt 2 ] ||
       ! LC_ALL=C grep -q -x '>>>> Out of fixed memory (req. [0-9]*b) <<<<' "$work/small.end" ||
       ! LC_ALL=C grep -q -x 'the store ran out after [0-9]* productions, [0-9]* of them terminal; .* was not among them' \
           "$work/small.end"; then
        fail "$_name" "$(basename "$_small") $*: a stop at the store's end that is not the two lines and status 1" \
            "status $(cat "$work/small.status")" "$(tail -c 400 "$work/small.stderr")"
        return
    fi
    case_run "$normal" "$_dir" "$_grammar" "$work/normal" "$*"
    head -n "$((lines - 2))" "$work/small.stderr" | mask - > "$work/small.masked"
    mask "$work/normal.stderr" | head -c "$(wc -c < "$work/small.masked")" > "$work/normal.masked"
    cmp -s "$work/small.masked" "$work/normal.masked" ||
        fail "$_name" "$(basename "$_small") $*: its standard error is not where the normal run's begins" \
            "$(diff -a "$work/normal.masked" "$work/small.masked" | head -n 12)"
}

# check_run PROGRAM DIR GRAMMAR NAME ARGUMENTS: one run through one small program.
check_run() {
    _small=$1 _dir=$2 _grammar=$3 _name=$4
    shift 4
    checked=$((checked + 1))
    case_run "$_small" "$_dir" "$_grammar" "$work/small" "$*"
    if grep -q 'Out of fixed memory' "$work/small.stderr"; then
        case " $* " in
        *" --explain"*)
            check_explain_stop "$_small" "$_dir" "$_grammar" "$_name" "$@"
            return ;;
        esac
        # Stopped at the store's end: the normal run is only read as far as it must be.
        if [ "$(cat "$work/small.status")" != 1 ] ||
           ! LC_ALL=C grep -q -x '>>>> Out of fixed memory (req. [0-9]*b) <<<<' "$work/small.stderr" ||
           [ "$(wc -l < "$work/small.stderr")" != 1 ]; then
            fail "$_name" "$(basename "$_small") $*: a stop at the store's end that is not the one line and status 1" \
                "status $(cat "$work/small.status")" "$(head -c 400 "$work/small.stderr")"
            return
        fi
        length=$(wc -c < "$work/small.stdout")
        CASE_HEAD=$((length + 4096)) case_run "$normal" "$_dir" "$_grammar" "$work/normal" "$*"
        mask "$work/small.stdout" > "$work/small.masked"
        mask "$work/normal.stdout" | head -c "$(wc -c < "$work/small.masked")" > "$work/normal.masked"
        cmp -s "$work/small.masked" "$work/normal.masked" ||
            fail "$_name" "$(basename "$_small") $*: its standard output is not where the normal run's begins" \
                "$(diff -a "$work/normal.masked" "$work/small.masked" | head -n 12)"
        return
    fi
    case_run "$normal" "$_dir" "$_grammar" "$work/normal" "$*"
    for stream in stdout stderr status; do
        same_stream "$stream" ||
            fail "$_name" "$(basename "$_small") $*: $stream differs from the normal run's (normal first)" \
                "$(diff -a "$work/normal.masked" "$work/small.masked" | head -n 12)"
    done
}

# check_all DIR GRAMMAR NAME ARGUMENTS: the run through every small program.
check_all() {
    for program in $small; do check_run "$program" "$@"; done
}

for dir in "$cases"/*/; do
    dir=${dir%/}
    mkdir -p "$work/grammar"
    grammar=$(case_grammar "$dir" "$work/grammar") || { fail "$dir" "make-grammar failed"; continue; }
    case_runs "$dir" > "$work/runs"
    while read -r expected arguments; do
        check_all "$dir" "$grammar" "$(basename "$dir")" "$arguments"
    done < "$work/runs"
done

mkdir -p "$work/plain"
for grammar in "$examples"/*.tlg; do
    for arguments in '{g}' '-o {g}'; do
        check_all "$work/plain" "$grammar" "$(basename "$grammar")" "$arguments"
    done
done

# Chains of rules that each double the stretch of X, over startwords of 0 to 8 marks,
# reach the end of a small store with every amount of room left, with the head larger or
# smaller than the rest of the queue.
for rules in 1 2 3 4 5 6 7 8 9; do
    marks=0
    while [ "$marks" -le 8 ]; do
        sh "$here/doubling_chain.sh" "$rules" "$marks" > "$work/chain.tlg"
        for arguments in '{g}' '-o {g}' '-dM {g}'; do
            check_all "$work/plain" "$work/chain.tlg" "chain of $rules rules over $marks marks" "$arguments"
        done
        marks=$((marks + 1))
    done
done

echo "$checked small runs, $failures failures"
[ "$failures" = 0 ]
