# Fourteen distinct metanotions, each standing for any number of x, before plain marks
# that the notion does not hold: every way of splitting its sixteen x among them fails
# at the end, unless a place where the rest failed once is not tried again.
printf '# Split: fourteen metanotions before marks that never fit.\n'
printf 'A :: ; x A.\n.\n'
primes=""
for k in $(seq 1 14); do
    printf 'A%s' "$primes"
    primes="$primes'"
done
printf ' y z : ok.\n.\nxxxxxxxxxxxxxxxxz.\n'
