// hyper.cpp — matches the active notion against every hyperrule left-hand side, in the
// grammar's order. Plain marks must be equal; metanotions are bound to stretches that
// the recognizer delivers, and every complete, consistent binding rewrites the notion.
#include "../tlgen.h"

namespace tlg {

int Parser_Type;

static const char TOP_DOWN_WARNING[] =
    ">>>> Using the top-down parser rather than the tabular parser.\n"
    "Mutual left recursion in metarules used in right-hand sides of hyperrules\n"
    "may fail to work properly without notice.\n";

void Init_Parser()
{
    Init_Symbol_Rules();
    if (o_Flag) {
        Parser_Type = 1;
        Out_Str(TOP_DOWN_WARNING);
    }
}

void Match_To_Hyperrules(Mark *notion)
{
    if (Parser_Type == 0) Fill_Tables(notion);
    for (Mark *rule = Begin_Of_Hyperrules; *rule != POINT; rule = Next_Rule(rule)) {
        if (T_Flag) Out_Str("At: matching active notion to hyperLHS\n");
        Match_To_HyperLHS(notion, rule);
    }
    if (P_Flag) {
        Clock(OFF);
        Dump_Queue("from Match_To_Hyperrules");
        Clock(ON);
    }
}

static void trace_step(const Mark *act_not_ptr, const Mark *hypLHS_ptr)
{
    Clock(OFF);
    Out_Str("Match_To_HyperLHS\n");
    Dump_Rule("act_not_ptr", act_not_ptr);
    Dump_Rule("hypLHS_ptr", hypLHS_ptr);
    Out_Char('\n');
    Clock(ON);
}

// The left-hand side has reached its colon: the match is complete if the notion ends
// here too.
static void finish_match(Mark *act_not_ptr, Mark *colon)
{
    if (T_Flag) Out_Str("At: hyperLHS finished\n");
    if (!EON(*act_not_ptr)) {
        if (T_Flag) Out_Str("At: act_not not finished; match failed\n");
        return;
    }
    if (Working_for_Symbol_Rules) {
        Notion_Matches_Rule = 1;
        return;
    }
    if (T_Flag) Out_Str("At: act_not also finished: copy_subst\n");
    Copy_And_Substitute_Metabindings(colon + 1, Active_Notion, act_not_ptr);
}

void Match_To_HyperLHS(Mark *act_not_ptr, Mark *hypLHS_ptr)
{
    Check_Stack();
    for (;;) {
        if (T_Flag) trace_step(act_not_ptr, hypLHS_ptr);
        Mark h = *hypLHS_ptr;
        if (Is_Metanotion(h)) {
            if (T_Flag) Out_Str("At: found a metanotion in a hyperLHS\n");
            Match_Via_Metanotion(h, act_not_ptr, hypLHS_ptr);
            return;
        }
        if (h == COLON) {
            finish_match(act_not_ptr, hypLHS_ptr);
            return;
        }
        if (h != *act_not_ptr) {
            if (T_Flag) {
                Out_Str("At: mark in hyperLHS did not fit anywhere\nmark = ");
                Print_Mark(h);
                Out_Char('\n');
            }
            return;
        }
        act_not_ptr++, hypLHS_ptr++;
        if (T_Flag) Out_Str("At H3\n");
    }
}

}  // namespace tlg
