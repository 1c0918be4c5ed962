// diagnostics.h — what the diagnostics subsystem offers: leveled reports about the grammar
// and the checks of internal consistency (module report), the processor clock of the
// production phase (module clock), and the writing of output with the rendering of
// marks, rules and areas that every trace uses (module print).
#pragma once

#include "tlgen.h"

namespace tlg {

// ---- Reports (module report) --------------------------------------------------------

constexpr unsigned NOTE = 0, WARNING = 1, ERROR = 2, FATAL = 3;
constexpr int REPORT_MESSAGE_SIZE = 256;

extern char Report_Message[REPORT_MESSAGE_SIZE];  // where callers compose a message

void Reset_Reports();   // no message composed
// "%s:%d: %s (%s)" with the input's name and line, unless the level is below the one
// chosen with -l; a fatal report ends the run.
void Report(const char *message, unsigned level);
// Compose "metanotion %s %s" into Report_Message, bounded by its size.
void Compose_Metanotion_Message(Mark m, const char *phrase);

// An internal inconsistency: name the condition, the module and the line, then abort.
// The module and line given at each check are part of its fixed message text, the same
// whatever file and line the check stands in now; they are not kept up to date by hand.
[[noreturn]] void Assertion_Failed(const char *condition, const char *module, int line);
inline void check(bool holds, const char *condition, const char *module, int line)
{
    if (!holds) Assertion_Failed(condition, module, line);
}

// The invariants that the caches of matching and of the table state in their comments
// (the bounds of a remembered match, the keep's budget, the packing of a walk's key) are
// checked in the sanitizer build, which defines TLGEN_CHECK_INVARIANTS; the program as
// released does not even evaluate them.
#ifdef TLGEN_CHECK_INVARIANTS
#define CHECK_INVARIANT(condition, module) check((condition), #condition, module, __LINE__)
#else
#define CHECK_INVARIANT(condition, module) ((void)0)
#endif

// ---- The processor clock (module clock) ---------------------------------------------

struct Clock_Status {
    int val;
};
extern const Clock_Status ON, OFF;

void Reset_Clock();   // off, no time used
void Init_Clock();
void Clock(Clock_Status tg);   // on or off; switching to the state it is in is an error
int Time_Used();               // milliseconds while on, read with the clock off
void Print_Time(int t);        // "%8.2f sec"

// ---- Output (module print) ----------------------------------------------------------
// Standard output is written a line at a time, one system call per line, so that every
// line is on its way before the next step works and nothing waits in a buffer when the
// run stops. Standard error is written only after standard output has been flushed.

void Reset_Output();   // nothing waiting to be written, no write failed
void Out_Bytes(const char *text, std::size_t n);
void Out_Str(const char *text);
void Out_Char(char c);
void Out_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Out_Flush();
void Err_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Exit_Run(int status);   // flush standard output, then exit

// ---- Rendering marks, rules and areas (module print) --------------------------------

const char *temp_Mark_To_String(Mark m);   // valid until the next call
void Print_Mark(Mark m);
void Print_Rule(const Mark *p);
void Print_Rule_Identification(const Mark *p);
void Dump_Rule(const char *label, const Mark *p);
void Dump_Area(const char *label, const Mark *p);
void Dump_Active_Production();
void Dump_Queue(const char *label);
// The trace of a walk that ends at a plain mark of a rule that the notion does not hold:
// the line, then "mark = " and the mark.
void Trace_Mark_Not_Fitting(const char *line, Mark m);

}  // namespace tlg
