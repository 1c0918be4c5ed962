// produce.cpp — the generator proper: a first-in, first-out queue of productions in the
// store behind the grammar. Each step works on the head only: it rewrites the head's
// active notion, accepts it as a symbol, or drops the head.
#include <cstring>

#include "../tlgen.h"

namespace tlg {

// The active notion starts after the last blank that stands before the first mark of
// 0 to 4: everything in front of it has been accepted as symbols.
static Mark *find_active_notion(Mark *head)
{
    Mark *start = head;
    for (Mark *p = head; !EON(*p); p++)
        if (*p == BLANK) start = p + 1;
    return start;
}

// Move the rest of the queue down over the head.
static void remove_head()
{
    Mark *next = Next_Rule(Active_Production);
    std::memmove(Active_Production, next, (std::size_t)(_store_ff - next) * sizeof(Mark));
    _store_ff -= next - Active_Production;
    Number_Of_Productions--;
}

static void print_production()
{
    Clock(OFF);
    Print_Time(Time_Used());
    Out_Str(": ");
    Print_Rule(Active_Production);
    Out_Char('\n');
    Clock(ON);
}

// One step on the head production.
static void step()
{
    int before = Number_Of_Productions;
    Active_Notion = find_active_notion(Active_Production);
    if (!Expand_Leftmost_Free_Metanotion(Active_Notion)) Match_To_Hyperrules(Active_Notion);
    if (Number_Of_Productions > before) {
        remove_head();
        return;
    }
    if (!Can_Be_A_Symbol(Active_Notion)) {
        remove_head();
        return;
    }
    // The mark that ends an accepted notion becomes the blank that joins it to the next.
    // That is the head's first comma, or a 0 mark written through the escape: changing
    // the comma behind such a notion instead would leave the same notion active forever.
    Mark *end = Next_Notion(Active_Notion) - 1;
    if (*end != POINT) {
        *end = BLANK;
        return;
    }
    print_production();
    remove_head();
}

void Produce()
{
    Init_Parser();
    Active_Production = End_Of_Hyperrules;
    Clock(ON);
    while (Number_Of_Productions > 0) step();
    Clock(OFF);
}

}  // namespace tlg
