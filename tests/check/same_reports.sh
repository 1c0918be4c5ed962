#!/bin/sh
# same_reports.sh PROGRAM MODE GRAMMAR... — every report the program gives on each
# grammar (under -lN, so that notes come too; a fatal report as an error) is among the
# reports of --check, as often as the program gives it. MODE says what more: "quiet", on
# a grammar the program reads without a report --check reports nothing either; "exact",
# --check gives the program's reports and nothing else (the examples are correct
# grammars); "faulty", nothing more (the table of slips, which --check is to find).
set -u
program=$1 mode=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-same-reports.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT INT TERM
failed=0
for grammar in "$@"; do
    # The program's reports come before its first production; the run is stopped there,
    # and after 10 seconds of a grammar that produces nothing for ever.
    timeout 10 "$program" -lN "$grammar" < /dev/null 2> /dev/null |
        LC_ALL=C awk '/^ *[0-9]+\.[0-9][0-9] sec: /{ exit } { print }' > "$work/run"
    LC_ALL=C sed -n -E 's/^.*:[0-9]+: (.*) \((note|warning|error|fatal)\)$/\2: \1/p; s/^(more than 1 positive symbol rule)$/warning: \1/p' "$work/run" |
        sed 's/^fatal:/error:/' | LC_ALL=C sort > "$work/program"
    "$program" --check "$grammar" < /dev/null > "$work/checked" 2> /dev/null
    LC_ALL=C sed -E 's/^.*:[0-9]+:[0-9]+: (note|warning|error): /\1: /' "$work/checked" | LC_ALL=C sort > "$work/check"
    missing=$(LC_ALL=C comm -23 "$work/program" "$work/check")
    extra=$(LC_ALL=C comm -13 "$work/program" "$work/check")
    if [ -n "$missing" ]; then
        failed=1
        printf '%s: reports of the program that --check does not give:\n%s\n' "$grammar" "$missing"
    fi
    if [ -n "$extra" ] && { [ "$mode" = exact ] || { [ "$mode" = quiet ] && [ ! -s "$work/program" ]; }; }; then
        failed=1
        printf '%s: reports of --check beyond the program'"'"'s:\n%s\n' "$grammar" "$extra"
    fi
done
[ $failed = 0 ] && echo "--check gives every report of the program on $# grammars"
exit $failed
