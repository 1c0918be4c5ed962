// hyper.cpp — matches the active notion against every hyperrule left-hand side, in the
// grammar's order. Plain marks must be equal; metanotions are bound to stretches that
// the recognizer delivers, and every complete, consistent binding rewrites the notion.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "platform.h"
#include "reader/reader.h"
#include "recognizers/recognizers.h"
#include "store/store.h"

namespace tlg {

// ---- The module's state, and its reset ----------------------------------------------

int Parser_Type;
static Mark *unprepared_notion;   // untraced: the notion the recognizer is still to be told of

// The index of the hyperrules (below).
constexpr int BYTE_MARKS = META_BIT;   // the marks of characters lie below it

// A node of the trie of fronts, with all that a walk through it reads.
struct Index_Node {
    // Rule numbers in by_front, each group in order: from open_first the rules whose
    // front ends here before a metanotion, from colon_first those plain up to their colon
    // here, up to colon_last.
    int open_first, colon_first, colon_last;
    int sole_rule;        // the one rule whose front passes through or ends here, or -1
    int only_child;       // its one child, -1 for none, MANY_CHILDREN for several
    // From a node with one child, the path on through nodes where no front ends and that
    // have one child each: its marks (a run of one left-hand side, from chain_label) and
    // where it ends. chain_marks 0 where the node has no such path.
    int chain_marks, chain_end;
    const Mark *chain_label;
};

struct Rule_Index {
    Mark **rule_start;        // every hyperrule, in the grammar's order
    int rules;
    // The trie of the left-hand sides' leading plain marks: node 0 is the empty front.
    std::uint64_t *child_key; // open addressing: parent node and mark, packed; 0 is free
    int *child_node;
    std::size_t child_entries;  // a power of two
    int nodes;
    Index_Node *node;
    int first_child[BYTE_MARKS];  // the root's child along each mark below 128, or -1
    bool no_open_root;        // no left-hand side begins with a metanotion
    int *by_front;
    int *candidates;          // the rules a notion can match, gathered
};
constexpr int MANY_CHILDREN = -2;
static Rule_Index index_of;

// The failures remembered (below). A metanotion whose failures are remembered has a
// column of its own in the left-hand side's table of failures.
constexpr int NOT_REMEMBERED = -1;
constexpr int LETTER_KEYS = 32;   // the low five bits of a metanotion's letter
constexpr int METANOTION_KEYS = LETTER_KEYS * (MAX_PRIMES + 1);
constexpr std::size_t MOST_FAILURES = std::size_t(1) << 20;   // places remembered at most

static long long complete_matches;   // of the run so far, in both modes

static struct {
    Mark *first_metanotion;   // the first metanotion of the match under way
    Mark *first_place;        // where the notion stood when it was met
    long long matches_begun;      // matches that met a metanotion, this one included
    long long match_with_stamp;   // the last of them to take a stamp
    const Mark *columns_of;   // the first metanotion of the left-hand side column_at is of
    int *column_at;           // column of each mark from columns_of on, or NOT_REMEMBERED
    std::size_t column_at_size;
    int columns;
    // A failure at the place act of column c is kept as failed_at[act * columns + c]
    // equal to match_stamp, which each match takes anew, so nothing is ever cleared.
    unsigned *failed_at;
    std::size_t failed_at_size;
    unsigned match_stamp;
    // The last mark of the left-hand side where each of its metanotions stands.
    int last_at[METANOTION_KEYS];
} memo;

void Reset_Matcher()
{
    Parser_Type = 0;
    unprepared_notion = nullptr;
    std::free(index_of.rule_start), std::free(index_of.child_key), std::free(index_of.child_node);
    std::free(index_of.by_front), std::free(index_of.candidates), std::free(index_of.node);
    index_of = {};
    complete_matches = 0;
    std::free(memo.column_at), std::free(memo.failed_at);
    memo = {};
}

// ---- Which hyperrules can match -----------------------------------------------------
// A left-hand side whose plain front (its marks before the first metanotion or the
// colon) is not a front of the notion cannot match it, and one that is plain up to its
// colon matches only the notion with the same marks. The fronts stand in a trie; a notion
// walks down it along its own marks and gathers, at each node, the rules whose front ends
// there with a metanotion, and where the notion ends, those whose front ends with the
// colon. Where only one rule is left below a node, the walk stops and that rule is tried
// from there: comparing the rest of its front is what the walk would do. Untraced runs try
// only those rules, in the grammar's order; a traced run tries every rule, as its trace
// shows.

static std::uint64_t child_key(int parent, Mark m) { return (std::uint64_t)(parent + 1) << 16 | m; }

static std::size_t child_entry(std::uint64_t key)
{
    return (std::size_t)((key * 0x9E3779B97F4A7C15ull) >> 32) & (index_of.child_entries - 1);
}

// The node behind parent along m, or -1.
static int child_in_table(int parent, Mark m)
{
    std::uint64_t key = child_key(parent, m);
    for (std::size_t entry = child_entry(key);; entry = (entry + 1) & (index_of.child_entries - 1)) {
        if (index_of.child_key[entry] == key) return index_of.child_node[entry];
        if (index_of.child_key[entry] == 0) return -1;
    }
}

static int add_child(int parent, Mark m)
{
    int node = child_in_table(parent, m);
    if (node >= 0) return node;
    std::uint64_t key = child_key(parent, m);
    std::size_t entry = child_entry(key);
    while (index_of.child_key[entry] != 0) entry = (entry + 1) & (index_of.child_entries - 1);
    index_of.child_key[entry] = key;
    return index_of.child_node[entry] = index_of.nodes++;
}

// hyperrule -> {plain mark} (metanotion ... | ':') ...: the group of the rule's front,
// two a node: 2 * node for a metanotion behind the front, 2 * node + 1 for the colon.
static int front_group(const Mark *lhs)
{
    int node = 0;
    for (; !Is_Metanotion(*lhs) && *lhs != COLON; lhs++) node = add_child(node, *lhs);
    return 2 * node + (*lhs == COLON ? 1 : 0);
}

static bool front_ends_at(const Index_Node &node) { return node.open_first != node.colon_last; }

// hyperrule -> {plain mark} ...: along each rule's front again, the marks that lead to
// the nodes (kept for the chains) and the rules below each node.
static void follow_fronts(const Mark **label, int *rules_below)
{
    Rule_Index &x = index_of;
    for (int i = 0; i < x.rules; i++) {
        int node = 0;
        rules_below[0]++, x.node[0].sole_rule = i;
        for (const Mark *lhs = x.rule_start[i]; !Is_Metanotion(*lhs) && *lhs != COLON; lhs++) {
            node = child_in_table(node, *lhs);
            label[node] = lhs;
            rules_below[node]++, x.node[node].sole_rule = i;
        }
    }
    for (int node = 0; node < x.nodes; node++)
        if (rules_below[node] != 1) x.node[node].sole_rule = -1;
}

// The children of each node, and the paths that need no choice.
static void find_children_and_chains(const Mark **label)
{
    Rule_Index &x = index_of;
    for (int node = 0; node < x.nodes; node++) x.node[node].only_child = -1;
    for (int m = 0; m < BYTE_MARKS; m++) x.first_child[m] = -1;
    for (std::size_t entry = 0; entry < x.child_entries; entry++) {
        if (x.child_key[entry] == 0) continue;
        int parent = (int)(x.child_key[entry] >> 16) - 1, child = x.child_node[entry];
        Mark m = (Mark)x.child_key[entry];
        Index_Node &n = x.node[parent];
        n.only_child = n.only_child == -1 ? child : MANY_CHILDREN;
        if (parent == 0 && m < BYTE_MARKS) x.first_child[m] = child;
    }
    for (int node = 0; node < x.nodes; node++) {
        Index_Node &n = x.node[node];
        n.chain_marks = 0, n.chain_end = node, n.chain_label = nullptr;
        int c = n.only_child;
        if (c < 0) continue;
        int marks = 1;
        while (!front_ends_at(x.node[c]) && x.node[c].only_child >= 0) c = x.node[c].only_child, marks++;
        n.chain_marks = marks, n.chain_end = c, n.chain_label = label[n.only_child];
    }
}

static void index_hyperrules()
{
    int rules = 0, marks = 0;
    for (Mark *rule = Begin_Of_Hyperrules; *rule != POINT; rule = Next_Rule(rule)) {
        rules++;
        for (Mark *p = rule; !Is_Metanotion(*p) && *p != COLON; p++) marks++;
    }
    Rule_Index &x = index_of;
    x.rules = rules;
    x.rule_start = (Mark **)Grow_Heap_Block(x.rule_start, (std::size_t)rules, sizeof(Mark *));
    for (x.child_entries = 16; x.child_entries < 2 * (std::size_t)marks + 2;) x.child_entries *= 2;
    x.child_key = (std::uint64_t *)Grow_Heap_Block(x.child_key, x.child_entries, sizeof(std::uint64_t));
    x.child_node = (int *)Grow_Heap_Block(x.child_node, x.child_entries, sizeof(int));
    std::memset(x.child_key, 0, x.child_entries * sizeof(std::uint64_t));
    x.nodes = 1;
    int *group = (int *)Grow_Heap_Block(nullptr, (std::size_t)rules, sizeof(int));
    Mark *rule = Begin_Of_Hyperrules;
    for (int i = 0; i < rules; i++, rule = Next_Rule(rule)) {
        x.rule_start[i] = rule;
        group[i] = front_group(rule);
    }
    // The groups in by_front, node after node, each in the grammar's order.
    std::size_t groups = 2 * (std::size_t)x.nodes;
    int *group_start = (int *)Grow_Heap_Block(nullptr, groups + 1, sizeof(int));
    std::memset(group_start, 0, (groups + 1) * sizeof(int));
    for (int i = 0; i < rules; i++) group_start[group[i] + 1]++;
    for (std::size_t g = 0; g < groups; g++) group_start[g + 1] += group_start[g];
    x.by_front = (int *)Grow_Heap_Block(x.by_front, (std::size_t)rules, sizeof(int));
    x.candidates = (int *)Grow_Heap_Block(x.candidates, (std::size_t)rules, sizeof(int));
    x.node = (Index_Node *)Grow_Heap_Block(x.node, (std::size_t)x.nodes, sizeof(Index_Node));
    for (int node = 0; node < x.nodes; node++) {
        Index_Node &n = x.node[node];
        n.open_first = group_start[2 * node], n.colon_first = group_start[2 * node + 1];
        n.colon_last = group_start[2 * node + 2];
    }
    for (int i = 0; i < rules; i++) x.by_front[group_start[group[i]]++] = i;
    x.no_open_root = x.node[0].open_first == x.node[0].colon_first;
    std::free(group_start), std::free(group);
    const Mark **label = (const Mark **)Grow_Heap_Block(nullptr, (std::size_t)x.nodes, sizeof(Mark *));
    int *rules_below = (int *)std::calloc((std::size_t)x.nodes, sizeof(int));
    if (rules_below == nullptr) Heap_Exhausted();
    follow_fronts(label, rules_below);
    find_children_and_chains(label);
    std::free(label), std::free(rules_below);
}

// The rules of one group, from first up to last, behind those gathered; in_order stays
// true while each rule gathered comes after the one before.
static inline void gather(int first, int last, int &found, bool &in_order)
{
    const Rule_Index &x = index_of;
    for (int i = first; i < last; i++) {
        int r = x.by_front[i];
        if (found > 0 && r < x.candidates[found - 1]) in_order = false;
        x.candidates[found++] = r;
    }
}

// The node behind node along the notion's marks from p on, or -1; p is left on the last
// mark it went along.
static inline int next_node(int node, const Mark *&p)
{
    const Rule_Index &x = index_of;
    const Index_Node &n = x.node[node];
    if (n.only_child != MANY_CHILDREN) {
        int marks = n.chain_marks;
        if (marks == 0) return -1;
        // A path that needs no choice: its marks compared at once. A notion's terminator
        // is no mark of a front, so the comparison stops there.
        const Mark *label = n.chain_label;
        int i = 0;
        while (i < marks && p[i] == label[i]) i++;
        if (i < marks) return -1;
        p += marks - 1;
        return n.chain_end;
    }
    if (node == 0 && *p < BYTE_MARKS) return x.first_child[*p];
    return child_in_table(node, *p);
}

// notion -> {mark} terminator, walked down the trie of fronts
// The rules that can match the notion, tried in the grammar's order.
__attribute__((noinline)) static void match_candidate_rules(Mark *notion)
{
    const Rule_Index &x = index_of;
    int found = 0, node = 0;
    bool in_order = true;
    for (const Mark *p = notion;; p++) {
        const Index_Node &n = x.node[node];
        if (n.sole_rule >= 0 && found == 0) {
            // The marks walked are the rule's own: it is compared from where they end.
            Match_To_HyperLHS((Mark *)p, x.rule_start[n.sole_rule] + (p - notion));
            return;
        }
        gather(n.open_first, n.colon_first, found, in_order);
        if (EON(*p)) {
            gather(n.colon_first, n.colon_last, found, in_order);
            break;
        }
        node = next_node(node, p);
        if (node < 0) break;
    }
    if (!in_order) std::sort(x.candidates, x.candidates + found);
    for (int i = 0; i < found; i++) Match_To_HyperLHS(notion, x.rule_start[x.candidates[i]]);
}

static const char TOP_DOWN_WARNING[] =
    ">>>> Using the top-down parser rather than the tabular parser.\n"
    "Mutual left recursion in metarules used in right-hand sides of hyperrules\n"
    "may fail to work properly without notice.\n";

void Init_Parser()
{
    Init_Symbol_Rules();
    index_hyperrules();
    Measure_Plain_Runs();
    memo.columns_of = nullptr;   // a new grammar's left-hand sides may lie where the last one's did
    Parser_Type = o_Flag ? 1 : 0;
    if (o_Flag) Out_Str(TOP_DOWN_WARNING);
}

// The recognizer of the run told of the notion it works on from now on.
static void prepare_recognizer(Mark *notion)
{
    if (Parser_Type == 0)
        Fill_Tables(notion);
    else
        Anchor_Notion(notion);
}

// The reference way: the recognizer told of the notion first, as its trace shows, then
// every hyperrule tried.
__attribute__((noinline)) static void match_every_rule(Mark *notion)
{
    prepare_recognizer(notion);
    for (Mark *rule = Begin_Of_Hyperrules; *rule != POINT; rule = Next_Rule(rule)) {
        Out_Str("At: matching active notion to hyperLHS\n");
        Match_To_HyperLHS(notion, rule);
    }
}

__attribute__((noinline)) static void dump_queue_after_match()
{
    Clock(OFF);
    Dump_Queue("from Match_To_Hyperrules");
    Clock(ON);
}

// Untraced, the recognizer is told of the notion only when a metanotion of a left-hand
// side is first met in it, by a hyperrule or by a symbol rule: most notions meet none.
void Match_To_Hyperrules(Mark *notion)
{
    if (Shortcuts_Allowed()) {
        unprepared_notion = notion;
        // Most notions are symbols whose first mark begins no front.
        const Rule_Index &x = index_of;
        if (!(*notion < BYTE_MARKS && x.first_child[*notion] < 0 && x.no_open_root && !EON(*notion)))
            match_candidate_rules(notion);
    } else {
        match_every_rule(notion);
    }
    if (P_Flag) dump_queue_after_match();
}

// ---- Failures remembered ------------------------------------------------------------
// Where a left-hand side comes to a metanotion and no metanotion bound so far occurs
// again from there on, whether the rest matches from a place of the notion depends on
// that place alone: the bindings it could disagree with are not looked at again. A place
// where the rest made no complete match is remembered for the left-hand side and notion
// under way and not tried again; a place where it made one is tried each time, since
// each time it makes productions of its own. Traced runs try every place, as their trace
// shows.
//
// Such a metanotion has a column (but for the last metanotion, see find_columns). The match
// begins with an empty stack, so the bindings on it are those of the metanotions met
// before. A rest that begins with plain marks is compared up to its first metanotion
// before any column is looked at, so a place that fails on them costs no more than it did.

// Letter and primes of a metanotion mark. Two marks that differ only in bit 15 share a
// key, so a column is only ever left out that could have been kept.
static int key_of(Mark m)
{
    return (int)((unsigned)(m - 'A') % LETTER_KEYS) * (MAX_PRIMES + 1) + Primes_Of(m);
}

static void next_match_stamp()
{
    if (++memo.match_stamp != 0) return;
    // The stamps went round: entries kept in earlier rounds could be taken for new ones.
    if (memo.failed_at != nullptr) std::memset(memo.failed_at, 0, memo.failed_at_size * sizeof *memo.failed_at);
    memo.match_stamp = 1;
}

// The first metanotion of a left-hand side is met with the stack empty: the match that
// begins there keeps its own failures. Most matches never come to a second metanotion,
// so what they need is set up when they do.
static void begin_remembering(Mark *act_not_ptr, Mark *hypLHS_ptr)
{
    memo.first_metanotion = hypLHS_ptr;
    memo.first_place = act_not_ptr;
    memo.matches_begun++;
}

// left-hand side -> {plain mark | metanotion} ':', from its first metanotion on
// The columns of the left-hand side, found when a match of it first comes to a second
// metanotion: a metanotion has a column when no metanotion before it comes again from it
// on, and another metanotion follows it. Behind the last one the rest is its stretches
// and plain marks, tried again at no more cost than a look at a column.
static void find_columns()
{
    const Mark *lhs = memo.first_metanotion;
    int length = 0, last_metanotion = 0;
    for (; lhs[length] != COLON; length++)
        if (Is_Metanotion(lhs[length])) memo.last_at[key_of(lhs[length])] = last_metanotion = length;
    if ((std::size_t)length > memo.column_at_size) {
        memo.column_at_size = 2 * (std::size_t)length;
        memo.column_at = (int *)Grow_Heap_Block(memo.column_at, memo.column_at_size, sizeof(int));
    }
    memo.columns = 0;
    int reach = -1;   // the last place of any metanotion met before
    for (int i = 0; i < length; i++) {
        if (!Is_Metanotion(lhs[i])) continue;
        memo.column_at[i] = reach < i && i < last_metanotion ? memo.columns++ : NOT_REMEMBERED;
        if (memo.last_at[key_of(lhs[i])] > reach) reach = memo.last_at[key_of(lhs[i])];
    }
    memo.columns_of = lhs;
}

// Keep a failure: its entry is made when it is first needed, up to what is kept at most.
static void remember_failure(std::size_t index)
{
    if (index >= memo.failed_at_size) {
        if (index >= MOST_FAILURES) return;
        std::size_t size = 2 * memo.failed_at_size > index ? 2 * memo.failed_at_size : index + 1;
        if (size > MOST_FAILURES) size = MOST_FAILURES;
        memo.failed_at = (unsigned *)Grow_Heap_Block(memo.failed_at, size, sizeof *memo.failed_at);
        std::memset(memo.failed_at + memo.failed_at_size, 0, (size - memo.failed_at_size) * sizeof *memo.failed_at);
        memo.failed_at_size = size;
    }
    memo.failed_at[index] = memo.match_stamp;
}

// A later metanotion of the left-hand side under way: matched through it, unless its
// column failed at this place before.
static void match_via_remembered(Mark m, Mark *act_not_ptr, Mark *hypLHS_ptr)
{
    if (memo.match_with_stamp != memo.matches_begun) {
        next_match_stamp();
        memo.match_with_stamp = memo.matches_begun;
        if (memo.columns_of != memo.first_metanotion) find_columns();
    }
    int column = memo.column_at[hypLHS_ptr - memo.first_metanotion];
    if (column == NOT_REMEMBERED) {
        Match_Via_Metanotion(m, act_not_ptr, hypLHS_ptr);
        return;
    }
    // A remembered place lies in the notion at or behind where its match began.
    CHECK_INVARIANT(act_not_ptr >= memo.first_place &&
                        act_not_ptr <= Notion_Terminator(memo.first_place),
                    "hyper");
    std::size_t index =
        (std::size_t)(act_not_ptr - memo.first_place) * (std::size_t)memo.columns + (std::size_t)column;
    if (index < memo.failed_at_size && memo.failed_at[index] == memo.match_stamp) return;
    long long before = complete_matches;
    Match_Via_Metanotion(m, act_not_ptr, hypLHS_ptr);
    if (complete_matches == before) remember_failure(index);
}

long long Matches_Completed() { return complete_matches; }

static void trace_step(const Mark *act_not_ptr, const Mark *hypLHS_ptr)
{
    Clock(OFF);
    Out_Str("Match_To_HyperLHS\n");
    Dump_Rule("act_not_ptr", act_not_ptr);
    Dump_Rule("hypLHS_ptr", hypLHS_ptr);
    Out_Char('\n');
    Clock(ON);
}

// left-hand side ... ':' against notion ... terminator (a mark of 0 to 4)
// The left-hand side has reached its colon: the match is complete if the notion ends
// here too.
static void finish_match(Mark *act_not_ptr, Mark *colon)
{
    if (T_Flag) Out_Str("At: hyperLHS finished\n");
    if (!EON(*act_not_ptr)) {
        if (T_Flag) Out_Str("At: act_not not finished; match failed\n");
        return;
    }
    complete_matches++;
    if (Working_for_Symbol_Rules) {
        Notion_Matches_Rule = 1;
        return;
    }
    if (T_Flag) Out_Str("At: act_not also finished: copy_subst\n");
    Copy_And_Substitute_Metabindings(colon + 1, Active_Notion, act_not_ptr);
}

// The left-hand side has come to its metanotion m at act_not_ptr in the notion, in a
// traced run: every place is tried, as the trace shows.
static void match_metanotion_traced(Mark m, Mark *act_not_ptr, Mark *hypLHS_ptr)
{
    Out_Str("At: found a metanotion in a hyperLHS\n");
    if (_mbind_ff == metabinding) begin_remembering(act_not_ptr, hypLHS_ptr);
    Match_Via_Metanotion(m, act_not_ptr, hypLHS_ptr);
}

// The same, untraced, where the match under way meets its first metanotion, or the
// recognizer is still to be told of the notion.
__attribute__((noinline)) static void match_first_metanotion(Mark m, Mark *act_not_ptr, Mark *hypLHS_ptr)
{
    if (unprepared_notion != nullptr) {
        prepare_recognizer(unprepared_notion);
        unprepared_notion = nullptr;
    }
    if (_mbind_ff != metabinding) {
        match_via_remembered(m, act_not_ptr, hypLHS_ptr);
        return;
    }
    begin_remembering(act_not_ptr, hypLHS_ptr);
    Match_Via_Metanotion(m, act_not_ptr, hypLHS_ptr);
}

// left-hand side -> {plain mark | metanotion} ':', against the notion from act_not_ptr,
// each step traced.
__attribute__((noinline)) static void match_traced(Mark *act_not_ptr, Mark *hypLHS_ptr)
{
    for (;;) {
        trace_step(act_not_ptr, hypLHS_ptr);
        Mark h = *hypLHS_ptr;
        if (Is_Metanotion(h)) {
            match_metanotion_traced(h, act_not_ptr, hypLHS_ptr);
            return;
        }
        if (h == COLON) {
            finish_match(act_not_ptr, hypLHS_ptr);
            return;
        }
        if (h != *act_not_ptr) {
            Trace_Mark_Not_Fitting("At: mark in hyperLHS did not fit anywhere", h);
            return;
        }
        act_not_ptr++, hypLHS_ptr++;
        Out_Str("At H3\n");
    }
}

// left-hand side -> {plain mark | metanotion} ':', against the notion from act_not_ptr
// The same steps as the traced walk, without their trace.
void Match_To_HyperLHS(Mark *act_not_ptr, Mark *hypLHS_ptr)
{
    Check_Stack();
    if (T_Flag) {
        match_traced(act_not_ptr, hypLHS_ptr);
        return;
    }
    for (;; act_not_ptr++, hypLHS_ptr++) {
        Mark h = *hypLHS_ptr;
        if (Is_Metanotion(h)) {
            if (unprepared_notion != nullptr || _mbind_ff == metabinding)
                match_first_metanotion(h, act_not_ptr, hypLHS_ptr);
            else
                match_via_remembered(h, act_not_ptr, hypLHS_ptr);
            return;
        }
        if (h == COLON) {
            finish_match(act_not_ptr, hypLHS_ptr);
            return;
        }
        if (h != *act_not_ptr) return;
    }
}

}  // namespace tlg
