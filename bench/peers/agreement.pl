% agreement.pl: agreement of number with up to K adjectives before a noun, as a definite
% clause grammar: the subject and the verb share their number, the object has one of its
% own. swipl agreement.pl K prints every sentence, one a line, its words joined by blanks
% and ended by a point, as tlgen prints them.
:- initialization(main, main).

sentence(K) --> phrase(K, N), verb(N), object(K).

object(K) --> phrase(K, singular).
object(K) --> phrase(K, plural).

phrase(K, N) --> article(N), adjectives(K), noun(N).

adjectives(_) --> [].
adjectives(K) --> { K > 0, J is K - 1 }, adjective, adjectives(J).

article(singular) --> [a].
article(singular) --> [the].
article(plural) --> [some].
article(plural) --> [the].

noun(singular) --> [cat].
noun(singular) --> [dog].
noun(singular) --> [bird].
noun(plural) --> [cats].
noun(plural) --> [dogs].
noun(plural) --> [birds].

verb(singular) --> [sees].
verb(singular) --> [likes].
verb(plural) --> [see].
verb(plural) --> [like].

adjective --> [big].
adjective --> [small].
adjective --> [red].

main([Bound]) :-
    atom_number(Bound, K),
    forall(phrase(sentence(K), Words),
           ( atomic_list_concat(Words, ' ', Line), format("~w.~n", [Line]) )).
