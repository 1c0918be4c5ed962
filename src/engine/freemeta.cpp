// freemeta.cpp — expands the leftmost free metanotion of the active notion: one new
// production per alternative of its metarule, every occurrence of the metanotion from
// the active notion on replaced by the alternative. The metanotions inside the
// alternative get fresh primes first, so they stay independent once in the production.
#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "reader/reader.h"

namespace tlg {

// With all 128 names of a letter in use, independence is given up, and said so once.
static bool independency_message_given;

void Reset_Expansion() { independency_message_given = false; }

static bool occurs(Mark candidate, const Mark *from, const Mark *to)
{
    for (; from < to; from++)
        if (*from == candidate) return true;
    return false;
}

// A name is in use when an earlier mark of the alternative has it, or when the head has
// it; the metanotion being expanded does not count, since this step replaces it.
static bool name_in_use(Mark candidate, const Mark *alt, const Mark *at, Mark expanded,
                        const Mark *head_point)
{
    if (occurs(candidate, alt, at)) return true;
    return candidate != expanded && occurs(candidate, Active_Production, head_point + 1);
}

static void report_independence_sacrificed(const Mark *alt, Mark letter)
{
    Clock(OFF);
    Out_Str("While substituting from ");
    Print_Rule_Identification(alt);
    Out_Str(", too many independent occurrences of ");
    Print_Mark((Mark)(letter & 0x7f));
    Out_Str("; independence sacrificed.\n");
    Clock(ON);
    independency_message_given = true;
}

// alternative -> {plain mark | metanotion}, from alt up to end
// Give each metanotion of the alternative the fewest primes that make it a name used
// neither by the head nor by an earlier mark of the alternative. With all 128 names of
// a letter in use, the mark keeps its name and is bound with the one that has it.
static void prime_alternative(Mark *alt, Mark *end, Mark expanded, const Mark *head_point)
{
    for (Mark *at = alt; at < end; at++) {
        if (!Is_Metanotion(*at)) continue;
        Mark letter = *at;
        int primes = 0;
        while (primes <= MAX_PRIMES &&
               name_in_use(Metanotion_Mark(letter & 0x7f, primes), alt, at, expanded, head_point))
            primes++;
        if (primes <= MAX_PRIMES)
            *at = Metanotion_Mark(letter & 0x7f, primes);
        else if (!independency_message_given)
            report_independence_sacrificed(alt, letter);
    }
}

// Metarules hold no primes, so clearing them gives the alternative back as stored.
static void restore_alternative(Mark *alt, Mark *end)
{
    for (; alt < end; alt++)
        if (Is_Metanotion(*alt)) *alt = Bare_Metanotion(*alt);
}

static void trace_opening(const Mark *notion, Mark m, const Mark *alt)
{
    Clock(OFF);
    Out_Str("expand_free_metanotion\n");
    Dump_Rule("act_notion", notion);
    Out_Str("\nmetaLHS ");
    Print_Mark(m);
    Out_Char('\n');
    Dump_Rule("meta_alt", alt);
    Out_Char('\n');
    Clock(ON);
}

static void trace_closing()
{
    Clock(OFF);
    Out_Str("At end of expand_free_metanotion\n");
    Dump_Active_Production();
    Clock(ON);
}

// notion -> {plain mark} metanotion ...: the leftmost metanotion expanded
int Expand_Leftmost_Free_Metanotion(Mark *notion)
{
    Mark *p = notion;
    while (!EON(*p) && !Is_Metanotion(*p)) p++;
    if (EON(*p)) return 0;
    Mark m = *p;
    Mark *alt = First_Meta_Alternative(Meta_Index(m));
    if (T_Flag) trace_opening(notion, m, alt);
    Mark *head_point = Head_Point;
    for (; alt; alt = Next_Meta_Alternative(alt)) {
        Mark *end = Next_Alternative(alt) - 1;
        prime_alternative(alt, end, m, head_point);
        check(_mbind_ff == metabinding, "Top_Metabinding == First_Metabinding", "freemeta", 214);
        *_mbind_ff++ = Metabinding{m, alt, end};
        // The rest of the head, from the active notion up to its point, takes the place of
        // a right-hand-side alternative: it is copied with the binding applied, so every
        // occurrence of m there is replaced. The front of the head is copied as it stands.
        Copy_And_Substitute_Metabindings(Active_Notion, notion, head_point);
        _mbind_ff--;
        restore_alternative(alt, end);
    }
    if (P_Flag) trace_closing();
    return 1;
}

}  // namespace tlg
