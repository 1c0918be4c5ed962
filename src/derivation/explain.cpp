// explain.cpp — the run that explains one production: the grammar is enumerated as
// usual, with its steps recorded and nothing printed, until the production sought (by
// its text, or as the N-th line the run would print) is made; then its derivation is
// printed and the run ends. Standard output carries the derivation alone: whatever else
// the run prints (the echoed comments, the reports, traces) goes to standard error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "derivation/derivation.h"
#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "store/store.h"

namespace tlg {

// ---- The module's state, and its reset ----------------------------------------------

bool Explaining;
static const char *sought_text;        // the production sought, as printed; or null
static long long sought_number;        // or its line among those printed, from 1
static Derivation_Format format;
static long long terminal_productions;  // the lines the run would have printed so far

void Reset_Explain()
{
    Explaining = false;
    sought_text = nullptr;
    sought_number = 0;
    format = TEXT_FORMAT;
    terminal_productions = 0;
}

// ---- The options ---------------------------------------------------------------------

// Each takes one option's value and says why it refuses it, or null.
const char *Take_Explain_Text(const char *text)
{
    if (sought_number > 0) return "--explain and --explain-number exclude each other";
    Explaining = true;
    sought_text = text;
    return nullptr;
}

const char *Take_Explain_Number(const char *number)
{
    if (sought_text != nullptr) return "--explain and --explain-number exclude each other";
    char *end;
    errno = 0;
    long long n = std::strtoll(number, &end, 10);
    if (*number < '0' || *number > '9' || *end != '\0' || errno != 0 || n < 1)
        return "option '--explain-number' takes a whole number from 1 up";
    Explaining = true;
    sought_number = n;
    return nullptr;
}

// The names of the formats, in the order of Derivation_Format.
static const char *const FORMAT_NAMES[] = {"text", "dot", "json"};

const char *Take_Explain_Format(const char *name)
{
    for (int f = TEXT_FORMAT; f <= JSON_FORMAT; f++)
        if (std::strcmp(name, FORMAT_NAMES[f]) == 0) {
            format = (Derivation_Format)f;
            return nullptr;
        }
    return "option '--explain-format' takes text, dot or json";
}

// ---- The run ---------------------------------------------------------------------------

// The store ran out first: the line that says so, behind the store's own.
static void explain_store_ended()
{
    char line[64] = "the sentence";
    if (!sought_text) std::snprintf(line, sizeof line, "production line %lld", sought_number);
    Err_Printf("the store ran out after %lld productions, %lld of them terminal; %s was not among them\n",
               Total_Productions, terminal_productions, line);
}

void Begin_Explaining()
{
    Keep_Mark_Places = true;
    Record_Derivations = true;
    Store_Ended = explain_store_ended;
    Divert_Output(true);
}

// The marks from p up to a point or a 0 mark, as printed, against the text at t; p and t
// are left where the comparison stopped.
static bool marks_read_as(const Mark *&p, const char *&t)
{
    for (; *p != POINT && *p != END_MARK; p++) {
        if (*p > SEMICOLON && *p < META_BIT) {
            if (*t++ != (char)*p) return false;
            continue;
        }
        const char *rendered = temp_Mark_To_String(*p);
        std::size_t n = std::strlen(rendered);
        if (std::strncmp(t, rendered, n) != 0) return false;
        t += n;
    }
    return true;
}

// The head as it would be printed (its accepted front kept apart, if any, then the head up
// to its point, or a 0 mark), against the text sought, which may leave the point out.
static bool head_is_sought(const Mark *front)
{
    const char *t = sought_text;
    if (front != nullptr && !marks_read_as(front, t)) return false;
    const Mark *p = Active_Production;
    if (!marks_read_as(p, t)) return false;
    return *t == '\0' || (*p == POINT && std::strcmp(t, ".") == 0);
}

void Explain_Terminal_Production(const Mark *front)
{
    terminal_productions++;
    if (sought_text ? !head_is_sought(front) : terminal_productions != sought_number) return;
    const Derivation *derivation = Derive_Head(front);
    if (derivation == nullptr) {
        Err_Printf("the sentence is a production of the grammar, but its derivation was not kept\n");
        Exit_Run(0);
    }
    std::size_t length;
    const char *text = Format_Derivation(derivation, format, &length);
    Divert_Output(false);
    Out_Bytes(text, length);
    Exit_Run(0);
}

void Explain_Not_Found()
{
    if (sought_text)
        Err_Printf("not a production of the grammar\n");
    else
        Err_Printf("there is no production line %lld: the run prints %lld\n", sought_number,
                   terminal_productions);
    Exit_Run(1);
}


}  // namespace tlg
