// copy_subst.cpp — builds new productions: the accepted front of the head, then an
// alternative with every bound metanotion replaced by its bound text, then the rest of
// the head, appended one production per alternative at the tail of the queue.
#include "derivation/derivation.h"
#include "diagnostics/diagnostics.h"
#include "engine/engine.h"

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

// alternative -> {plain mark | metanotion} (';' | '.')
// Append the alternative at alt with its bound metanotions replaced; return the mark
// that ends it. The plain marks between metanotions are copied a run at a time. Whether
// what is appended holds no blank and no metanotion goes to plain: a stretch bound in
// the head lies in its active notion, which holds neither; one bound elsewhere lies in
// a metarule and is looked at.
static const Mark *store_substituted(const Mark *alt, bool *plain)
{
    for (;; alt++) {
        if (Is_Metanotion(*alt)) {
            Metabinding *mbind = Metabinding_For_Metanotion(*alt);
            if (mbind == nullptr) {
                Store_Mark(*alt);
                *plain = false;
                continue;
            }
            Store_Mark_Sequence(mbind->first, mbind->past);
            if (mbind->first < Active_Production && holds_blank_or_metanotion(mbind->first, mbind->past))
                *plain = false;
            continue;
        }
        if (EOA(*alt)) return alt;
        const Mark *run = alt;
        bool blank = *alt == BLANK;
        while (!Is_Metanotion(alt[1]) && !EOA(alt[1])) blank |= *++alt == BLANK;
        if (blank) *plain = false;
        Store_Mark_Sequence(run, alt + 1);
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
