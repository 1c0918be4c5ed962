#!/bin/sh
# output_failures.sh PROGRAM GRAMMAR READER — standard output that cannot be written ends
# the run at once with status 1: quietly for a closed pipe, with a message for a full
# device and for a file at the limit of file sizes, the output written before it kept.
# GRAMMAR must produce without end. A standard output left non-blocking is written all
# the same, whenever its reader (READER, tests/nonblocking_reader.cpp) catches up.
set -u
program=$1
grammar=$2
reader=$3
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
# A file may grow to 1 KiB: the run ends with a message, the file holds what came before.
status=0
(ulimit -f 1; exec timeout 60 "$program" "$grammar" > "$work/limited.out" 2> "$work/limited.err") || status=$?
[ "$status" = 1 ] || { echo "file size limit: status $status, expected 1"; failed=1; }
grep -q '^tlgen: cannot write standard output: File too large$' "$work/limited.err" ||
    { echo "file size limit: not the message expected on standard error"; cat "$work/limited.err"; failed=1; }
timeout 60 "$program" "$grammar" 2> /dev/null | head -c "$(wc -c < "$work/limited.out")" > "$work/unlimited.out"
[ -s "$work/limited.out" ] && cmp -s "$work/limited.out" "$work/unlimited.out" ||
    { echo "file size limit: the file is not the start of the output"; failed=1; }

# Far more than a pipe holds, written to one left non-blocking while its reader waits.
{
    printf '.\n.\n'
    i=0
    while [ $i -lt 20000 ]; do printf 'line %d;\n' $i; i=$((i + 1)); done
    printf 'last.\n'
} > "$work/long.tlg"
"$program" "$work/long.tlg" > "$work/long.out" 2>&1
status=0
"$reader" "$program" "$work/long.tlg" > "$work/slow.out" 2> "$work/slow.err" || status=$?
[ "$status" = 0 ] || { echo "non-blocking output: status $status, expected 0"; cat "$work/slow.err"; failed=1; }
sed 's/^ *[0-9]*\.[0-9]* sec/T/' "$work/long.out" > "$work/long.masked"
sed 's/^ *[0-9]*\.[0-9]* sec/T/' "$work/slow.out" | cmp -s - "$work/long.masked" ||
    { echo "non-blocking output: not the whole output"; failed=1; }
exit $failed
