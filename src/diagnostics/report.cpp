// report.cpp — leveled diagnostics about the grammar, in the one form that names the
// input and the line, filtered by the level chosen with -l; a fatal one ends the run.
#include <cstdio>
#include <cstdlib>

#include "diagnostics/diagnostics.h"
#include "store/store.h"

namespace tlg {

char Report_Message[REPORT_MESSAGE_SIZE];

void Reset_Reports() { Report_Message[0] = '\0'; }

void Report(const char *message, unsigned level)
{
    if ((unsigned)Report_Level > level) return;
    Out_Printf("%s:%ld: %s (%s)\n", Input_Name, Line_Count, message,
               level <= FATAL ? LEVEL_NAMES[level] : "unknown level");
    if (level == FATAL) Exit_Run(1);
}

void Compose_Metanotion_Message(Mark m, const char *phrase)
{
    std::snprintf(Report_Message, sizeof Report_Message, METANOTION_MESSAGE_FORMAT,
                  temp_Mark_To_String(m), phrase);
}

[[noreturn]] void Assertion_Failed(const char *condition, const char *module, int line)
{
    Err_Printf("Assertion failed: %s, module %s, line %d\n", condition, module, line);
    std::abort();
}

}  // namespace tlg
