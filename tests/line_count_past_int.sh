#!/bin/sh
# line_count_past_int.sh PROGRAM — 2,147,483,650 newlines (2 GiB, piped straight in) before
# a small grammar: the line count passes the largest int and the reports still name the
# right line.
set -u
program=$1
actual=$({ head -c 2147483650 /dev/zero | tr '\0' '\n'; printf 'N :: i.\n.\ns : x.\n.\ns.\n'; } |
         "$program" | sed -E 's/ *[0-9]+\.[0-9][0-9] sec/ <T> sec/')
expected='standard input:2147483655: metanotion N defined but never used (warning)
 <T> sec: x.

Total number of productions = 1

Store used: 1024 bytes'
[ "$actual" = "$expected" ] && exit 0
echo "== expected:"; echo "$expected"; echo "== actual:"; echo "$actual"
exit 1
