// absent.cpp — the language server where tlgen is built without nlohmann's JSON library:
// --lsp says so and ends with status 1.
#include "diagnostics/diagnostics.h"
#include "driver/driver.h"

namespace tlg {

void Reset_Server() {}     // nothing is kept without a server
void Reset_Protocol() {}

int Run_Language_Server()
{
    Err_Printf("tlgen: built without the language server (nlohmann's JSON library was not found)\n");
    return 1;
}

}  // namespace tlg
