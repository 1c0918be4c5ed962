// copy_subst.cpp — builds new productions: the accepted front of the head, then an
// alternative with every bound metanotion replaced by its bound text, then the rest of
// the head, appended one production per alternative at the tail of the queue.
#include <cstdlib>

#include "derivation/derivation.h"
#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "store/store.h"

namespace tlg {

static void trace_opening(const Mark *alternatives)
{
    Clock(OFF);
    Print_Time(Time_Used());
    Out_Str(": Copy and substitute metabindings from ");
    Print_Rule_Identification(alternatives);
    Out_Str(":\n");
    Print_Metabindings();
    Dump_Active_Production();
    Clock(ON);
}

static void trace_closing()
{
    Out_Str("After Copy_And_Substitute_Metabindings:\n");
    Dump_Queue("production area");
    Out_Char('\n');
}

static bool holds_blank_or_metanotion(const Mark *from, const Mark *to)
{
    for (; from < to; from++)
        if (*from == BLANK || Is_Metanotion(*from)) return true;
    return false;
}

// ---- The plain runs of the hyperrules ------------------------------------------------
// Behind each plain mark of the hyperrules, the run of plain marks it begins, up to the
// next metanotion or the end of its alternative, measured once: its length, and whether
// it holds a blank (a bit each, BLANK_BIT and the length above it).

constexpr std::uint32_t BLANK_BIT = 1;

static struct {
    const Mark *first, *last;   // the hyperrules' marks measured: from first up to last
    std::uint32_t *run;         // for each of them
} plain_runs;

void Reset_Substitution()
{
    std::free(plain_runs.run);
    plain_runs = {};
}

static bool in_run(Mark m) { return !Is_Metanotion(m) && !EOA(m); }

// hyperrules -> {plain mark | metanotion | separator}, from their last mark to their first
void Measure_Plain_Runs()
{
    plain_runs.first = Begin_Of_Hyperrules, plain_runs.last = End_Of_Hyperrules;
    std::size_t marks = (std::size_t)(plain_runs.last - plain_runs.first);
    plain_runs.run = (std::uint32_t *)Grow_Heap_Block(plain_runs.run, marks, sizeof(std::uint32_t));
    std::uint32_t behind = 0;
    for (std::size_t i = marks; i-- > 0;) {
        Mark m = plain_runs.first[i];
        if (!in_run(m))
            behind = 0;
        else
            behind = ((behind & ~BLANK_BIT) + 2) | (behind & BLANK_BIT) | (m == BLANK ? BLANK_BIT : 0);
        plain_runs.run[i] = behind;
    }
}

// The run of plain marks that begins at the plain mark alt: how many, and whether it
// holds a blank. An alternative outside the hyperrules (the rest of a head, in place of a
// free metanotion) is walked.
static long plain_run(const Mark *alt, bool *blank)
{
    if (alt >= plain_runs.first && alt < plain_runs.last) {
        std::uint32_t run = plain_runs.run[alt - plain_runs.first];
        *blank = (run & BLANK_BIT) != 0;
        return (long)(run >> 1);
    }
    const Mark *p = alt;
    bool any = false;
    for (; in_run(*p); p++) any |= *p == BLANK;
    *blank = any;
    return p - alt;
}

// alternative -> {plain mark | metanotion} (';' | '.')
// Append the alternative at alt with its bound metanotions replaced; return the mark
// that ends it. The plain marks between metanotions are copied a run at a time. Whether
// what is appended holds no blank and no metanotion goes to plain: a stretch bound in
// the head lies in its active notion, which holds neither; one bound elsewhere lies in
// a metarule and is looked at.
static const Mark *store_substituted(const Mark *alt, bool *plain)
{
    for (;;) {
        if (Is_Metanotion(*alt)) {
            Metabinding *mbind = Metabinding_For_Metanotion(*alt);
            if (mbind == nullptr) {
                Store_Mark(*alt++);
                *plain = false;
                continue;
            }
            Store_Mark_Sequence(mbind->first, mbind->past);
            if (mbind->first < Active_Production && holds_blank_or_metanotion(mbind->first, mbind->past))
                *plain = false;
            alt++;
            continue;
        }
        if (EOA(*alt)) return alt;
        bool blank;
        long n = plain_run(alt, &blank);
        if (blank) *plain = false;
        Store_Mark_Sequence(alt, alt + n);
        alt += n;
    }
}

// right-hand side -> alternative {';' alternative} '.'
void Copy_And_Substitute_Metabindings(Mark *alternatives, Mark *notion, Mark *notion_end)
{
    if (S_Flag) trace_opening(alternatives);
    const Mark *end;
    do {
        Mark *start = _store_ff;
        bool plain = true;
        long front = Append_Accepted_Front(notion);
        end = store_substituted(alternatives, &plain);
        Store_Mark_Sequence(notion_end, Head_Point + 1);
        Note_Appended_Production(_store_ff - start, front, plain, notion_end);
        Number_Of_Productions++;
        Total_Productions++;
        if (Record_Derivations) Note_Derived_Production(alternatives);
        alternatives = (Mark *)end + 1;
    } while (*end != POINT);
    if (S_Flag) trace_closing();
}

}  // namespace tlg
