// diagnostics.h — what the diagnostics subsystem offers: leveled reports about the grammar
// and the checks of internal consistency (module report), the processor clock of the
// production phase (module clock), and the writing of output with the rendering of
// marks, rules and areas that every trace uses (module print).
#pragma once

#include "tlgen.h"

namespace tlg {

// ---- Reports (module report) --------------------------------------------------------

constexpr unsigned NOTE = 0, WARNING = 1, ERROR = 2, FATAL = 3;
// The names of the levels, beside their numbers.
constexpr const char *LEVEL_NAMES[] = {"note", "warning", "error", "fatal"};
constexpr int REPORT_MESSAGE_SIZE = 256;
constexpr char METANOTION_MESSAGE_FORMAT[] = "metanotion %s %s";   // the mark, a phrase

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
// The processor time of the production phase, less the time its writes of output take.
// The traces switch the clock off around their printing; the production lines are printed
// with it running, and their times are read only where the printed figure needs it.

struct Clock_Status {
    int val;
};
extern const Clock_Status ON, OFF;

void Reset_Clock();   // off, no time used, the system's clocks
void Init_Clock();
void Clock(Clock_Status tg);   // on or off; switching to the state it is in is an error
int Time_Used();               // milliseconds while on, read with the clock off
void Print_Time(int t);        // "%8.2f sec"
// "%8.2f sec" of the time used so far, as a reading of the processor clock here would
// give it, while the clock runs (or the time used, while it is off).
void Print_Running_Time();
// The same figure, not printed: its text and its length, valid until the next figure;
// asked for while the output is held off.
const char *Running_Figure(std::size_t *length);
// The output layer stops the clock, where it runs, around each write it makes.
void Clock_Write_Begins();
void Clock_Write_Ends();
// For tests: the processor clock and the monotonic clock the clock reads, until the next
// reset, as Read_Processor_Ns and Read_Monotonic_Ns (platform.h) read them.
void Use_Clocks(bool (*processor_ns)(long long *processor_ns, long long *monotonic_ns),
                long long (*monotonic_ns)());

// ---- Output (module print) ----------------------------------------------------------
// On a terminal each line is written as it ends; into a pipe or a file the output is held
// in a buffer and written when it is full, when anything goes to standard error, when the
// run ends in any way, and at the latest at the next tick of a timer. Standard error is
// written only after standard output has been.

void Reset_Output();   // nothing held, no write under way; a terminal or not
void Begin_Output();   // the timer and the signals, where output is held
void Out_Bytes(const char *text, std::size_t n);
void Out_Str(const char *text);
void Out_Char(char c);
void Out_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Out_Flush();
void Err_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Exit_Run(int status);   // flush standard output, then exit
// What is written to standard output goes to standard error instead, or again to
// standard output (the lines waiting are written first).
void Divert_Output(bool to_error);
// Keep the timer and the signals from writing or ending the process until released, as
// around the clock's own changes; calls may nest.
void Hold_Output();
void Release_Output();

// ---- Rendering marks, rules and areas (module print) --------------------------------

const char *temp_Mark_To_String(Mark m);   // valid until the next call
void Print_Mark(Mark m);
void Print_Rule(const Mark *p);
// A production line: its time, ": ", the production and a newline. The accepted front of
// a production kept apart from the store (front_marks marks, then a 0 mark) comes first,
// unless null; the production is marks marks, up to and with its point.
void Print_Production(const Mark *front, std::size_t front_marks, const Mark *p, std::size_t marks);
void Print_Rule_Identification(const Mark *p);
void Dump_Rule(const char *label, const Mark *p);
void Dump_Area(const char *label, const Mark *p);
void Dump_Active_Production();
void Dump_Queue(const char *label);
// The trace of a walk that ends at a plain mark of a rule that the notion does not hold:
// the line, then "mark = " and the mark.
void Trace_Mark_Not_Fitting(const char *line, Mark m);

}  // namespace tlg
