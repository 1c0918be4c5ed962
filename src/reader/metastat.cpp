// metastat.cpp — the metanotion tables and the four properties computed over them.
// Each property is a least fixpoint: passes over the letters A to Z set bits until a
// pass sets none, and every test only reads bits, so the result is order-independent.
#include "diagnostics/diagnostics.h"
#include "reader/reader.h"

namespace tlg {

Mark *_metarule[LETTERS];
unsigned char _metastat[LETTERS];

void Reset_Metastat()
{
    for (int index = 0; index < LETTERS; index++) _metarule[index] = nullptr, _metastat[index] = 0;
}

// A metanotion is FINITE when one of its alternatives holds only FINITE metanotions
// (terminal marks do not matter; an empty alternative qualifies).
static bool alternative_is_finite(const Mark *alt)
{
    for (; !EOA(*alt); alt++)
        if (Is_Metanotion(*alt) && !Has_Property(*alt, FINITE)) return false;
    return true;
}

// A metanotion is NULLABLE when one of its alternatives holds only NULLABLE metanotions
// (an empty alternative qualifies; one terminal mark disqualifies it).
static bool alternative_is_nullable(const Mark *alt)
{
    for (; !EOA(*alt); alt++)
        if (!Is_Metanotion(*alt) || !Has_Property(*alt, NULLABLE)) return false;
    return true;
}

// The left scan: it passes at the end, at a terminal mark, or at a NON_LEFT_RECURSIVE
// metanotion that cannot produce nothing; it steps over one that can; it fails at any
// metanotion not (yet) known to be NON_LEFT_RECURSIVE, the one under test included.
static bool alternative_passes_left_scan(const Mark *alt)
{
    for (; !EOA(*alt); alt++) {
        if (!Is_Metanotion(*alt)) return true;
        if (!Has_Property(*alt, NON_LEFT_RECURSIVE)) return false;
        if (!Has_Property(*alt, NULLABLE)) return true;
    }
    return true;
}

// CONTAMINATED spreads from every metanotion that may be left-recursive to every
// metanotion whose alternatives use it anywhere.
static bool alternative_is_contaminated(const Mark *alt)
{
    for (; !EOA(*alt); alt++)
        if (Is_Metanotion(*alt) &&
            (!Has_Property(*alt, NON_LEFT_RECURSIVE) || Has_Property(*alt, CONTAMINATED)))
            return true;
    return false;
}

// NON_LEFT_RECURSIVE needs every alternative to pass; the others need one.
static bool metarule_has_property(int index, unsigned char bit)
{
    bool every = bit == NON_LEFT_RECURSIVE;
    for (Mark *alt = First_Meta_Alternative(index); alt; alt = Next_Meta_Alternative(alt)) {
        bool holds;
        switch (bit) {
        case FINITE: holds = alternative_is_finite(alt); break;
        case NULLABLE: holds = alternative_is_nullable(alt); break;
        case NON_LEFT_RECURSIVE: holds = alternative_passes_left_scan(alt); break;
        default: holds = alternative_is_contaminated(alt); break;
        }
        if (holds != every) return holds;
    }
    return every;
}

void Compute_Property(unsigned char bit)
{
    bool set_one;
    do {
        set_one = false;
        for (int index = 0; index < LETTERS; index++) {
            if (!Has_Property(index, DEFINED) || Has_Property(index, bit)) continue;
            if (metarule_has_property(index, bit)) {
                _metastat[index] |= bit;
                set_one = true;
            }
        }
    } while (set_one);
}

// The bit names in the order of the listing, beside their bits.
static const struct {
    unsigned char bit;
    const char *name;
} property_names[] = {
    {DEFINED, " DEFINED"},           {USED, " USED"},
    {FINITE, " FINITE"},             {NULLABLE, " NULLABLE"},
    {NON_LEFT_RECURSIVE, " NON_LEFT_RECURSIVE"}, {CONTAMINATED, " CONTAMINATED"},
};

void Print_Metastats()
{
    for (int index = 0; index < LETTERS; index++) {
        if (_metastat[index] == 0) continue;
        Out_Printf("%c:", 'A' + index);
        for (const auto &property : property_names)
            if (Has_Property(index, property.bit)) Out_Str(property.name);
        Out_Char('\n');
    }
    Out_Char('\n');
}

}  // namespace tlg
