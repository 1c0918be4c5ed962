// tlgen.h — the vocabulary every module of the generator speaks: the 16-bit mark, the end
// tests and skips over rules, alternatives and notions, and the store's inline append.
// What each subsystem offers is declared in the header of its folder (store/store.h,
// diagnostics/diagnostics.h, reader/reader.h, engine/engine.h, recognizers/recognizers.h,
// driver/driver.h), and what differs between native and web builds in platform.h. Each
// global is defined once, in the module its header names.
//
// The run is a pipeline: options, store, input, the reader (metarules, hyperrules,
// startwords), then production (the queue, expansion, matching, the recognizers). Two
// kinds of call go against it on purpose:
//  - the top-down recognizer continues the match from inside the recognition: it calls
//    Match_To_HyperLHS back for what follows the metanotion it recognized;
//  - the symbol test belongs to the reader's symbol rules but runs during production, on
//    the active notion, through Match_To_HyperLHS and the table filled for that notion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tlg {

// ---- Marks -------------------------------------------------------------------------

typedef std::uint16_t Mark;

constexpr Mark END_MARK = 0;    // ends lists kept outside the rules; also ends a notion
constexpr Mark COMMA = 1;       // separates notions
constexpr Mark POINT = 2;       // ends a rule or a production
constexpr Mark COLON = 3;       // ends a left-hand side (twice in a metarule)
constexpr Mark SEMICOLON = 4;   // separates alternatives
constexpr Mark BLANK = 32;      // joins notions accepted as symbols

constexpr Mark META_BIT = 0x80;          // set in every metanotion mark
constexpr Mark NEGATIVE_PRIMES = 0x8000; // bit 15: never valid in a metanotion mark
constexpr int PRIME_SHIFT = 8;           // primes live in bits 8 to 14
constexpr int MAX_PRIMES = 127;
constexpr int LETTERS = 26;              // one metarule per capital letter

inline bool Is_Metanotion(Mark m) { return (m & META_BIT) != 0; }
// The letter's place in the alphabet; primes and bit 7 do not take part.
inline int Meta_Index(unsigned m) { return (m - 'A') & 31; }
inline int Primes_Of(Mark m) { return (m >> PRIME_SHIFT) & MAX_PRIMES; }
inline Mark Metanotion_Mark(int letter_code, int primes)
{
    return (Mark)(letter_code | META_BIT | (primes << PRIME_SHIFT));
}
// The metanotion with its primes taken off, as metarules hold it.
inline Mark Bare_Metanotion(Mark m) { return (Mark)(m & 0xff); }

// ---- End tests and skips ------------------------------------------------------------
// A rule ends with a point; an alternative with a point, colon or semicolon; a notion
// with any mark from 0 to 4. The skips examine the mark at the given position first and
// return the position just past the terminator they find, never the position itself.

inline int EOR(Mark m) { return m == POINT; }
inline int EOA(Mark m) { return (unsigned)(m - POINT) <= (unsigned)(SEMICOLON - POINT); }
inline int EON(Mark m) { return m <= SEMICOLON; }

inline Mark *Next_Rule(Mark *p)
{
    while (!EOR(*p)) p++;
    return p + 1;
}
inline Mark *Next_Alternative(Mark *p)
{
    while (!EOA(*p)) p++;
    return p + 1;
}
inline Mark *Next_Notion(Mark *p)
{
    while (!EON(*p)) p++;
    return p + 1;
}

// ---- The options (module options) --------------------------------------------------
// Set once from the command line before anything else runs, read by every module. They
// stand here, at the ground floor, so that no module below the driver includes it.

extern int G_Flag, I_Flag, M_Flag, P_Flag, S_Flag, T_Flag, s_Flag, o_Flag;
extern int Report_Level;   // lowest level of report printed

// The way of matching and recognizing that a traced run (-dT) takes is the reference: it
// tries every hyperrule, every place and every length, fills the whole table pass after
// pass, and walks every path of the top-down recognizer, as its trace shows. Every faster
// way that an untraced run takes (the index of hyperrules, the failures remembered, the
// anchors, the table filled on demand and kept, the shallow tasks) has that way as its
// twin, and must give the same productions in the same order. This is the one test that
// chooses between them.
inline bool Shortcuts_Allowed() { return !T_Flag; }

// ---- Appending to the store (module memory) -----------------------------------------
// Everything the program makes is appended at the store's first free mark; the rest of
// the store's interface is in store/store.h.

constexpr int MARKS_PER_STEP = 512;   // the store is committed in steps of this many marks

extern Mark *_store_ff;    // first free mark: the next append writes here
extern Mark *_store_end;   // end of the committed part: appends below it need no growth

void _do_store_mk(Mark m);
void _store_mark_run(const Mark *from, const Mark *to);

// Append one mark: one comparison and one write, the slow path once per 512 marks.
inline void Store_Mark(Mark m)
{
    if (_store_ff < _store_end)
        *_store_ff++ = m;
    else
        _do_store_mk(m);
}

// n marks, from block up to twice as many, copied as two blocks of block marks that
// overlap in the middle; inlined where block is a constant, each a move or two.
inline void Copy_Two_Blocks(Mark *into, const Mark *from, long n, long block)
{
    constexpr long MOST = 8;
    Mark first[MOST], last[MOST];
    std::size_t bytes = (std::size_t)block * sizeof(Mark);
    std::memcpy(first, from, bytes), std::memcpy(last, from + n - block, bytes);
    std::memcpy(into, first, bytes), std::memcpy(into + n - block, last, bytes);
}

// n marks copied where they do not overlap: up to 16 without the call and the choices
// of memcpy.
inline void Copy_Marks(Mark *into, const Mark *from, long n)
{
    constexpr long SHORT_COPY = 16;   // marks
    if (n > SHORT_COPY)
        std::memcpy(into, from, (std::size_t)n * sizeof(Mark));
    else if (n >= 8)
        Copy_Two_Blocks(into, from, n, 8);
    else if (n >= 4)
        Copy_Two_Blocks(into, from, n, 4);
    else if (n >= 2)
        Copy_Two_Blocks(into, from, n, 2);
    else if (n == 1)
        *into = *from;
}

// Append the marks from up to, not including, to: one comparison and one copy when they
// fit the committed part. The source lies below _store_ff, so it never overlaps what is
// appended.
inline void Store_Mark_Sequence(const Mark *from, const Mark *to)
{
    long n = to - from;
    if (n > _store_end - _store_ff) {
        _store_mark_run(from, to);
        return;
    }
    Copy_Marks(_store_ff, from, n);
    _store_ff += n;
}

}  // namespace tlg
