// options.cpp — the option flags and the report level, and Options, which reads one
// command-line option into them. The flags are set before anything else runs and never
// change afterwards; every other module only reads them.
#include <cstdio>
#include <cstdlib>

#include "diagnostics/diagnostics.h"
#include "driver/driver.h"

namespace tlg {

int G_Flag, I_Flag, M_Flag, P_Flag, S_Flag, T_Flag, s_Flag, o_Flag;
int Report_Level = WARNING;

void Reset_Options()
{
    G_Flag = I_Flag = M_Flag = P_Flag = S_Flag = T_Flag = s_Flag = o_Flag = 0;
    Report_Level = WARNING;
}

static const char USAGE_OPTIONS[] = "-d[GIMPSTs] -l[WE] -o";

void Usage()
{
    Err_Printf("Options are [%s] [ file ]\n", USAGE_OPTIONS);
    Exit_Run(1);
}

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
}

// Handle the option at argv[0] and return how many arguments it consumed: always one.
int Options(int argc, char **argv)
{
    (void)argc;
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
    default:
        Usage();
    }
    return 1;
}

}  // namespace tlg
