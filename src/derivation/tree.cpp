// tree.cpp — the derivation of the head production, built from the steps that made it:
// from its startword on, each step is taken again on the notions still to be worked on,
// first to last, as the queue took it. A hyperrule's step turns the next such notion into
// the notions of its alternative, a free metanotion's step turns it into the notion with
// the metanotion replaced (and replaces it in the notions behind it too), and the notions
// accepted between two steps are the leaves.
#include <cstdlib>
#include <cstring>

#include "derivation/derivation.h"
#include "engine/engine.h"
#include "reader/reader.h"
#include "store/store.h"

namespace tlg {

// ---- The module's state, and its reset ----------------------------------------------

// The derivation built last: its nodes, bindings and texts.
static Derivation_Node *nodes;
static std::size_t node_count, node_room;
static Derivation_Binding *bindings;
static std::size_t binding_count, binding_room;
static Mark *pool;
static std::size_t pool_used, pool_room;
static Derivation derivation;

// While it is built: the steps from the startword on, and the notions still to be worked
// on, the next one on top.
static const Step **chain;
static std::size_t chain_room;
static std::size_t *open_notions;
static std::size_t open_count, open_room;

void Reset_Tree()
{
    std::free(nodes), std::free(bindings), std::free(pool), std::free(chain), std::free(open_notions);
    nodes = nullptr, bindings = nullptr, pool = nullptr, chain = nullptr, open_notions = nullptr;
    node_count = node_room = binding_count = binding_room = pool_used = pool_room = 0;
    chain_room = open_count = open_room = 0;
    derivation = Derivation{};
}

// Room for n more elements in a growable array.
static void *room_for(void *block, std::size_t *room, std::size_t used, std::size_t n,
                      std::size_t element_size)
{
    if (used + n <= *room) return block;
    std::size_t grown = 2 * *room > used + n ? 2 * *room : used + n + 16;
    *room = grown;
    return Grow_Heap_Block(block, grown, element_size);
}

// ---- Texts and nodes ------------------------------------------------------------------

// Append marks to the pool; where they begin. The source may lie in the pool itself.
static std::size_t pool_append(const Mark *from, std::size_t n)
{
    if (n == 0) return pool_used;
    if (pool_used + n > pool_room) {
        std::size_t at = from >= pool && from < pool + pool_used ? (std::size_t)(from - pool) : SIZE_MAX;
        pool = (Mark *)room_for(pool, &pool_room, pool_used, n, sizeof(Mark));
        if (at != SIZE_MAX) from = pool + at;
    }
    std::memmove(pool + pool_used, from, n * sizeof(Mark));
    pool_used += n;
    return pool_used - n;
}

static std::size_t new_nodes(std::size_t n)
{
    nodes = (Derivation_Node *)room_for(nodes, &node_room, node_count, n, sizeof *nodes);
    for (std::size_t i = node_count; i < node_count + n; i++) nodes[i] = Derivation_Node{};
    node_count += n;
    return node_count - n;
}

static void open_notion(std::size_t node)
{
    open_notions = (std::size_t *)room_for(open_notions, &open_room, open_count, 1, sizeof *open_notions);
    open_notions[open_count++] = node;
}

// The notions of the marks from text on, length long, in the pool: they are separated
// by commas (and by the 0 marks an escape may write). Each becomes a new node, in order,
// and they are opened so that the first is worked on next; the first node's index.
static std::size_t notions_of(std::size_t text, std::size_t length, std::size_t *count)
{
    std::size_t n = 1;
    for (std::size_t i = 0; i < length; i++)
        if (pool[text + i] <= COMMA) n++;
    std::size_t first = new_nodes(n);
    std::size_t node = first, start = 0;
    for (std::size_t i = 0; i <= length; i++) {
        if (i < length && pool[text + i] > COMMA) continue;
        nodes[node].text = text + start;
        nodes[node].length = i - start;
        node++, start = i + 1;
    }
    for (std::size_t i = n; i > 0; i--) open_notion(first + i - 1);
    *count = n;
    return first;
}

// The queue's active notion is what of a notion follows its last blank: a blank the
// grammar wrote into a notion cannot be told from one that joins accepted symbols.
static std::size_t active_part(const Derivation_Node *node)
{
    std::size_t start = node->length;
    while (start > 0 && pool[node->text + start - 1] != BLANK) start--;
    return start;
}

static long line_of(const Mark *m)
{
    const Mark_Place *place = Place_Of_Mark(m);
    return place ? place->line : 0;
}

// The first mark of the hyperrule that holds an alternative: no point stands in a rule
// before its own.
static const Mark *rule_of(const Mark *alternative)
{
    const Mark *rule = alternative;
    while (rule > Begin_Of_Hyperrules && rule[-1] != POINT) rule--;
    return rule;
}

// ---- Taking the steps again ------------------------------------------------------------

// A hyperrule's alternative, each bound metanotion replaced by the stretch of the rewritten
// notion it was bound to, becomes the notion's children. A stretch that does not lie in the notion (which the steps
// recorded never give) stands for nothing.
static void take_hyperrule_step(std::size_t at, const Step *step)
{
    std::size_t notion = nodes[at].text, active = notion + active_part(&nodes[at]);
    std::size_t active_length = nodes[at].text + nodes[at].length - active;
    const Bound_Stretch *stretch = Step_Stretches(step);
    bindings = (Derivation_Binding *)room_for(bindings, &binding_room, binding_count, step->count,
                                              sizeof *bindings);
    std::size_t first_binding = binding_count;
    for (std::uint32_t i = 0; i < step->count; i++) {
        bool inside = stretch[i].offset <= active_length &&
                      stretch[i].length <= active_length - stretch[i].offset;
        bindings[binding_count++] = Derivation_Binding{
            stretch[i].metanotion, inside ? active + stretch[i].offset : active, inside ? stretch[i].length : 0};
    }
    // What of the notion stands before its active part stays in front of the alternative,
    // as it stays in the queue's production.
    std::size_t text = pool_append(pool + notion, active - notion);
    for (const Mark *m = step->alternative; !EOA(*m); m++) {
        const Derivation_Binding *bound = nullptr;
        if (Is_Metanotion(*m))
            for (std::size_t b = first_binding; b < binding_count; b++)
                if (bindings[b].metanotion == *m) bound = &bindings[b];
        if (bound)
            pool_append(pool + bound->text, bound->length);
        else
            pool_append(m, 1);
    }
    Derivation_Node *node = &nodes[at];
    node->kind = HYPERRULE_NODE;
    node->line = line_of(rule_of(step->alternative));
    node->bindings = first_binding;
    node->binding_count = step->count;
    std::size_t count;
    std::size_t children = notions_of(text, pool_used - text, &count);
    nodes[at].children = children;
    nodes[at].child_count = count;
}

// The text from the mark from on, length long, with every occurrence of m replaced by the
// expansion's marks: appended to the pool; where it begins.
static std::size_t replaced_text(std::size_t from, std::size_t length, Mark m, const Step *step)
{
    std::size_t text = pool_used;
    for (std::size_t i = 0; i < length; i++) {
        if (pool[from + i] == m)
            pool_append(Expansion_Marks(step), step->count);
        else
            pool_append(pool + from + i, 1);
    }
    return text;
}

static bool holds(const Derivation_Node *node, Mark m)
{
    for (std::size_t i = 0; i < node->length; i++)
        if (pool[node->text + i] == m) return true;
    return false;
}

// A free metanotion's expansion: the notion becomes one with every occurrence of the
// metanotion from its active part on replaced by the alternative as primed, and so do the
// notions still to be worked on behind it, as the queue copied them.
static void take_expansion_step(std::size_t at, const Step *step)
{
    Mark m = Expanded_Metanotion(step);
    for (std::size_t i = 0; i < open_count; i++) {
        Derivation_Node *later = &nodes[open_notions[i]];
        if (!holds(later, m)) continue;
        std::size_t text = replaced_text(later->text, later->length, m, step);
        later->text = text;
        later->length = pool_used - text;
    }
    std::size_t front = active_part(&nodes[at]);
    std::size_t text = pool_append(pool + nodes[at].text, front);
    replaced_text(nodes[at].text + front, nodes[at].length - front, m, step);
    std::size_t length = pool_used - text;
    bindings = (Derivation_Binding *)room_for(bindings, &binding_room, binding_count, 1, sizeof *bindings);
    bindings[binding_count] = Derivation_Binding{m, pool_append(Expansion_Marks(step), step->count),
                                                 step->count};
    Derivation_Node *node = &nodes[at];
    node->kind = EXPANSION_NODE;
    node->line = line_of(_metarule[Meta_Index(m)]);
    node->bindings = binding_count++;
    node->binding_count = 1;
    std::size_t count;
    std::size_t children = notions_of(text, length, &count);
    nodes[at].children = children;
    nodes[at].child_count = count;
}

// The startword's notions, under a node of its own when there are several.
static void take_startword(const Step *step)
{
    std::size_t text = pool_append(Startword_Marks(step), step->count);
    std::size_t count;
    std::size_t first = notions_of(text, step->count, &count);
    if (count == 1) {
        derivation.root = first;
        return;
    }
    std::size_t root = new_nodes(1);
    nodes[root].kind = STARTWORD_NODE;
    nodes[root].line = Startword_Line(step);
    nodes[root].text = text;
    nodes[root].length = step->count;
    nodes[root].children = first;
    nodes[root].child_count = count;
    derivation.root = root;
}

const Derivation *Derive_Head(const Mark *front)
{
    const Step *head = Head_Step();
    if (head == nullptr) return nullptr;
    node_count = binding_count = pool_used = open_count = 0;
    std::size_t steps = 0;
    for (const Step *s = head; s != nullptr; s = s->parent) steps++;
    chain = (const Step **)room_for(chain, &chain_room, 0, steps, sizeof *chain);
    std::size_t i = steps;
    for (const Step *s = head; s != nullptr; s = s->parent) chain[--i] = s;
    take_startword(chain[0]);
    std::uint32_t accepted = 0;
    for (i = 1; i < steps && open_count > 0; i++) {
        for (; accepted < chain[i]->accepted && open_count > 1; accepted++) open_count--;
        std::size_t at = open_notions[--open_count];
        if (chain[i]->kind == HYPERRULE_STEP)
            take_hyperrule_step(at, chain[i]);
        else
            take_expansion_step(at, chain[i]);
    }
    std::size_t front_length = 0;
    if (front != nullptr)
        while (front[front_length] != END_MARK) front_length++;
    std::size_t length = (std::size_t)(Head_Point - Active_Production);
    derivation.sentence = pool_append(front, front_length);
    pool_append(Active_Production, length);
    derivation.sentence_length = front_length + length;
    derivation.nodes = nodes;
    derivation.node_count = node_count;
    derivation.bindings = bindings;
    derivation.marks = pool;
    return &derivation;
}

}  // namespace tlg
