% sentences.pl: the language of sentences-heavy.sh as a definite clause grammar, for a
% side-by-side figure. swipl sentences.pl N prints a^n b^n c^n for every n from 1 to N,
% one sentence a line, its symbols joined by blanks and ended by a point, as tlgen does.
:- initialization(main, main).

sentence(N) --> times(N, a), times(N, b), times(N, c).

times(0, _) --> [].
times(N, L) --> [L], { N > 0, M is N - 1 }, times(M, L).

main([Bound]) :-
    atom_number(Bound, Max),
    forall(between(1, Max, N),
           ( phrase(sentence(N), Symbols),
             atomic_list_concat(Symbols, ' ', Line),
             format("~w.~n", [Line]) )).
