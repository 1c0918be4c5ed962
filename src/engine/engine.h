// engine.h — what the production engine offers: the globals of the production area
// (module productions), the queue and its main loop (module produce), metabindings and
// the substitution that builds new productions (modules binding and copy_subst), the
// expansion of free metanotions (module freemeta), and the matching of the active
// notion against the hyperrules (module hyper).
#pragma once

#include "tlgen.h"

namespace tlg {

// ---- The production area (module productions) ---------------------------------------

extern Mark *Active_Production;     // the head production
extern Mark *Head_Point;            // the point that ends the head production
extern Mark *Active_Notion;         // first mark of the head's active notion
extern int Number_Of_Productions;   // productions now in the queue
extern long long Total_Productions;  // productions made by substitution in this run: a
                                      // finite run can make more than an int counts

void Reset_Productions();   // no production, none made

// ---- The queue (module produce) -----------------------------------------------------

void Reset_Queue();   // no record of any production, no head
void Produce();
// Called for each production appended to the queue: its length in marks, how many of
// its first marks are its accepted front, whether what took the place of the head's
// active notion holds no blank and no metanotion, and where the rest of the head began.
void Note_Appended_Production(long length, long accepted, bool replacement_plain,
                              const Mark *rest);

// Append the head's accepted front, up to the notion, to the production being built, or
// owe it where fronts are kept apart; returns how many of its marks were appended.
long Append_Accepted_Front(Mark *notion);

// ---- Accepted fronts kept apart (module fronts) -------------------------------------

extern bool Fronts_Kept_Apart;   // set when production starts: untraced runs keep them apart

void Reset_Fronts();   // no front
int Front_For_Children(int head_front, const Mark *accepted, long n);
long Front_Length(int front);
void Hold_Front(int front);
void Release_Front(int front);
const Mark *Front_Text(int front);   // ended by a 0 mark; null for the empty front

// ---- Metabindings and substitution (modules binding, copy_subst) ---------------------

struct Metabinding {
    Mark metanotion;   // the whole mark: letter and primes
    Mark *first;       // first mark of the bound stretch
    Mark *past;        // just past its last mark; null while the top-down end is unknown
};
constexpr int METABINDINGS = LETTERS * (MAX_PRIMES + 1);   // one per distinct metanotion mark
extern Metabinding metabinding[METABINDINGS];
extern Metabinding *_mbind_ff;   // first free record, one past the top binding

void Reset_Bindings();   // the stack empty
void Reset_Substitution();   // no hyperrule measured
void Measure_Plain_Runs();   // the hyperrules as production starts
Metabinding *Metabinding_For_Metanotion(int m);
void Print_Metabinding(const Metabinding *mbind);
void Print_Metabindings();
// Append one production per alternative from alternatives on, up to the one that the
// rule's point ends: the head's accepted front, the alternative with the bound
// metanotions replaced, and the head behind its notion from notion_end on.
void Copy_And_Substitute_Metabindings(Mark *alternatives, Mark *notion, Mark *notion_end);

// ---- Expanding free metanotions (module freemeta) -----------------------------------

void Reset_Expansion();   // the message of sacrificed independence not given yet
int Expand_Leftmost_Free_Metanotion(Mark *notion);

// ---- Matching (module hyper) --------------------------------------------------------

extern int Parser_Type;   // 0 tabular, 1 top-down

void Reset_Matcher();   // the tabular recognizer, no hyperrule indexed, nothing remembered
void Init_Parser();     // the symbol rules taken out, the hyperrules indexed, the recognizer chosen
void Match_To_Hyperrules(Mark *notion);
void Match_To_HyperLHS(Mark *act_not_ptr, Mark *hypLHS_ptr);
long long Matches_Completed();   // complete matches of the run so far, symbol tests included

}  // namespace tlg
