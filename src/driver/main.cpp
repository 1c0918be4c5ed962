// main.cpp — the program's entry point: read the options, then run each phase once, in
// order: clock, store, input, the grammar, the startwords, the productions, the totals.
#include <csignal>

#include "tlgen.h"

namespace tlg {

// An argument that begins with a dash and has at least one more character is an
// option; a lone "-" names standard input.
static bool is_option(const char *argument)
{
    return argument[0] == '-' && argument[1] != '\0';
}

static int run(int argc, char **argv)
{
    // A closed pipe shows as a failed write, which ends the run quietly; a file grown to
    // the limit on file sizes as one that ends it with a message.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    argc--, argv++;
    while (argc > 0 && is_option(argv[0])) {
        int consumed = Options(argc, argv);
        argc -= consumed, argv += consumed;
    }
    if (argc > 1) {
        Err_Printf("Only one input file allowed\n");
        Exit_Run(1);
    }
    Init_Clock();
    Init_Store();
    Init_Input(argc == 1 ? argv[0] : nullptr);
    Read_Rules();
    Read_Start_Production(&Number_Of_Productions);
    Produce();
    Out_Printf("\nTotal number of productions = %lld\n", Total_Productions);
    Report_Store_Use();
    Out_Flush();
    return 0;
}

}  // namespace tlg

int main(int argc, char **argv)
{
    return tlg::run(argc, argv);
}
