#!/bin/sh
# same_reports_of_cases.sh PROGRAM CASES EXAMPLES — same_reports.sh over the grammar of
# every case folder (written by its script where it has one) and, with --exact, over the
# examples.
set -u
program=$1 cases=$2 examples=$3
here=$(dirname "$0")
. "$here/../case_lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-case-grammars.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT INT TERM
set --
for dir in "$cases"/*/; do
    name=$(basename "$dir")
    mkdir "$work/$name"
    grammar=$(case_grammar "$dir" "$work/$name") || { echo "$name: make-grammar failed"; exit 1; }
    set -- "$@" "$grammar"
done
sh "$here/same_reports.sh" "$program" "$@" || exit 1
sh "$here/same_reports.sh" "$program" --exact "$examples"/*.tlg
