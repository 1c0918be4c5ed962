// copy_subst.cpp — builds new productions: the accepted front of the head, then an
// alternative with every bound metanotion replaced by its bound text, then the rest of
// the head, appended one production per alternative at the tail of the queue.
#include "../tlgen.h"

namespace tlg {

static void trace_opening(const Mark *nptr)
{
    Clock(OFF);
    Print_Time(Time_Used());
    Out_Str(": Copy and substitute metabindings from ");
    Print_Rule_Identification(nptr);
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

// Append the alternative at alt with its bound metanotions replaced; return the mark
// that ends it.
static const Mark *store_substituted(const Mark *alt)
{
    for (; !EOA(*alt); alt++) {
        Metabinding *mbind;
        if (Is_Metanotion(*alt) && (mbind = Metabinding_For_Metanotion(*alt)) != nullptr)
            Store_Mark_Sequence(mbind->first, mbind->past);
        else
            Store_Mark(*alt);
    }
    return alt;
}

void Copy_And_Substitute_Metabindings(Mark *nptr, Mark *p, Mark *q)
{
    if (S_Flag) trace_opening(nptr);
    const Mark *end;
    do {
        Store_Mark_Sequence(Active_Production, p);
        end = store_substituted(nptr);
        const Mark *rest = q;
        do Store_Mark(*rest); while (*rest++ != POINT);
        Number_Of_Productions++;
        Total_Productions++;
        nptr = (Mark *)end + 1;
    } while (*end != POINT);
    if (S_Flag) trace_closing();
}

}  // namespace tlg
