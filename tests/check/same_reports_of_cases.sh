#!/bin/sh
# same_reports_of_cases.sh PROGRAM CASES EXAMPLES — same_reports.sh over the grammar of
# every case folder (written by its script where it has one): the faulty grammars of the
# check's own cases (check-*) and of the cases that pin their own --check, and the
# others, which must draw no report the program does not give where it gives none; and
# over the examples, which must draw exactly the program's reports.
set -u
program=$1 cases=$2 examples=$3
here=$(dirname "$0")
. "$here/../case_lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-case-grammars.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT INT TERM
faulty="" quiet=""
for dir in "$cases"/*/; do
    name=$(basename "$dir")
    mkdir "$work/$name"
    grammar=$(case_grammar "$dir" "$work/$name") || { echo "$name: make-grammar failed"; exit 1; }
    # A case that runs --check itself pins what the check says of it, its findings
    # beyond the program's reports included.
    if grep -q -e '--check' "$dir/runs" "$dir/cmd" 2> /dev/null; then
        faulty="$faulty $grammar"
        continue
    fi
    case $name in
        check-*) faulty="$faulty $grammar" ;;
        *) quiet="$quiet $grammar" ;;
    esac
done
failed=0
# The paths hold no blank: they are the cases' folders and the work folder.
sh "$here/same_reports.sh" "$program" faulty $faulty || failed=1
sh "$here/same_reports.sh" "$program" quiet $quiet || failed=1
sh "$here/same_reports.sh" "$program" exact "$examples"/*.tlg || failed=1
exit $failed
