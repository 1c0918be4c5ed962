#!/bin/sh
# doubling_chain.sh RULES MARKS — a grammar of RULES rules (1 to 16) that each double the
# stretch of X, the last one quadrupling it, over a startword of MARKS x: the queue's last
# productions are far larger than the first.
rules=$1 marks=$2 i=1 previous=a
printf 'X :: X x; .\n.\n'
for letter in b c d e f g h i j k l m n o p q; do
    if [ "$i" -lt "$rules" ]; then
        printf '%s X : %s X X.\n' "$previous" "$letter"
    else
        printf '%s X : %s X X X X.\n.\na' "$previous" "$letter"
        break
    fi
    previous=$letter i=$((i + 1))
done
head -c "$marks" /dev/zero | tr '\0' x
printf '.\n'
