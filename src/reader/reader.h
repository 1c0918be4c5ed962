// reader.h — what the grammar reader offers: the metanotion tables and their properties
// (module metastat), the reading and checking of the three sections (module read), and
// the symbol rules, taken out of the hyperrules before production and asked during it
// whether the active notion may stand as a symbol (module symbol).
#pragma once

#include "tlgen.h"

namespace tlg {

// ---- Metanotion tables (module metastat) --------------------------------------------

// Property bits of a letter. The names printed for them (-ds) stand beside them in
// metastat.cpp.
constexpr unsigned char DEFINED = 1;
constexpr unsigned char USED = 2;
constexpr unsigned char FINITE = 4;
constexpr unsigned char NULLABLE = 8;
constexpr unsigned char NON_LEFT_RECURSIVE = 0x10;
constexpr unsigned char CONTAMINATED = 0x20;

extern Mark *_metarule[LETTERS];           // the metarule of each letter, at its metanotion mark
extern unsigned char _metastat[LETTERS];   // property bits of each letter

void Reset_Metastat();   // no metarule, no property

// The first alternative of a letter's metarule, behind its two colons; the one after
// alt, or null after the last, which the rule's point ends. Every walk over a metarule's
// alternatives is
//     for (Mark *alt = First_Meta_Alternative(index); alt; alt = Next_Meta_Alternative(alt))
inline Mark *First_Meta_Alternative(int index) { return _metarule[index] + 3; }
inline Mark *Next_Meta_Alternative(Mark *alt)
{
    Mark *next = Next_Alternative(alt);
    return next[-1] == SEMICOLON ? next : nullptr;
}

// Whether a letter (its index), or the metanotion a mark names, has a property bit.
inline bool Has_Property(int index, unsigned char bit) { return (_metastat[index] & bit) != 0; }
inline bool Has_Property(Mark m, unsigned char bit) { return Has_Property(Meta_Index(m), bit); }

void Compute_Property(unsigned char bit);   // over _metarule and _metastat
void Print_Metastats();

// ---- The properties over any table of metarules (module properties) -----------------
// A table laid out as the reader's: each DEFINED letter's entry points at its metarule's
// metanotion mark, two colons, alternatives separated by semicolons, and a point. The
// check of a grammar being written (check/) computes them over tables of its own.

void Compute_Property_In(Mark *const metarule[LETTERS], unsigned char stat[LETTERS],
                         unsigned char bit);

// ---- The reader's messages ------------------------------------------------------------
// The phrases behind "metanotion %s" and the plain messages of the reader, in one place
// because the check of a grammar (check/) gives the same reports at their places.

constexpr char NOT_LEGAL_PHRASE[] = "is not a legal metanotion";
constexpr char DEFINED_BEFORE_PHRASE[] = "defined before";
constexpr char USED_NOT_DEFINED_PHRASE[] = "used but not defined";
constexpr char NO_FINITE_PHRASE[] = "has no finite production";
constexpr char LEFT_RECURSION_PHRASE[] = "involves left-recursion";
constexpr char NOT_DEFINED_PHRASE[] = "not defined";
constexpr char NEVER_USED_PHRASE[] = "defined but never used";
constexpr char PRIME_IN_DEFINITION_MESSAGE[] = "Prime in metarule definition";
constexpr char COLONS_MISSING_MESSAGE[] = "Colon(s) missing";
constexpr char COMMA_IN_META_MESSAGE[] = "Comma in meta_RHS";
constexpr char COLON_IN_META_MESSAGE[] = "Colon in meta_RHS";
constexpr char PRIMES_IN_META_MESSAGE[] = "Primes in metarule";
constexpr char MISSING_COLON_MESSAGE[] = "Missing colon";
constexpr char ILLEGAL_SEPARATOR_MESSAGE[] = "Illegal separator";
constexpr char SYMBOL_RULES_TOO_LONG_MESSAGE[] = "symbol rule(s) too long";
constexpr char SECOND_POSITIVE_MESSAGE[] = "more than 1 positive symbol rule";
constexpr int POSITIVE_ROOM = 200;    // marks of the positive left-hand side and its colon
constexpr int NEGATIVE_ROOM = 1000;   // marks of all negative left-hand sides and their colons

// ---- Reading the grammar (module read) ----------------------------------------------

void Reset_Reader();   // no error counted
void Read_Rules();     // the metarules, their properties and the hyperrules
void Read_Start_Production(int *number);   // the startwords, and how many there are

// ---- Symbol rules (module symbol) ---------------------------------------------------

extern int Working_for_Symbol_Rules;   // the matcher is testing a notion against one
extern int Notion_Matches_Rule;        // and found a complete match

void Reset_Symbol_Rules();   // no symbol rule, no test under way
void Init_Symbol_Rules();    // take them out of the hyperrules area
int Can_Be_A_Symbol(Mark *notion);

}  // namespace tlg
