#!/bin/sh
# output_failures.sh PROGRAM GRAMMAR — standard output that cannot be written ends the run
# at once with status 1: quietly for a closed pipe, with a message for a full device.
# GRAMMAR must produce without end.
set -u
program=$1
grammar=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-output.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
failed=0

{ timeout 60 "$program" "$grammar" 2> "$work/pipe.err"; echo $? > "$work/pipe.status"; } | head -n 1 > /dev/null
status=$(cat "$work/pipe.status")
[ "$status" = 1 ] || { echo "closed pipe: status $status, expected 1"; failed=1; }
[ -s "$work/pipe.err" ] && { echo "closed pipe: standard error not empty:"; cat "$work/pipe.err"; failed=1; }

if [ -w /dev/full ]; then
    status=0
    timeout 60 "$program" "$grammar" > /dev/full 2> "$work/full.err" || status=$?
    [ "$status" = 1 ] || { echo "full device: status $status, expected 1"; failed=1; }
    grep -q '^tlgen: cannot write standard output: ' "$work/full.err" ||
        { echo "full device: no message on standard error"; cat "$work/full.err"; failed=1; }
fi
exit $failed
