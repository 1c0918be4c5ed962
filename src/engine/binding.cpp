// binding.cpp — the metabinding stack: which stretch of marks each metanotion of the
// match or expansion under way stands for. Bound text is referred to by position, never
// copied, until a substitution copies it into a new production.
#include "diagnostics/diagnostics.h"
#include "engine/engine.h"

namespace tlg {

Metabinding metabinding[METABINDINGS];
Metabinding *_mbind_ff = metabinding;

void Reset_Bindings() { _mbind_ff = metabinding; }

// Marks are unique on the stack, so the first record that holds m is the only one.
Metabinding *Metabinding_For_Metanotion(int m)
{
    for (Metabinding *mbind = metabinding; mbind < _mbind_ff; mbind++)
        if (mbind->metanotion == (Mark)m) return mbind;
    return nullptr;
}

void Print_Metabinding(const Metabinding *mbind)
{
    Out_Str("Metanotion ");
    Print_Mark(mbind->metanotion);
    Out_Str(" = <");
    if (mbind->past != nullptr)
        for (const Mark *p = mbind->first; p < mbind->past; p++) Print_Mark(*p);
    Out_Char('>');
    if (mbind->past == nullptr) Out_Str(" (mbind->past == 0)");
    Out_Char('\n');
}

void Print_Metabindings()
{
    for (const Metabinding *mbind = metabinding; mbind < _mbind_ff; mbind++)
        Print_Metabinding(mbind);
}

}  // namespace tlg
