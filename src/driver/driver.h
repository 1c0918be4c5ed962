// driver.h — what the driver offers: the option flags and the report level (module
// options), and the run itself, every module's state reset and the phases in order
// (module run).
#pragma once

namespace tlg {

// ---- Options (module options) -------------------------------------------------------

extern int G_Flag, I_Flag, M_Flag, P_Flag, S_Flag, T_Flag, s_Flag, o_Flag;
extern int Report_Level;   // lowest level of report printed

void Reset_Options();   // no flag, the level of warnings
int Options(int argc, char **argv);   // one option into the flags; the arguments it took
[[noreturn]] void Usage();

// ---- The run (module run) -----------------------------------------------------------

// Every module back to its first state: the input closed, the store empty at its start,
// the recognizer chosen afresh, the tables freed. A run begins with it, and so does
// every test that reads a grammar.
void Reset_Run();
int Run_Program(int argc, char **argv);   // the whole run; its exit status

}  // namespace tlg
