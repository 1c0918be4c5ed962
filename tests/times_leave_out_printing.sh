#!/bin/sh
# times_leave_out_printing.sh PROGRAM CLOCK_LIBRARY GRAMMAR ON_TERMINAL — runs PROGRAM
# under a clock that only writing advances (CLOCK_LIBRARY): GRAMMAR plainly and with the
# queue traced, and a grammar of 10,000 lines, whose output is written in several blocks
# while it runs, into a pipe and on a terminal (ON_TERMINAL, on_terminal.cpp), where each
# line is a write of its own. Every production line must show no time at all.
set -u
program=$1 clock=$2 grammar=$3 on_terminal=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-times.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
printf 'L :: a; b; c; d; e; f; g; h; i; j.\nW :: L L L L.\n.\n.\nW.\n' > "$work/lines.tlg"

# check NAME EXPECTED-LINES COMMAND...: the command's production lines show no time.
check() {
    name=$1 least=$2
    shift 2
    out=$("$@") || { echo "$name: status $?"; exit 1; }
    lines=$(printf '%s\n' "$out" | grep -c ' sec: ')
    [ "$lines" -ge "$least" ] || { echo "$name: $lines production lines, expected $least or more"; exit 1; }
    late=$(printf '%s\n' "$out" | grep ' sec: ' | grep -v '^    0\.00 sec: ')
    [ -z "$late" ] || { echo "$name: writing was timed:"; printf '%s\n' "$late" | head -n 5; exit 1; }
}
check "tlgen" 4 env LD_PRELOAD="$clock" "$program" "$grammar"
check "tlgen -dP" 4 env LD_PRELOAD="$clock" "$program" -dP "$grammar"
check "10,000 lines" 10000 env LD_PRELOAD="$clock" "$program" "$work/lines.tlg"
check "10,000 lines on a terminal" 10000 "$on_terminal" /usr/bin/env LD_PRELOAD="$clock" "$program" "$work/lines.tlg"
exit 0
