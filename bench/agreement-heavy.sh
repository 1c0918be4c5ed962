# Agreement of number over many words: the subject and the verb share N, and every noun
# and verb has a rule of its own for each number, so that hundreds of left-hand sides
# begin with the same marks (noun, verb) and differ only further on.
printf '# Agreement of number: %s nouns and %s verbs, each with a rule for each number.\n' 60 60
printf 'N :: singular; plural.\nW :: '
for k in $(seq 1 60); do [ $k = 1 ] || printf '; '; printf 'w%s' "$(printf '%03d' $k | tr 0-9 a-j)"; done
printf '.\nV :: '
for k in $(seq 1 60); do [ $k = 1 ] || printf '; '; printf 'v%s' "$(printf '%03d' $k | tr 0-9 a-j)"; done
printf '.\n.\n'
printf 'sentence : subject N, predicate N.\n'
printf 'subject N : the, noun W N.\n'
printf 'predicate N : verb V N.\n'
for k in $(seq 1 60); do
    w=w$(printf '%03d' $k | tr 0-9 a-j)
    printf 'noun %s singular : %s.\nnoun %s plural : %ss.\n' $w $w $w $w
done
for k in $(seq 1 60); do
    v=v$(printf '%03d' $k | tr 0-9 a-j)
    printf 'verb %s singular : %ss.\nverb %s plural : %s.\n' $v $v $v $v
done
printf '.\nsentence.\n'
