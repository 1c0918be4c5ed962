// inpdata.cpp — where the reports say they are: the input's name and the line being read.
#include "tlgen.h"

namespace tlg {

long Line_Count;
const char *Input_Name;

}  // namespace tlg
