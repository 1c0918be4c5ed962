# Counts-heavy: a notion of 10,000 marks matched by a left-recursive metarule.
printf '# Counts-heavy: N :: i; N i. bound to a notion of 10,000 marks.\n'
printf 'N :: i; N i.\n.\nN : counted.\n.\n'
head -c 10000 /dev/zero | tr '\0' i
printf '.\n'
