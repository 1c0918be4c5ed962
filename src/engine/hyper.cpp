// hyper.cpp — matches the active notion against every hyperrule left-hand side, in the
// grammar's order. Plain marks must be equal; metanotions are bound to stretches that
// the recognizer delivers, and every complete, consistent binding rewrites the notion.
#include "tlgen.h"

namespace tlg {

int Parser_Type;

// ---- Which hyperrules can match -----------------------------------------------------
// A left-hand side that begins with a plain mark can only match a notion that begins
// with the same mark; one that begins with its colon only the empty notion. Untraced
// runs try, in the grammar's order, only those rules and the ones that begin with a
// metanotion; a traced run tries every rule, as its trace shows.

constexpr int FIRST_MARKS = META_BIT;   // plain marks; the colon stands for the empty notion

static Mark **rule_start;     // every hyperrule, in the grammar's order
static int *by_first_mark;    // rule numbers grouped by first mark, each group in order
static int *group_start;      // group of mark c: by_first_mark[group_start[c]..group_start[c+1])
static int *open_rules;       // rules that begin with a metanotion, in order
static int open_rule_count;

static void index_hyperrules()
{
    int rules = 0;
    for (Mark *rule = Begin_Of_Hyperrules; *rule != POINT; rule = Next_Rule(rule)) rules++;
    rule_start = (Mark **)Grow_Heap_Block(rule_start, (std::size_t)rules, sizeof(Mark *));
    by_first_mark = (int *)Grow_Heap_Block(by_first_mark, (std::size_t)rules, sizeof(int));
    open_rules = (int *)Grow_Heap_Block(open_rules, (std::size_t)rules, sizeof(int));
    group_start = (int *)Grow_Heap_Block(group_start, FIRST_MARKS + 1, sizeof(int));
    open_rule_count = 0;
    int count[FIRST_MARKS + 1] = {};
    Mark *rule = Begin_Of_Hyperrules;
    for (int i = 0; i < rules; i++, rule = Next_Rule(rule)) {
        rule_start[i] = rule;
        if (!Is_Metanotion(*rule)) count[*rule + 1]++;
    }
    for (int c = 0; c < FIRST_MARKS; c++) count[c + 1] += count[c];
    for (int c = 0; c <= FIRST_MARKS; c++) group_start[c] = count[c];
    for (int i = 0; i < rules; i++) {
        Mark first = *rule_start[i];
        if (Is_Metanotion(first))
            open_rules[open_rule_count++] = i;
        else
            by_first_mark[count[first]++] = i;
    }
}

// The rules that can match the notion, merged back into the grammar's order.
static void match_candidate_rules(Mark *notion)
{
    Mark first = EON(*notion) ? COLON : *notion;
    const int *fitting = by_first_mark + group_start[first];
    const int *fitting_end = by_first_mark + group_start[first + 1];
    const int *open = open_rules, *open_end = open_rules + open_rule_count;
    while (fitting < fitting_end || open < open_end) {
        int next = (open == open_end || (fitting < fitting_end && *fitting < *open)) ? *fitting++
                                                                                   : *open++;
        Match_To_HyperLHS(notion, rule_start[next]);
    }
}

static const char TOP_DOWN_WARNING[] =
    ">>>> Using the top-down parser rather than the tabular parser.\n"
    "Mutual left recursion in metarules used in right-hand sides of hyperrules\n"
    "may fail to work properly without notice.\n";

void Init_Parser()
{
    Init_Symbol_Rules();
    index_hyperrules();
    Reset_Tabular();
    if (o_Flag) {
        Parser_Type = 1;
        Out_Str(TOP_DOWN_WARNING);
    }
}

void Match_To_Hyperrules(Mark *notion)
{
    if (Parser_Type == 0) Fill_Tables(notion);
    if (!T_Flag)
        match_candidate_rules(notion);
    else
        for (Mark *rule = Begin_Of_Hyperrules; *rule != POINT; rule = Next_Rule(rule)) {
            Out_Str("At: matching active notion to hyperLHS\n");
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
