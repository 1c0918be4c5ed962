# a^n b^n c^n for every n up to 300, each sentence built from the bound N: every step
# rewrites a whole production of up to about 1,800 marks, and the notions N times L are
# matched against N i times L with N of every length up to 300.
printf '# Sentences a^n b^n c^n for every n up to 300.\n'
printf 'N :: i; N i.\nL :: a; b; c.\n.\n'
printf 'sentences up to N i : sentences up to N; sentence N i.\n'
printf 'sentences up to i : sentence i.\n'
printf 'sentence N : N times a, N times b, N times c.\n'
printf 'N i times L : L, N times L.\n'
printf 'i times L : L.\n'
printf '.\nsentences up to '
head -c 300 /dev/zero | tr '\0' i
printf '.\n'
