% binary.pl: every binary string of 1 to 13 digits as a definite clause grammar, one a
% line, its digits joined by blanks and ended by a point, as tlgen prints them.
:- initialization(main, main).

bits(0) --> [].
bits(N) --> { N > 0, M is N - 1 }, bit, bits(M).

bit --> ['0'].
bit --> ['1'].

main(_) :-
    forall(( between(1, 13, N), phrase(bits(N), Digits) ),
           ( atomic_list_concat(Digits, ' ', Line), format("~w.~n", [Line]) )).
