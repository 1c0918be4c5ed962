// run.cpp — the run: every module's state set back to its first values, then the options
// read and each phase run once, in order: clock, store, input, the grammar, the
// startwords, the productions, the totals.
#include <csignal>

#include "derivation/derivation.h"
#include "diagnostics/diagnostics.h"
#include "driver/driver.h"
#include "engine/engine.h"
#include "platform.h"
#include "reader/reader.h"
#include "recognizers/recognizers.h"
#include "store/store.h"

namespace tlg {

// In the order of the pipeline. A module's state and its reset stand together in its
// file.
void Reset_Run()
{
    Reset_Options();
    Reset_Output(), Reset_Reports(), Reset_Clock();
    Reset_Areas(), Reset_Store(), Reset_Input(), Reset_Input_Data(), Reset_Places();
    Reset_Metastat(), Reset_Reader(), Reset_Symbol_Rules();
    Reset_Productions(), Reset_Queue(), Reset_Fronts(), Reset_Bindings(), Reset_Substitution(), Reset_Expansion(), Reset_Matcher();
    Reset_Tabular(), Reset_Top_Down(), Reset_Anchors();
    Reset_Record(), Reset_Tree(), Reset_Formats(), Reset_Explain();
    Reset_Stack();
    Reset_Server(), Reset_Protocol();
}

// An argument that begins with a dash and has at least one more character is an
// option; a lone "-" names standard input.
static bool is_option(const char *argument)
{
    return argument[0] == '-' && argument[1] != '\0';
}

int Run_Program(int argc, char **argv)
{
    // A closed pipe shows as a failed write, which ends the run quietly; a file grown to
    // the limit on file sizes as one that ends it with a message.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    Reset_Run();
    argc--, argv++;
    while (argc > 0 && !Options_Ended && is_option(argv[0])) {
        int consumed = Options(argc, argv);
        argc -= consumed, argv += consumed;
    }
    if (argc > 1) {
        Err_Printf("Only one input file allowed\n");
        Exit_Run(1);
    }
    if ((Check_Flag || Lsp_Flag) && Explaining) Usage();
    if (Check_Flag && Lsp_Flag) Usage();
    if (Lsp_Flag && argc == 1) Usage();
    if (Check_Flag) Exit_Run(Run_Check(argc == 1 ? argv[0] : nullptr));
    if (Lsp_Flag) Exit_Run(Run_Language_Server());
    if (Explaining) Begin_Explaining();
    Init_Clock();
    Init_Store();
    Init_Input(argc == 1 ? argv[0] : nullptr);
    Read_Rules();
    Read_Start_Production(&Number_Of_Productions);
    Produce();
    if (Explaining) Explain_Not_Found();
    Out_Printf("\nTotal number of productions = %lld\n", Total_Productions);
    Report_Store_Use();
    Out_Flush();
    return 0;
}

}  // namespace tlg
