// recognizers.h — what the metanotion recognizers offer: the table of lengths, the default
// (module tabular), and the binding of a left-hand side's metanotion with the top-down
// recognizer of option -o (module meta), which continues the match from inside the
// recognition by calling Match_To_HyperLHS back.
#pragma once

#include "tlgen.h"

namespace tlg {

// ---- The table of lengths (module tabular) ------------------------------------------

void Reset_Tabular();   // no notion, every table and kept list freed
void Fill_Tables(Mark *notion);   // the notion anchored too (Anchor_Notion)

// The mark that ends a notion of the store, looked for four marks at a time once the
// reading is aligned: an aligned word lies wholly inside the store's array, which holds
// whole aligned words (memory.cpp), and a mark of 0 to 4 shows in a word as a lane below
// 5 (no mark of the store has bit 15 set, so no lane borrows from the next without one).
inline Mark *Notion_End(Mark *p)
{
    constexpr std::uint64_t FIVES = 0x0005000500050005ull, HIGH = 0x8000800080008000ull;
    for (; ((std::uintptr_t)p & 7) != 0; p++)
        if (EON(*p)) return p;
    for (;; p += 4) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (((word - FIVES) & ~word & HIGH) != 0) break;
    }
    while (!EON(*p)) p++;
    return p;
}

// Where a reading of a list of lengths stands: in a run of the list, the length last
// delivered, the run's step and how many of its lengths are still to come.
struct Length_Cursor {
    int cell;     // the run; 0 once the list is read
    int length;
    int step;
    int left;
};
int First_Length(int m_not, Mark *position, Length_Cursor *cursor);
int Next_Run_Length(Length_Cursor *cursor);   // the first length of the next run, or -1
[[noreturn]] void Next_Length_Abort();
// The next length of the list, or -1 after the last: within a run, one addition.
inline int Next_Length(Length_Cursor *cursor)
{
    if (cursor == nullptr) Next_Length_Abort();
    if (cursor->left > 0) {
        cursor->left--;
        return cursor->length += cursor->step;
    }
    return Next_Run_Length(cursor);
}

// What the table did to spare fills, for tests: positions whose lists were copied back
// from a notion met before, the times the kept lists were let go as the keep was full,
// and walks skipped as made before.
struct Table_Counts {
    long long kept_found, kept_let_go, walks_skipped;
};
Table_Counts Tabular_Counts();
void Set_Kept_Lists_Budget(std::size_t bytes);   // the most the kept lists take

std::uint64_t Hash_Marks(const Mark *marks, int n);   // for the indexes of kept marks

// Whether the length m_not's list at position holds length, without reading the list
// through a cursor.
bool Length_Listed(int m_not, Mark *position, int length);
// The same where the stretch of length marks from position is mark repeated.
bool Repeated_Mark_Listed(int m_not, Mark mark, Mark *position, int length);

// ---- Where a metanotion's stretch can end (module anchor) ---------------------------

void Reset_Anchors();             // no metarule looked at, no notion
void Anchor_Notion(Mark *notion); // the notion the matcher works on from now on
Mark *Notion_Terminator(Mark *notion);   // its end, found once for both modules

// Where the stretch of an unbound metanotion of a left-hand side, met at a place of the
// notion, can end, told by the plain marks behind it in the left-hand side: at no place,
// at one place only, or at any place up to a limit (the notion's terminator where
// nothing bounds it).
enum Anchor_Kind { NO_END, ONE_END, ANY_END };
struct Anchor {
    Anchor_Kind kind;
    Mark *end;       // ONE_END: the place; ANY_END: the furthest place
    bool repeated;   // ONE_END: the stretch up to end is one mark repeated (or empty)
    Mark mark;       // that mark; END_MARK for the empty stretch
};
Anchor Anchor_Behind(Mark m, Mark *act_not_ptr, const Mark *behind);

// ---- Binding a metanotion, and the top-down recognizer (module meta) ----------------

void Reset_Top_Down();   // no growth point of any letter found yet
// The matcher's step through a metanotion m of a left-hand side, met at act_not_ptr: a
// bound one is compared in place, an unbound one bound to each stretch its recognizer
// delivers, and the match goes on behind it (Match_To_HyperLHS) for each.
void Match_Via_Metanotion(int m, Mark *act_not_ptr, Mark *hypLHS_ptr);

}  // namespace tlg
