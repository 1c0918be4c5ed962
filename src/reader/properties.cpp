// properties.cpp — the four properties of the metanotions, computed over a table of
// metarules: the reader's own (_metarule, _metastat) and the tables that the check of a
// grammar being written keeps for itself, laid out the same way. Each property is a least
// fixpoint: passes over the letters A to Z set bits until a pass sets none, and every
// test only reads bits, so the result is order-independent.
#include "reader/reader.h"

namespace tlg {

static bool has(const unsigned char stat[LETTERS], Mark m, unsigned char bit)
{
    return (stat[Meta_Index(m)] & bit) != 0;
}

// A metanotion is FINITE when one of its alternatives holds only FINITE metanotions
// (terminal marks do not matter; an empty alternative qualifies).
static bool alternative_is_finite(const Mark *alt, const unsigned char stat[LETTERS])
{
    for (; !EOA(*alt); alt++)
        if (Is_Metanotion(*alt) && !has(stat, *alt, FINITE)) return false;
    return true;
}

// A metanotion is NULLABLE when one of its alternatives holds only NULLABLE metanotions
// (an empty alternative qualifies; one terminal mark disqualifies it).
static bool alternative_is_nullable(const Mark *alt, const unsigned char stat[LETTERS])
{
    for (; !EOA(*alt); alt++)
        if (!Is_Metanotion(*alt) || !has(stat, *alt, NULLABLE)) return false;
    return true;
}

// The left scan: it passes at the end, at a terminal mark, or at a NON_LEFT_RECURSIVE
// metanotion that cannot produce nothing; it steps over one that can; it fails at any
// metanotion not (yet) known to be NON_LEFT_RECURSIVE, the one under test included.
static bool alternative_passes_left_scan(const Mark *alt, const unsigned char stat[LETTERS])
{
    for (; !EOA(*alt); alt++) {
        if (!Is_Metanotion(*alt)) return true;
        if (!has(stat, *alt, NON_LEFT_RECURSIVE)) return false;
        if (!has(stat, *alt, NULLABLE)) return true;
    }
    return true;
}

// CONTAMINATED spreads from every metanotion that may be left-recursive to every
// metanotion whose alternatives use it anywhere.
static bool alternative_is_contaminated(const Mark *alt, const unsigned char stat[LETTERS])
{
    for (; !EOA(*alt); alt++)
        if (Is_Metanotion(*alt) &&
            (!has(stat, *alt, NON_LEFT_RECURSIVE) || has(stat, *alt, CONTAMINATED)))
            return true;
    return false;
}

// NON_LEFT_RECURSIVE needs every alternative to pass; the others need one.
static bool metarule_has_property(Mark *rule, const unsigned char stat[LETTERS], unsigned char bit)
{
    bool every = bit == NON_LEFT_RECURSIVE;
    for (Mark *alt = rule + 3; alt; alt = Next_Meta_Alternative(alt)) {
        bool holds;
        switch (bit) {
        case FINITE: holds = alternative_is_finite(alt, stat); break;
        case NULLABLE: holds = alternative_is_nullable(alt, stat); break;
        case NON_LEFT_RECURSIVE: holds = alternative_passes_left_scan(alt, stat); break;
        default: holds = alternative_is_contaminated(alt, stat); break;
        }
        if (holds != every) return holds;
    }
    return every;
}

void Compute_Property_In(Mark *const metarule[LETTERS], unsigned char stat[LETTERS],
                         unsigned char bit)
{
    bool set_one;
    do {
        set_one = false;
        for (int index = 0; index < LETTERS; index++) {
            if ((stat[index] & DEFINED) == 0 || (stat[index] & bit) != 0) continue;
            if (metarule_has_property(metarule[index], stat, bit)) {
                stat[index] |= bit;
                set_one = true;
            }
        }
    } while (set_one);
}

}  // namespace tlg
