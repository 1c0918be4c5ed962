// options.cpp — the option flags and the report level, and Options, which reads one
// command-line option into them. The flags are set before anything else runs and never
// change afterwards; every other module only reads them.
//
// Besides the letters of the original command line (-d, -l, -o) there are long options
// in the GNU style, --name or --name value or --name=value, each a row of one table that
// also gives the line --help prints for it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "derivation/derivation.h"
#include "diagnostics/diagnostics.h"
#include "driver/driver.h"
#include "store/store.h"

#ifndef TLGEN_VERSION
#define TLGEN_VERSION "0.0.0"
#endif

namespace tlg {

int G_Flag, I_Flag, M_Flag, P_Flag, S_Flag, T_Flag, s_Flag, o_Flag;
int Report_Level = WARNING;
bool Options_Ended;
bool Level_Chosen;
int Check_Flag, Lsp_Flag;

void Reset_Options()
{
    G_Flag = I_Flag = M_Flag = P_Flag = S_Flag = T_Flag = s_Flag = o_Flag = 0;
    Report_Level = WARNING;
    Options_Ended = Level_Chosen = false;
    Check_Flag = Lsp_Flag = 0;
}

static const char USAGE_OPTIONS[] = "-d[GIMPSTs] -l[WE] -o";

void Usage()
{
    Err_Printf("Options are [%s] [ file ]\n", USAGE_OPTIONS);
    Exit_Run(1);
}

// ---- The letters ---------------------------------------------------------------------

// One letter of -d sets its flag; any other letter is a usage error.
static void set_debug_flag(char letter)
{
    switch (letter) {
    case 'G': G_Flag = 1; break;
    case 'I': I_Flag = 1; break;
    case 'M': M_Flag = 1; break;
    case 'P': P_Flag = 1; break;
    case 'S': S_Flag = 1; break;
    case 'T': T_Flag = 1; break;
    case 's': s_Flag = 1; break;
    default: Usage();
    }
}

// -l takes its level from the one letter behind it; what follows that letter is ignored.
static void set_report_level(char letter)
{
    switch (letter) {
    case 'N': Report_Level = NOTE; break;
    case 'W': Report_Level = WARNING; break;
    case 'E': Report_Level = ERROR; break;
    default: Usage();
    }
    Level_Chosen = true;
}

// ---- The long options ----------------------------------------------------------------

static void print_help(const char *);
static void print_version(const char *);
static void ask_check(const char *) { Check_Flag = 1; }
static void ask_lsp(const char *) { Lsp_Flag = 1; }
static void set_store_size(const char *);

// A value the derivations refuse ends the run like any usage error, with a line that says
// why.
static void refuse_if(const char *why)
{
    if (why == nullptr) return;
    Err_Printf("tlgen: %s\n", why);
    Usage();
}
static void take_explain_text(const char *text) { refuse_if(Take_Explain_Text(text)); }
static void take_explain_number(const char *n) { refuse_if(Take_Explain_Number(n)); }
static void take_explain_format(const char *name) { refuse_if(Take_Explain_Format(name)); }

// A long option: its name after the two dashes; the name of its value in the help, or
// null when it takes none; what it does; and the line of help beside it.
struct Long_Option {
    const char *name;
    const char *value_name;
    void (*take)(const char *value);
    const char *help;
};

static const Long_Option LONG_OPTIONS[] = {
    {"help", nullptr, print_help, "print this help and exit"},
    {"version", nullptr, print_version, "print the version and exit"},
    {"check", nullptr, ask_check, "check the grammar only: FILE:LINE:COLUMN: LEVEL: MESSAGE"},
    {"lsp", nullptr, ask_lsp, "serve editors as a language server on standard input"},
    {"explain", "TEXT", take_explain_text, "enumerate until the production TEXT, print its derivation"},
    {"explain-number", "N", take_explain_number, "the same for the N-th production line"},
    {"explain-format", "FORMAT", take_explain_format, "the derivation as text (the default), dot or json"},
    {"store", "SIZE", set_store_size, "a mark store of SIZE bytes, K, M or G (20000000)"},
};

// The letters, as --help lists them before the long options.
static const char *const LETTER_HELP[][2] = {
    {"-dG", "dump the three sections of the grammar as they are read"},
    {"-dI", "trace every character read"},
    {"-dM", "trace every growth of the mark store"},
    {"-dP", "dump the production queue while it is worked on"},
    {"-dS", "trace every substitution"},
    {"-dT", "trace symbol tests, matching, expansion, recognizers"},
    {"-ds", "list the properties of every metanotion"},
    {"-lN", "print notes, warnings and errors"},
    {"-lW", "print warnings and errors (the default)"},
    {"-lE", "print errors only"},
    {"-o", "recognize metanotions top down, not by the table"},
};

constexpr int HELP_COLUMN = 24;   // where the text of a help line begins

// An option too wide for the column has its text on the next line, at the column.
static void print_help_line(const char *option, const char *text)
{
    int width = (int)std::strlen(option);
    if (width < HELP_COLUMN - 3)
        Out_Printf("  %s%*s%s\n", option, HELP_COLUMN - 2 - width, "", text);
    else
        Out_Printf("  %s\n%*s%s\n", option, HELP_COLUMN, "", text);
}

static void print_help(const char *)
{
    Out_Str("Usage: tlgen [OPTION]... [FILE]\n"
            "Read the two-level grammar in FILE (standard input when FILE is - or missing),\n"
            "check it, and print its terminal productions breadth-first, each with the\n"
            "processor time used so far.\n\n");
    for (const auto &letter : LETTER_HELP) print_help_line(letter[0], letter[1]);
    char option[64];
    for (const Long_Option &o : LONG_OPTIONS) {
        std::snprintf(option, sizeof option, "    --%s%s%s", o.name, o.value_name ? " " : "",
                      o.value_name ? o.value_name : "");
        print_help_line(option, o.help);
    }
    print_help_line("    --", "end the options: the next argument names the grammar");
    Out_Str("\nLetters of -d combine (-dGs). Options come before the grammar's name. A long\n"
            "option's value may also follow an equals sign (--name=value).\n"
            "Exit status: 0 after a complete run, 1 after an error.\n");
    Exit_Run(0);
}

static void print_version(const char *)
{
    Out_Str("tlgen " TLGEN_VERSION "\n");
    Exit_Run(0);
}

// A value that a long option needs and was not given ends the run like any usage error,
// with a line that says which.
[[noreturn]] static void value_missing(const char *name)
{
    Err_Printf("tlgen: option '--%s' needs a value\n", name);
    Usage();
}

// --store SIZE: a number of bytes, or of kibibytes, mebibytes or gibibytes with K, M or
// G behind it; from two growth steps of the store up to what the queue can count.
static void set_store_size(const char *value)
{
    const char *p = value;
    long long bytes = 0;
    bool fits = *p >= '0' && *p <= '9';
    for (; *p >= '0' && *p <= '9'; p++) {
        fits = fits && bytes <= MOST_STORE_BYTES;
        bytes = fits ? bytes * 10 + (*p - '0') : bytes;
    }
    int shift = 0;
    switch (*p) {
    case 'K': case 'k': shift = 10, p++; break;
    case 'M': case 'm': shift = 20, p++; break;
    case 'G': case 'g': shift = 30, p++; break;
    }
    fits = fits && *p == '\0' && bytes <= (MOST_STORE_BYTES >> shift);
    bytes <<= shift;
    if (!fits || bytes < LEAST_STORE_BYTES) {
        Err_Printf("tlgen: option '--store' needs a size from %ld bytes to %s, not '%s'\n",
                   LEAST_STORE_BYTES, MOST_STORE_SIZE, value);
        Usage();
    }
    Ask_Store_Bytes((long)bytes);
}

// The long option at argv[0], past its two dashes; the arguments it consumed.
static int long_option(int argc, char **argv)
{
    const char *text = argv[0] + 2;
    if (*text == '\0') {
        Options_Ended = true;
        return 1;
    }
    const char *equals = std::strchr(text, '=');
    std::size_t length = equals ? (std::size_t)(equals - text) : std::strlen(text);
    for (const Long_Option &o : LONG_OPTIONS) {
        if (std::strlen(o.name) != length || std::strncmp(o.name, text, length) != 0) continue;
        if (o.value_name == nullptr) {
            if (equals) Usage();
            o.take(nullptr);
            return 1;
        }
        if (equals) {
            o.take(equals + 1);
            return 1;
        }
        if (argc < 2) value_missing(o.name);
        o.take(argv[1]);
        return 2;
    }
    Usage();
}

// Handle the option at argv[0] and return how many arguments it consumed: one for a
// letter, two for a long option whose value is the next argument.
int Options(int argc, char **argv)
{
    const char *option = argv[0];
    switch (option[1]) {
    case 'd':
        for (const char *letter = option + 2; *letter; letter++) set_debug_flag(*letter);
        break;
    case 'l':
        set_report_level(option[2]);
        break;
    case 'o':
        o_Flag = 1;
        break;
    case '-':
        return long_option(argc, argv);
    default:
        Usage();
    }
    return 1;
}

}  // namespace tlg
