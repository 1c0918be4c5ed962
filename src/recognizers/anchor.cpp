// anchor.cpp — where the stretch of a left-hand side's metanotion can end, told by the
// plain marks behind it, before any recognizer is asked: exactly one place where only
// plain marks follow up to the colon, and, where the plain run behind holds a mark the
// metanotion cannot produce, the one place that puts the first occurrence of that mark
// under it.
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "reader/reader.h"
#include "recognizers/recognizers.h"

namespace tlg {

// The plain marks each letter can produce, a bit for each of the 128 plain marks: every
// plain mark of its alternatives and of the letters they name. A mark a letter never
// produces can stand in no stretch of it.
struct Mark_Set {
    std::uint64_t bits[2];
};
constexpr int PLAIN_MARKS = 128;
static_assert(PLAIN_MARKS == 2 * 64, "two words of bits hold every plain mark");

// Where a mark occurs next in the notion, remembered for a few marks: no occurrence of
// mark from clear_from up to next_at, which holds it or is the terminator.
struct Occurrence {
    Mark mark;
    unsigned notion;   // the notion's number; 0 for an entry never used
    Mark *clear_from, *next_at;
};
constexpr int OCCURRENCES_KEPT = 4;

// ---- The module's state, and its reset ----------------------------------------------

static struct {
    bool sets_made;
    Mark_Set producible[LETTERS];
    Mark *notion;          // the notion being matched
    Mark *terminator;      // the mark that ends it; null until first needed
    Mark *clear_up_to;     // no mark from the notion's first up to here ends it
    unsigned notion_number;
    Occurrence occurrence[OCCURRENCES_KEPT];
    int next_replaced;     // the entry of occurrence a new mark takes
} anchor;

void Reset_Anchors() { anchor = {}; }

// ---- What a letter produces ---------------------------------------------------------

static bool set_holds(const Mark_Set &set, Mark m)
{
    return m >= PLAIN_MARKS || ((set.bits[m >> 6] >> (m & 63)) & 1) != 0;
}

// metarule -> letter '::' alternative {';' alternative} '.': the letter's set takes every
// plain mark of its alternatives and the sets of the letters they name, until nothing
// changes.
static void make_producible_sets()
{
    bool changed = true;
    while (changed) {
        changed = false;
        for (int index = 0; index < LETTERS; index++) {
            if (!Has_Property(index, DEFINED)) continue;
            Mark_Set set = anchor.producible[index];
            for (Mark *alt = First_Meta_Alternative(index); alt; alt = Next_Meta_Alternative(alt))
                for (const Mark *p = alt; !EOA(*p); p++) {
                    if (Is_Metanotion(*p)) {
                        const Mark_Set &named = anchor.producible[Meta_Index(*p)];
                        set.bits[0] |= named.bits[0], set.bits[1] |= named.bits[1];
                    } else if (*p < PLAIN_MARKS) {
                        set.bits[*p >> 6] |= std::uint64_t(1) << (*p & 63);
                    } else {
                        set.bits[0] = set.bits[1] = ~std::uint64_t(0);   // holds it: see set_holds
                    }
                }
            Mark_Set &kept = anchor.producible[index];
            if (set.bits[0] != kept.bits[0] || set.bits[1] != kept.bits[1]) kept = set, changed = true;
        }
    }
    anchor.sets_made = true;
}

// ---- The notion ---------------------------------------------------------------------

void Anchor_Notion(Mark *notion)
{
    anchor.notion = anchor.clear_up_to = notion;
    anchor.terminator = nullptr;
    if (++anchor.notion_number == 0) {
        for (Occurrence &entry : anchor.occurrence) entry.notion = 0;
        anchor.notion_number = 1;
    }
}

// The notion's marks are read once: a search that found no terminator up to a place
// lets the search for it start there.
static Mark *terminator()
{
    if (anchor.terminator == nullptr) anchor.terminator = Notion_End(anchor.clear_up_to);
    return anchor.terminator;
}

Mark *Notion_Terminator(Mark *notion)
{
    return notion == anchor.notion ? terminator() : Notion_End(notion);
}

// Four marks of the aligned store at a time, as in Notion_End.
constexpr std::uint64_t LANE_ONES = 0x0001000100010001ull, LANE_FIVES = 5 * LANE_ONES;
constexpr std::uint64_t LANE_HIGH = 0x8000800080008000ull;

inline std::uint64_t lane_below(std::uint64_t word, std::uint64_t bound)
{
    return (word - bound) & ~word & LANE_HIGH;
}

// The first mark at p or after it, within the notion, that is mark or ends the notion.
static Mark *mark_or_end(Mark *p, Mark mark)
{
    Mark *from = p;
    for (; ((std::uintptr_t)p & 7) != 0; p++)
        if (*p == mark || EON(*p)) goto found;
    {
        const std::uint64_t marks = mark * LANE_ONES;
        for (;; p += 4) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((lane_below(word, LANE_FIVES) | lane_below(word ^ marks, LANE_ONES)) != 0) break;
        }
        while (*p != mark && !EON(*p)) p++;
    }
found:
    if (from <= anchor.clear_up_to && p > anchor.clear_up_to) anchor.clear_up_to = p;
    return p;
}

// The first occurrence of mark at from or after it, or the terminator. What a search
// found is kept, so that the searches of one notion for one mark, from places near each
// other, walk each mark about once.
static Mark *next_occurrence(Mark mark, Mark *from)
{
    Occurrence *entry = nullptr;
    for (Occurrence &e : anchor.occurrence)
        if (e.notion == anchor.notion_number && e.mark == mark) entry = &e;
    if (entry == nullptr) {
        entry = &anchor.occurrence[anchor.next_replaced];
        anchor.next_replaced = (anchor.next_replaced + 1) % OCCURRENCES_KEPT;
        *entry = Occurrence{mark, anchor.notion_number, nullptr, nullptr};
    } else if (entry->clear_from <= from && from <= entry->next_at) {
        return entry->next_at;
    }
    bool joins = entry->clear_from != nullptr && from < entry->clear_from;
    Mark *p = mark_or_end(from, mark);
    if (joins && p >= entry->clear_from) p = entry->next_at;
    entry->clear_from = from, entry->next_at = p;
    return p;
}

// Whether every mark from from up to to is *from, four marks at a time where aligned.
static bool one_mark_repeated(const Mark *from, const Mark *to)
{
    if (from == to) return true;
    const Mark first = *from;
    const std::uint64_t marks = first * LANE_ONES;
    const Mark *p = from;
    for (; p < to && ((std::uintptr_t)p & 7) != 0; p++)
        if (*p != first) return false;
    for (; p + 4 <= to; p += 4) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (word != marks) return false;
    }
    for (; p < to; p++)
        if (*p != first) return false;
    return true;
}

// The one end found; the stretch up to it said to be one mark repeated, where it is.
static Anchor one_end(Mark *act_not_ptr, Mark *end)
{
    bool repeated = one_mark_repeated(act_not_ptr, end);
    return Anchor{ONE_END, end, repeated, repeated && end > act_not_ptr ? *act_not_ptr : END_MARK};
}

// ---- The anchor ---------------------------------------------------------------------

// A metanotion m of a left-hand side, unbound, met at act_not_ptr, with behind the marks
// of the left-hand side that follow it: behind -> {plain mark} (metanotion | ':').
Anchor Anchor_Behind(Mark m, Mark *act_not_ptr, const Mark *behind)
{
    if (!anchor.sets_made) make_producible_sets();
    check(anchor.notion <= act_not_ptr, "act_not_ptr in the notion", "anchor", __LINE__);
    int run = 0;
    for (; !Is_Metanotion(behind[run]) && behind[run] != COLON; run++)
        // A 0 mark written through the escape equals a terminator that is one: the
        // marks behind may then be compared past the notion's end, as the matcher does.
        if (EON(behind[run])) return Anchor{ANY_END, terminator(), false, END_MARK};
    if (behind[run] == COLON) {
        // The plain marks behind end the notion: the stretch ends run marks before it.
        Mark *at = terminator() - run;
        if (at < act_not_ptr) return Anchor{NO_END, nullptr, false, END_MARK};
        for (int i = 0; i < run; i++)
            if (at[i] != behind[i]) return Anchor{NO_END, nullptr, false, END_MARK};
        return one_end(act_not_ptr, at);
    }
    const Mark_Set &set = anchor.producible[Meta_Index(m)];
    int j = 0;
    while (j < run && set_holds(set, behind[j])) j++;
    if (j == run) return Anchor{ANY_END, terminator(), false, END_MARK};
    // The stretch holds no t, so it ends at the first one from act_not_ptr or before it,
    // and the t behind it that the run puts j places behind its end can only be that
    // first one: an earlier end would put a mark of the run before it, which is no t, at
    // its place.
    Mark *first = next_occurrence(behind[j], act_not_ptr);
    if (EON(*first) || first - j < act_not_ptr) return Anchor{NO_END, nullptr, false, END_MARK};
    return one_end(act_not_ptr, first - j);
}

}  // namespace tlg
