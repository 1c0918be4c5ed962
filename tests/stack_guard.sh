#!/bin/sh
# stack_guard.sh PROGRAM — with no room for a large stack of its own (the address space
# is limited), production runs on the ordinary stack, and a recursion deeper than it
# allows ends with a message and status 1, not a crash.
set -u
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-stack.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
{ printf 'L :: L x; x.\n.\nL : ok.\n.\n'; head -c 1000000 /dev/zero | tr '\0' x; printf '.\n'; } > "$work/deep.tlg"
status=0
(ulimit -s 8192 && ulimit -v 300000 && exec "$program" -o "$work/deep.tlg") > "$work/out" 2> "$work/err" || status=$?
[ "$status" = 1 ] || { echo "status $status, expected 1"; cat "$work/err"; exit 1; }
tail -n 1 "$work/out" | grep -qx '>>>> Recursion too deep: out of stack space <<<<' ||
    { echo "no message at the end of standard output:"; tail -c 300 "$work/out"; exit 1; }
