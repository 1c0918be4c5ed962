# Top-down recognizer on left recursion: L :: L x; x. grown over notions up to 300 marks.
printf '# Top-down: a left-recursive metarule grown over long notions (run with -o).\n'
printf 'L :: L x; x.\nR :: x R; .\n.\nL R y : split.\n.\n'
first=1
for k in $(seq 10 10 300); do
    [ $first = 1 ] || printf ';\n'
    first=0
    head -c "$k" /dev/zero | tr '\0' x
    printf y
done
printf '.\n'
