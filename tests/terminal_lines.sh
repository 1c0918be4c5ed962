#!/bin/sh
# terminal_lines.sh PROGRAM ON_TERMINAL WRITE_LOG — on a terminal each line is written as
# it is made, one write for each; into a file or a pipe the same bytes go out in a few
# large writes. ON_TERMINAL runs the program on a pseudo-terminal (on_terminal.cpp),
# WRITE_LOG notes its writes (write_log.cpp).
set -u
program=$1 on_terminal=$2 write_log=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-terminal.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }
mask() { sed 's/^ *[0-9]*\.[0-9][0-9] sec/T/' "$1"; }

# 1,000 production lines of three letters.
printf 'L :: a; b; c; d; e; f; g; h; i; j.\nW :: L L L.\n.\n.\nW.\n' > "$work/lines.tlg"
"$program" "$work/lines.tlg" > "$work/file.out"
lines=$(grep -c ' sec: ' "$work/file.out")
bytes=$(wc -c < "$work/file.out")

"$on_terminal" /usr/bin/env LD_PRELOAD="$write_log" TLGEN_WRITE_LOG="$work/terminal.log" \
    "$program" "$work/lines.tlg" > "$work/terminal.out"
mask "$work/terminal.out" > "$work/terminal.masked"
mask "$work/file.out" | cmp -s - "$work/terminal.masked" || fail "terminal: not the bytes written to a file"
writes=$(wc -l < "$work/terminal.log")
[ "$writes" -ge "$lines" ] || fail "terminal: $writes writes for $lines production lines"
awk '$3 != 1' "$work/terminal.log" | grep -q . && fail "terminal: a write that does not end a line"

for into in file pipe; do
    rm -f "$work/$into.log"
    if [ $into = file ]; then
        LD_PRELOAD="$write_log" TLGEN_WRITE_LOG="$work/$into.log" "$program" "$work/lines.tlg" > "$work/held.out"
    else
        LD_PRELOAD="$write_log" TLGEN_WRITE_LOG="$work/$into.log" "$program" "$work/lines.tlg" | cat > "$work/held.out"
    fi
    mask "$work/held.out" | cmp -s - "$work/terminal.masked" || fail "$into: not the bytes written to a terminal"
    writes=$(wc -l < "$work/$into.log")
    [ "$writes" -le $((bytes / 65536 + 2)) ] || fail "$into: $writes writes for $bytes bytes"
done
exit $failed
