// metastat.cpp — the metanotion tables of the grammar being read, the four properties
// computed over them (by the passes of properties.cpp), and their listing under -ds.
#include "diagnostics/diagnostics.h"
#include "reader/reader.h"

namespace tlg {

Mark *_metarule[LETTERS];
unsigned char _metastat[LETTERS];

void Reset_Metastat()
{
    for (int index = 0; index < LETTERS; index++) _metarule[index] = nullptr, _metastat[index] = 0;
}

void Compute_Property(unsigned char bit) { Compute_Property_In(_metarule, _metastat, bit); }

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
