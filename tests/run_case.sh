#!/bin/sh
# run_case.sh PROGRAM CASE — run each run of one end-to-end case through the real program,
# its standard output into a file and again through a pipe, and compare its standard
# output, standard error and exit status with the expected ones (the folder's layout is
# described in case_lib.sh). A failure shows the first differing lines.
set -u
program=$1
case_dir=$2
. "$(dirname "$0")/case_lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-case.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT INT TERM

grammar=$(case_grammar "$case_dir" "$work") || { echo "make-grammar failed"; exit 1; }
failed=0
case_runs "$case_dir" > "$work/runs"
while read -r expected_dir arguments; do
    for into in file pipe; do
        CASE_PIPE=${into#file} case_run "$program" "$case_dir" "$grammar" "$work/run" "$arguments"
        for stream in stdout stderr status; do
            expected=$case_dir/$expected_dir/$stream
            [ -f "$expected" ] || { echo "missing $expected"; failed=1; continue; }
            mask "$work/run.$stream" > "$work/actual"
            mask "$expected" > "$work/wanted"
            if ! cmp -s "$work/actual" "$work/wanted"; then
                failed=1
                echo "== $expected_dir/$stream differs for: $arguments, into a $into (expected first, then actual):"
                diff -a "$work/wanted" "$work/actual" | head -n 12
            fi
        done
    done
done < "$work/runs"
exit $failed
