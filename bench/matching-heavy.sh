# Matching-heavy: left-hand sides with several metanotions over ambiguous metarules,
# tried against many notions, and many rules whose first mark rules them out at once.
printf '# Matching-heavy: ambiguous metarules bound in many ways, many hyperrules.\n'
printf 'A :: a; A a.\nB :: a; a B.\nC :: A; B; A B.\n.\n'
printf 'C b C'"'"' : one.\n'
printf 'A A'"'"' b B : two.\n'
printf 'C C'"'"' b C'"''"' C'"'''"' : three.\n'
printf 'A b B B'"'"' : four.\n'
for k in $(seq 1 200); do printf 'x%d A : never.\n' "$k"; done
printf 'C C'"'"' C'"''"' b C'"'''"' : five.\n'
printf '.\n'
first=1
for i in $(seq 4 3 40); do
    for j in $(seq 4 3 40); do
        [ $first = 1 ] || printf ';\n'
        first=0
        head -c "$i" /dev/zero | tr '\0' a
        printf b
        head -c "$j" /dev/zero | tr '\0' a
    done
done
printf '.\n'
