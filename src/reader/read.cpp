// read.cpp — reads and checks the three sections of a grammar: the metarules (then the
// properties of their metanotions), the hyperrules, and the startwords, which it splits
// into the first productions. Errors are counted and stop the run only at fixed points,
// so that every error up to there is printed first.
#include "diagnostics/diagnostics.h"
#include "reader/reader.h"
#include "store/store.h"

namespace tlg {

static unsigned highest_error_level;

void Reset_Reader() { highest_error_level = NOTE; }

static void count_report(unsigned level)
{
    if (level > highest_error_level) highest_error_level = level;
}

static void report_counted(const char *message, unsigned level)
{
    Report(message, level);
    count_report(level);
}

// Reports that name a metanotion are composed, issued and counted only when their
// level is printed at all.
static void report_metanotion(Mark m, const char *phrase, unsigned level)
{
    if ((unsigned)Report_Level > level) return;
    Compose_Metanotion_Message(m, phrase);
    report_counted(Report_Message, level);
}

static void stop_if_errors()
{
    if (highest_error_level > WARNING) Exit_Run(1);
}

static Mark letter_mark(int index) { return Metanotion_Mark('A' + index, 0); }

// ---- Metarules ----------------------------------------------------------------------

// The right-hand side up to its point: alternatives of terminal marks and unprimed
// metanotions. Every error is reported; reading goes on to the point.
static void read_metarule_alternatives()
{
    for (;;) {
        Mark m = Input_Mark();
        if (m == POINT) return;
        if (m == COMMA)
            report_counted(COMMA_IN_META_MESSAGE, ERROR);
        else if (m == COLON)
            report_counted(COLON_IN_META_MESSAGE, ERROR);
        else if (Is_Metanotion(m)) {
            if (Primes_Of(m) != 0) report_counted(PRIMES_IN_META_MESSAGE, ERROR);
            _metastat[Meta_Index(m)] |= USED;
        }
    }
}

// One metarule, from the mark after the previous one. Returns false at the lone point
// that ends the section.
static bool read_metarule()
{
    Mark *start = _store_ff;
    Mark m = Input_Mark();
    if (m == POINT) return false;
    if (!Is_Metanotion(m)) report_metanotion(m, NOT_LEGAL_PHRASE, FATAL);
    int index = Meta_Index(m);
    if (Has_Property(index, DEFINED)) report_metanotion(m, DEFINED_BEFORE_PHRASE, ERROR);
    if (Primes_Of(m) != 0) report_counted(PRIME_IN_DEFINITION_MESSAGE, ERROR);
    for (int colons = 0; colons < 2; colons++) {
        if (Input_Mark() != COLON) {
            report_counted(COLONS_MISSING_MESSAGE, ERROR);
            Exit_Run(1);
        }
    }
    stop_if_errors();
    _metastat[index] |= DEFINED;
    _metarule[index] = start;
    read_metarule_alternatives();
    stop_if_errors();
    return true;
}

// Report each letter that has (or lacks) the bits, in letter order; stop after the scan.
static void report_letters(unsigned char present, unsigned char absent, const char *phrase,
                           unsigned level)
{
    for (int index = 0; index < LETTERS; index++)
        if (Has_Property(index, present) && !Has_Property(index, absent))
            report_metanotion(letter_mark(index), phrase, level);
    stop_if_errors();
}

static void analyse_metarules()
{
    if (G_Flag) Dump_Area("Metarules", _store_begin);
    report_letters(USED, DEFINED, USED_NOT_DEFINED_PHRASE, ERROR);
    Compute_Property(FINITE);
    report_letters(DEFINED, FINITE, NO_FINITE_PHRASE, ERROR);
    Compute_Property(NULLABLE);
    Compute_Property(NON_LEFT_RECURSIVE);
    Compute_Property(CONTAMINATED);
    // Notes are not counted; they are only printed under -lN.
    if (Report_Level == NOTE)
        for (int index = 0; index < LETTERS; index++)
            if (Has_Property(index, DEFINED) && Has_Property(index, CONTAMINATED)) {
                Compose_Metanotion_Message(letter_mark(index), LEFT_RECURSION_PHRASE);
                Report(Report_Message, NOTE);
            }
    if (s_Flag) Print_Metastats();
}

// ---- Hyperrules and startwords ------------------------------------------------------

// Every metanotion of a hyperrule or a startword counts as used and must have a metarule.
static void check_use(Mark m)
{
    if (!Is_Metanotion(m)) return;
    int index = Meta_Index(m);
    _metastat[index] |= USED;
    if (!Has_Property(index, DEFINED)) report_metanotion(m, NOT_DEFINED_PHRASE, ERROR);
}

// A right-hand side, or the startwords, up to the point: notions separated by commas,
// alternatives by semicolons. The run stops at the point if an error was counted.
static void get_hyper_RHS()
{
    for (;;) {
        Mark m = Input_Mark();
        if (m == POINT) break;
        if (m == COLON) Report(ILLEGAL_SEPARATOR_MESSAGE, FATAL);
        check_use(m);
    }
    stop_if_errors();
}

// One hyperrule. Returns false at the lone point that ends the section. The left-hand
// side is one notion, so it must end with the colon: a rule that begins with a comma or
// a semicolon lacks it as much as one whose notion runs into either.
static bool read_hyperrule()
{
    Mark m = Input_Mark();
    if (m == POINT) return false;
    while (!EON(m)) {
        check_use(m);
        m = Input_Mark();
    }
    if (m != COLON) Report(MISSING_COLON_MESSAGE, FATAL);
    get_hyper_RHS();
    return true;
}

void Read_Rules()
{
    Begin_Of_Metarules = _store_ff;
    while (read_metarule()) {}
    analyse_metarules();
    Begin_Of_Hyperrules = _store_ff;
    while (read_hyperrule()) {}
    if (G_Flag) Dump_Area("Hyperrules", Begin_Of_Hyperrules);
}

// The startwords become the first productions: each semicolon turns into a point.
void Read_Start_Production(int *number)
{
    End_Of_Hyperrules = _store_ff;
    get_hyper_RHS();
    int productions = 1;
    for (Mark *p = End_Of_Hyperrules; p < _store_ff - 1; p++)
        if (EOA(*p)) {
            *p = POINT;
            productions++;
        }
    *number = productions;
    if (G_Flag) Dump_Area("Startwords", End_Of_Hyperrules);
    if ((unsigned)Report_Level <= WARNING)
        for (int index = 0; index < LETTERS; index++)
            if (Has_Property(index, DEFINED) && !Has_Property(index, USED))
                report_metanotion(letter_mark(index), NEVER_USED_PHRASE, WARNING);
}

}  // namespace tlg
