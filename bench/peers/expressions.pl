% expressions.pl: expressions of height up to 6 over x, y and z as a definite clause
% grammar: an atom, or in parentheses an expression of lower height, a plus or a times,
% and an atom. One a line, its symbols joined by blanks and ended by a point.
:- initialization(main, main).

expression(_) --> atom.
expression(H) --> { H > 1, G is H - 1 }, ['('], expression(G), operator, atom, [')'].

operator --> ['+'].
operator --> ['*'].

atom --> [x].
atom --> [y].
atom --> [z].

main(_) :-
    forall(phrase(expression(6), Symbols),
           ( atomic_list_concat(Symbols, ' ', Line), format("~w.~n", [Line]) )).
