# Expressions up to a depth, with their parts named by the rules' left-hand sides that
# all begin with "expr": a sum, a product, a factor, each operator and each digit, so
# that every notion is a candidate of the first-mark index for every rule.
printf '# Expressions of sums, products and brackets up to a depth of 2.\n'
printf 'D :: ; D i.\n.\n'
printf 'expr sum D i : expr product D i; expr product D i, expr plus, expr sum D.\n'
printf 'expr product D i : expr factor D i; expr factor D i, expr times, expr product D.\n'
printf 'expr factor D i : expr digit; open, expr sum D, close.\n'
printf 'expr sum : expr digit.\nexpr product : expr digit.\n'
printf 'expr plus : plus.\nexpr times : times.\n'
printf 'expr digit : expr digit one; expr digit two.\n'
for d in one two; do printf 'expr digit %s : %s.\n' $d $d; done
printf '.\nexpr sum ii.\n'
