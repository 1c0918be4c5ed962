// productions.cpp — the globals of the production area: the head of the queue, its
// active notion, and the two counts the run keeps.
#include "engine/engine.h"

namespace tlg {

Mark *Active_Production;
Mark *Head_Point;    // set when production starts
Mark *Active_Notion;        // set anew at every step
int Number_Of_Productions;  // the startwords, then one more per append, one less per removal
long long Total_Productions;  // productions made by substitution; the startwords do not count

void Reset_Productions()
{
    Active_Production = Head_Point = Active_Notion = nullptr;
    Number_Of_Productions = 0;
    Total_Productions = 0;
}

}  // namespace tlg
