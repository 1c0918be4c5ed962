#!/bin/sh
# run_case.sh PROGRAM CASE — run one end-to-end case through the real program and compare
# its standard output, standard error and exit status with the case's expected ones.
#
# A case is a folder:
#   grammar.tlg       the grammar text (or make-grammar, a script that writes it)
#   cmd               the arguments on one line, blank-separated; {g} is the grammar's
#                     path (without cmd the arguments are just {g})
#   stdin             present: the grammar is fed on standard input
#   expected/stdout, expected/stderr, expected/status
# Processor times ("%8.2f sec") and printed addresses are masked on both sides.
set -u
program=$1
case_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-case.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT INT TERM

grammar=$case_dir/grammar.tlg
if [ -f "$case_dir/make-grammar" ]; then
    grammar=$work/grammar.tlg
    sh "$case_dir/make-grammar" > "$grammar" || { echo "make-grammar failed"; exit 1; }
fi

arguments='{g}'
[ -f "$case_dir/cmd" ] && arguments=$(cat "$case_dir/cmd")
set -f
set --
for word in $arguments; do
    [ "$word" = '{g}' ] && word=$grammar
    set -- "$@" "$word"
done
set +f

if [ -f "$case_dir/stdin" ]; then
    "$program" "$@" < "$grammar" > "$work/stdout" 2> "$work/stderr"
else
    "$program" "$@" < /dev/null > "$work/stdout" 2> "$work/stderr"
fi
echo $? > "$work/status"

mask() {
    LC_ALL=C sed -E \
        -e 's/ *[0-9]+\.[0-9][0-9] sec/ <T> sec/g' \
        -e 's/(_store_begin = |_store_ff = |_store_end = |nptr = |task at |; next at )[0-7]+/\1<ADDR>/g' \
        "$1"
}

failed=0
for stream in stdout stderr status; do
    expected=$case_dir/expected/$stream
    [ -f "$expected" ] || { echo "missing $expected"; failed=1; continue; }
    mask "$work/$stream" > "$work/$stream.masked"
    mask "$expected" > "$work/$stream.expected"
    if ! cmp -s "$work/$stream.masked" "$work/$stream.expected"; then
        failed=1
        echo "== $stream differs (expected first, then actual):"
        diff -a "$work/$stream.expected" "$work/$stream.masked" | head -n 12
    fi
done
exit $failed
