#!/bin/sh
# times_leave_out_printing.sh PROGRAM CLOCK_LIBRARY GRAMMAR — runs PROGRAM under a clock
# that only printing advances (CLOCK_LIBRARY), plainly and with the queue traced, and
# fails unless every production line shows no time at all.
set -u
program=$1 clock=$2 grammar=$3
for options in "" "-dP"; do
    # shellcheck disable=SC2086
    out=$(LD_PRELOAD=$clock "$program" $options "$grammar") ||
        { echo "tlgen $options: status $?"; exit 1; }
    lines=$(printf '%s\n' "$out" | grep -c ' sec: ')
    [ "$lines" -ge 4 ] || { echo "tlgen $options: $lines production lines, expected 4 or more"; exit 1; }
    late=$(printf '%s\n' "$out" | grep ' sec: ' | grep -v '^    0\.00 sec: ')
    [ -z "$late" ] || { echo "tlgen $options: printing was timed:"; printf '%s\n' "$late" | head -n 5; exit 1; }
done
exit 0
