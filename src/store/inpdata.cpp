// inpdata.cpp — where the reports say they are: the input's name and the line being read.
#include "store/store.h"

namespace tlg {

long Line_Count;
const char *Input_Name;

void Reset_Input_Data()
{
    Line_Count = 0;
    Input_Name = nullptr;
}

}  // namespace tlg
