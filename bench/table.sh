#!/bin/sh
# table.sh EARLIER CURRENT [RUNS] — the table of lengths at scale: each workload run by two
# builds of tlgen side by side, as whole processes with output to /dev/null, giving the
# median wall time of RUNS runs (default 3) and the maximum resident memory of one run
# (from /usr/bin/time -v). A run longer than LIMIT seconds (default 120) is stopped; its
# figure is then a lower bound, marked with >.
#   tally-right-N   T :: i; i T. over N marks: every position lists every longer stretch
#   tally-left-N    T :: i; T i. over the same
#   ambiguous-K     A :: ; A...A x. with K A's over 16 x: every split of the marks
#   nested-K        A :: ; x A. and B :: A...A y. with K A's: the same behind a metanotion
#   fuzz-*          the two slow inputs that fuzzing found
#   long-startword  A :: a. over one startword of 3,800,000 x
#   queue-head      the case queue-head-outweighs-room-on-top: a notion of 3.8 million marks
#                   bound to a left-recursive metanotion
#   anbncn-300      a^n b^n c^n for every n up to 300: the same notions again and again
set -eu
earlier=$1 current=$2 runs=${3:-3}
limit=${LIMIT:-120}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-table.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

marks() { head -c "$2" /dev/zero | tr '\0' "$1"; }
tally() {   # tally RULE N
    printf 'T :: %s.\n.\nletter T z : ok.\n.\nletter%sz.\n' "$1" "$(marks i "$2")"
}
for n in 5000 10000 20000 200000; do
    tally 'i; i T' $n > "$work/tally-right-$n.tlg"
    tally 'i; T i' $n > "$work/tally-left-$n.tlg"
done
for k in 8 16 32 64; do
    printf 'A :: ; %sx.\n.\nA z : .\n.\n%sz.\n' "$(marks A $k)" "$(marks x 16)" > "$work/ambiguous-$k.tlg"
    printf 'A :: ; x A.\nB :: %sy.\n.\nB z : .\n.\n%syz.\n' "$(marks A $k)" "$(marks x 16)" > "$work/nested-$k.tlg"
done
cp "$top/fuzz/findings/ambiguous-fill-small-store.tlg" "$work/fuzz-small-store.tlg"
cp "$top/fuzz/findings/ambiguous-fill-level-n.tlg" "$work/fuzz-level-n.tlg"
printf 'A :: a.\n.\nA b : .\n.\n%s.\n' "$(marks x 3800000)" > "$work/long-startword.tlg"
sh "$top/tests/cases/queue-head-outweighs-room-on-top/make-grammar" > "$work/queue-head.tlg"
sh "$here/sentences-heavy.sh" > "$work/anbncn-300.tlg"

. "$here/lib.sh"

printf '%-20s %12s %12s %12s %12s\n' workload "earlier s" "current s" "earlier MB" "current MB"
for grammar in tally-right-5000 tally-right-10000 tally-right-20000 tally-right-200000 \
               tally-left-20000 tally-left-200000 ambiguous-8 ambiguous-16 ambiguous-32 \
               ambiguous-64 nested-8 nested-16 nested-32 nested-64 fuzz-small-store \
               fuzz-level-n long-startword queue-head anbncn-300; do
    options=""
    [ $grammar = fuzz-level-n ] && options=-lN
    g=$work/$grammar.tlg
    printf '%-20s %12s %12s %12s %12s\n' "$grammar" "$(time_runs "$earlier" $options "$g")" \
        "$(time_runs "$current" $options "$g")" "$(max_rss "$earlier" $options "$g")" \
        "$(max_rss "$current" $options "$g")"
done
