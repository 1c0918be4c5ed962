// access.cpp — the area pointers of the store. The end tests and the skips over rules,
// alternatives and notions sit in every inner loop, so they are inline in tlgen.h.
#include "store/store.h"

namespace tlg {

Mark *Begin_Of_Metarules;    // set when the metarules are read
Mark *Begin_Of_Hyperrules;   // set when the hyperrules are read
Mark *End_Of_Hyperrules;     // set when the startwords are read; lowered by the symbol rules

void Reset_Areas() { Begin_Of_Metarules = Begin_Of_Hyperrules = End_Of_Hyperrules = nullptr; }

}  // namespace tlg
