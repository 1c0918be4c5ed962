#!/bin/sh
# stack_guard.sh PROGRAM — with no room for a large stack of its own (the address space
# is limited), production runs on the ordinary stack, and a recursion deeper than that
# stack allows ends with a message and status 1 (or completes), never with a crash:
#  - a left-recursive metanotion grown over a million marks under the usual 8 MiB limit;
#  - a nested notion under a stack limit of 256 KiB, smaller than the room kept free;
#  - a nested notion of 800,000 marks under the usual limit with 1.5 MB of environment,
#    which the stack holds above the program's first frame;
#  - a nested notion of 200,000 marks through the table of lengths, whose positions each
#    need the next: the table is filled without running out of stack, and the run ends
#    with its production.
set -u
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-stack.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
failed=0

nested() {
    printf 'X :: a X b; a b.\n.\ns X : ok.\n.\ns '
    head -c "$1" /dev/zero | tr '\0' a
    head -c "$1" /dev/zero | tr '\0' b
    printf '.\n'
}
{ printf 'L :: L x; x.\n.\nL : ok.\n.\n'; head -c 1000000 /dev/zero | tr '\0' x; printf '.\n'; } > "$work/left.tlg"
nested 300 > "$work/nested-600.tlg"
nested 400000 > "$work/nested-800k.tlg"
nested 100000 > "$work/nested-200k.tlg"

# expect NAME STACK-KIB GRAMMAR [OPTION]: run it (under -o unless another option is given)
# with the address space limited. Only under -o may the run end with the message.
expect() {
    status=0
    (ulimit -s "$2" && ulimit -v 200000 && exec "$program" "${4:--o}" "$3") > "$work/out" 2> "$work/err" || status=$?
    if [ "$status" = 1 ] && [ "${4:--o}" = -o ] &&
       [ "$(tail -n 1 "$work/out")" = '>>>> Recursion too deep: out of stack space <<<<' ]; then
        return
    fi
    if [ "$status" = 0 ] && grep -q ' sec: ok\.$' "$work/out"; then
        return
    fi
    echo "$1: status $status, and not what is due:"
    tail -c 300 "$work/out"
    cat "$work/err"
    failed=1
}

expect "a million marks grown left-recursively" 8192 "$work/left.tlg"
expect "600 nested marks on a 256 KiB stack" 256 "$work/nested-600.tlg"
chunk=$(head -c 100000 /dev/zero | tr '\0' e)
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do export "TLGEN_STACK_TEST_$i=$chunk"; done
expect "800,000 nested marks below 1.5 MB of environment" 8192 "$work/nested-800k.tlg"
expect "200,000 nested marks through the table" 8192 "$work/nested-200k.tlg" -lW
exit $failed
