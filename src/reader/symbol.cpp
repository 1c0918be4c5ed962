// symbol.cpp — the symbol rules: hyperrules whose right-hand side is a lone + or -. They
// are taken out of the hyperrules before production starts, and decide which notions may
// stand as terminal symbols: an empty notion always; any other one must match the
// positive rule, if there is one, and no negative rule.
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "reader/reader.h"
#include "store/store.h"

namespace tlg {

// Left-hand sides each ended by a colon, the list ended by a 0 mark.
static Mark positive_symbol_rule[POSITIVE_ROOM + 1];
static Mark negative_symbol_rule[NEGATIVE_ROOM + 1];
static int negative_used;   // marks before the closing 0 of the negative list

int Working_for_Symbol_Rules;
int Notion_Matches_Rule;

void Reset_Symbol_Rules()
{
    positive_symbol_rule[0] = negative_symbol_rule[0] = END_MARK;
    negative_used = 0;
    Working_for_Symbol_Rules = Notion_Matches_Rule = 0;
}

// The last three marks are a colon, the + or - and the point. The colon is the rule's
// first end-of-notion mark, so the right-hand side is exactly that one mark.
static bool is_symbol_rule(const Mark *rule, const Mark *end)
{
    return end - rule >= 3 && end[-3] == COLON && (end[-2] == '+' || end[-2] == '-');
}

static void append_entry(Mark *list, int at, const Mark *lhs, int length, int room)
{
    if (at + length + 1 > room) Report(SYMBOL_RULES_TOO_LONG_MESSAGE, FATAL);
    std::memcpy(list + at, lhs, (std::size_t)length * sizeof(Mark));
    list[at + length] = COLON;
    list[at + length + 1] = END_MARK;
}

static void take_symbol_rule(const Mark *rule, const Mark *end)
{
    int length = (int)(end - 3 - rule);
    if (end[-2] == '+') {
        if (positive_symbol_rule[0] != END_MARK)
            Out_Printf("%s\n", SECOND_POSITIVE_MESSAGE);
        else
            append_entry(positive_symbol_rule, 0, rule, length, POSITIVE_ROOM);
    } else {
        append_entry(negative_symbol_rule, negative_used, rule, length, NEGATIVE_ROOM);
        negative_used += length + 1;
    }
}

// Close up the store over a rule taken out: what follows moves down by its length.
static void remove_rule(Mark *rule, Mark *end)
{
    Remove_Mark_Places(rule, end);
    std::memmove(rule, end, (std::size_t)(_store_ff - end) * sizeof(Mark));
    End_Of_Hyperrules -= end - rule;
    _store_ff -= end - rule;
}

void Init_Symbol_Rules()
{
    Reset_Symbol_Rules();
    Mark *rule = Begin_Of_Hyperrules;
    while (*rule != POINT) {
        Mark *end = Next_Rule(rule);
        if (!is_symbol_rule(rule, end)) {
            rule = end;
            continue;
        }
        take_symbol_rule(rule, end);
        remove_rule(rule, end);
    }
}

// One match in symbol mode: a complete match only raises Notion_Matches_Rule.
static int matches_symbol_rule(Mark *notion, Mark *entry)
{
    if (T_Flag) Out_Str("Working_for_Symbol_Rules = True\n");
    Working_for_Symbol_Rules = 1;
    Notion_Matches_Rule = 0;
    Match_To_HyperLHS(notion, entry);
    if (T_Flag) Out_Str("Working_for_Symbol_Rules = False\n");
    Working_for_Symbol_Rules = 0;
    return Notion_Matches_Rule;
}

__attribute__((noinline)) static int passes_symbol_rules(Mark *notion)
{
    if (positive_symbol_rule[0] != END_MARK && !matches_symbol_rule(notion, positive_symbol_rule))
        return 0;
    for (Mark *entry = negative_symbol_rule; *entry != END_MARK; entry = Next_Notion(entry))
        if (matches_symbol_rule(notion, entry)) return 0;
    return 1;
}

// Asked at every step that accepts a notion: where no symbol rule was given, at once.
int Can_Be_A_Symbol(Mark *notion)
{
    if (EON(*notion) || (positive_symbol_rule[0] == END_MARK && negative_symbol_rule[0] == END_MARK))
        return 1;
    return passes_symbol_rules(notion);
}

}  // namespace tlg
