# a^n b^n c^n for every n up to 200: the count N is peeled one i per letter, so every
# step matches a notion that begins with up to 200 marks of N against N i.
printf '# a^n b^n c^n for every n up to 200, the bound in the startword.\n'
printf 'N :: i; N i.\nL :: a; b; c.\n.\n'
printf 'up to N i : up to N; N i of a, N i of b, N i of c.\n'
printf 'up to i : i of a, i of b, i of c.\n'
printf 'N i of L : N of L, L.\n'
printf 'i of L : L.\n'
printf '.\nup to '
head -c 200 /dev/zero | tr '\0' i
printf '.\n'
