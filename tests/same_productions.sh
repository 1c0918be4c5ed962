#!/bin/sh
# same_productions.sh PROGRAM GRAMMAR — the productions of a traced run (-dT, which fills
# the table of lengths pass after pass as it traces them) and of an untraced run (which
# fills it on demand and walks only new combinations) must be the same, in the same order.
set -u
program=$1
grammar=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-fill-order.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT INT TERM
productions() { "$program" "$@" | LC_ALL=C sed -n -E 's/^ *[0-9]+\.[0-9][0-9] sec: //p'; }
traced=$(productions -dT "$grammar") || exit 1
plain=$(productions "$grammar") || exit 1
[ -n "$plain" ] || { echo "no productions from $grammar"; exit 1; }
if [ "$traced" != "$plain" ]; then
    echo "== productions differ (traced first, then untraced):"
    printf '%s\n' "$traced" > "$work/traced"
    printf '%s\n' "$plain" | diff "$work/traced" - | head -n 12
    exit 1
fi
