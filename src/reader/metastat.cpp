// metastat.cpp — the metanotion tables and the four properties computed over them.
// Each property is a least fixpoint: passes over the letters A to Z set bits until a
// pass sets none, and every test only reads bits, so the result is order-independent.
#include "../tlgen.h"

namespace tlg {

Mark *_metarule[LETTERS];
unsigned char _metastat[LETTERS];

static bool has(int index, unsigned char bit) { return (_metastat[index] & bit) != 0; }
static bool has(Mark m, unsigned char bit) { return has(Meta_Index(m), bit); }

// A metanotion is FINITE when one of its alternatives holds only FINITE metanotions
// (terminal marks do not matter; an empty alternative qualifies).
static bool alternative_is_finite(const Mark *alt)
{
    for (; !EOA(*alt); alt++)
        if (Is_Metanotion(*alt) && !has(*alt, FINITE)) return false;
    return true;
}

// A metanotion is NULLABLE when one of its alternatives holds only NULLABLE metanotions
// (an empty alternative qualifies; one terminal mark disqualifies it).
static bool alternative_is_nullable(const Mark *alt)
{
    for (; !EOA(*alt); alt++)
        if (!Is_Metanotion(*alt) || !has(*alt, NULLABLE)) return false;
    return true;
}

// The left scan: it passes at the end, at a terminal mark, or at a NON_LEFT_RECURSIVE
// metanotion that cannot produce nothing; it steps over one that can; it fails at any
// metanotion not (yet) known to be NON_LEFT_RECURSIVE, the one under test included.
static bool alternative_passes_left_scan(const Mark *alt)
{
    for (; !EOA(*alt); alt++) {
        if (!Is_Metanotion(*alt)) return true;
        if (!has(*alt, NON_LEFT_RECURSIVE)) return false;
        if (!has(*alt, NULLABLE)) return true;
    }
    return true;
}

// CONTAMINATED spreads from every metanotion that may be left-recursive to every
// metanotion whose alternatives use it anywhere.
static bool alternative_is_contaminated(const Mark *alt)
{
    for (; !EOA(*alt); alt++)
        if (Is_Metanotion(*alt) && (!has(*alt, NON_LEFT_RECURSIVE) || has(*alt, CONTAMINATED)))
            return true;
    return false;
}

// NON_LEFT_RECURSIVE needs every alternative to pass; the others need one.
static bool metarule_has_property(int index, unsigned char bit)
{
    bool every = bit == NON_LEFT_RECURSIVE;
    Mark *alt = First_Meta_Alternative(index);
    for (;;) {
        bool holds;
        switch (bit) {
        case FINITE: holds = alternative_is_finite(alt); break;
        case NULLABLE: holds = alternative_is_nullable(alt); break;
        case NON_LEFT_RECURSIVE: holds = alternative_passes_left_scan(alt); break;
        default: holds = alternative_is_contaminated(alt); break;
        }
        if (holds != every) return holds;
        alt = Next_Alternative(alt);
        if (alt[-1] == POINT) return every;
    }
}

void Compute_Property(unsigned char bit)
{
    bool set_one;
    do {
        set_one = false;
        for (int index = 0; index < LETTERS; index++) {
            if (!has(index, DEFINED) || has(index, bit)) continue;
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
            if (has(index, property.bit)) Out_Str(property.name);
        Out_Char('\n');
    }
    Out_Char('\n');
}

}  // namespace tlg
