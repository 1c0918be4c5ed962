// driver.h — what the driver offers: the option flags and the report level (module
// options), and the run itself, every module's state reset and the phases in order
// (module run).
#pragma once

namespace tlg {

// ---- Options (module options) -------------------------------------------------------

// The flags and the level themselves are declared in tlgen.h.
extern bool Options_Ended;   // "--" was read: every argument after it names an input
extern bool Level_Chosen;    // -l was given
extern int Check_Flag;       // --check: check the grammar instead of running it
extern int Lsp_Flag;         // --lsp: serve the language server protocol

void Reset_Options();   // no flag, the level of warnings
// One option into the flags: a letter, or a long option with its value; the arguments it
// took. --help and --version print and end the run.
int Options(int argc, char **argv);
[[noreturn]] void Usage();

// ---- The run (module run) -----------------------------------------------------------

// Every module back to its first state: the input closed, the store empty at its start,
// the recognizer chosen afresh, the tables freed. A run begins with it, and so does
// every test that reads a grammar.
void Reset_Run();
int Run_Program(int argc, char **argv);   // the whole run; its exit status

// ---- The check on the command line (module checking) --------------------------------

// Check the grammar named (standard input for null or "-") and print its reports, one a
// line, FILE:LINE:COLUMN: LEVEL: MESSAGE; the exit status, 1 when one is an error.
int Run_Check(const char *name);

// ---- The language server (lsp/lsp.h) --------------------------------------------------
// Declared here, where the run calls them, since the server's own header brings in the
// JSON library; a build without that library has lsp/absent.cpp instead.

// Serve the language server protocol on standard input and output until the client
// says exit; the exit status.
int Run_Language_Server();
void Reset_Server();     // module server: no document open, nothing asked yet
void Reset_Protocol();   // module protocol: nothing read ahead

}  // namespace tlg
