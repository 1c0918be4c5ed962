#!/bin/sh
# check-grammar.sh RULES — writes a grammar of RULES hyperrules (and a few metarules) in
# the shape grammars take: a chain of rules, each named by letters, each with a
# metanotion bound in its left-hand side and passed on, words for terminal symbols, and
# a few symbol rules; every rule is used, so the check has the whole chain to follow.
rules=${1:-10000}
awk -v rules="$rules" 'BEGIN {
    print "N :: i; i N."
    print "L :: a; b; c."
    print "W :: L; L W."
    print "."
    # A name of letters for each number: the rules are told apart by plain marks.
    for (k = 0; k <= rules; k++) {
        name = ""; n = k
        do { name = name substr("abcdefghijklmnopqrstuvwxyz", n % 26 + 1, 1); n = int(n / 26) } while (n > 0)
        names[k] = "rule " name
    }
    print "start : " names[0] " i."
    for (k = 0; k < rules - 1; k++)
        printf "%s N : word %d, %s N; stop, N; word L, %s N i.\n", names[k], k % 97, names[k + 1], names[k + 1]
    printf "%s N : end, N.\n", names[rules - 1]
    print "word L : L."
    print "word W : -."
    print "."
    print "start."
}' | tr -d 0123456789 | sed 's/word  *,/word,/g'
