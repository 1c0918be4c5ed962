// record.cpp — the steps that made the productions of the queue, recorded while asked:
// beside the queue, in its order, the step that made each production; each step refers
// to the step that made the production it rewrote. A step no production and no later
// step refers to is let go at once, so dropped productions leave nothing behind.
#include <cstdlib>
#include <cstring>

#include "derivation/derivation.h"
#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "store/store.h"

namespace tlg {

// ---- The module's state, and its reset ----------------------------------------------

constexpr std::size_t DERIVATION_BUDGET = std::size_t(512) << 20;   // bytes of records at most
constexpr std::size_t MEGABYTE = std::size_t(1) << 20;

bool Record_Derivations;

// The step of each production in the queue, from its head at steps_read on.
static Step **queue_steps;
static std::size_t steps_read, steps_written, steps_room;
static std::uint32_t head_accepted;   // notions of the head accepted so far

static std::size_t budget = DERIVATION_BUDGET;
static std::size_t bytes_used;   // the steps kept and the room of queue_steps
static std::size_t steps_kept;
static bool given_up;

static void let_go_of_all();

void Reset_Record()
{
    let_go_of_all();
    Record_Derivations = false;
    budget = DERIVATION_BUDGET;
    given_up = false;
}

void Set_Derivation_Budget(std::size_t bytes) { budget = bytes; }
bool Derivations_Given_Up() { return given_up; }
std::size_t Steps_Kept() { return steps_kept; }

// ---- Steps --------------------------------------------------------------------------

// What the heap takes for a block of size bytes: a word of its own beside it, in steps of
// 16 bytes, 32 at least, as the C library's allocator does; so the budget bounds the
// memory the steps take, not only what they ask for.
static std::size_t heap_share(std::size_t size)
{
    constexpr std::size_t HEADER = sizeof(std::size_t), STEP = 16, LEAST = 32;
    std::size_t share = (size + HEADER + STEP - 1) / STEP * STEP;
    return share < LEAST ? LEAST : share;
}

static std::size_t step_size(Step_Kind kind, std::size_t count)
{
    switch (kind) {
    case HYPERRULE_STEP: return sizeof(Step) + count * sizeof(Bound_Stretch);
    case EXPANSION_STEP: return sizeof(Step) + (1 + count) * sizeof(Mark);
    case STARTWORD_STEP: break;
    }
    return sizeof(Step) + sizeof(long) + count * sizeof(Mark);
}

// A step no longer referred to is let go, and with it its share in its parent.
static void release(Step *step)
{
    while (step != nullptr && --step->refs == 0) {
        Step *parent = step->parent;
        bytes_used -= heap_share(step_size(step->kind, step->count));
        steps_kept--;
        std::free(step);
        step = parent;
    }
}

static void let_go_of_all()
{
    for (std::size_t i = steps_read; i < steps_written; i++) release(queue_steps[i]);
    std::free(queue_steps);
    queue_steps = nullptr;
    steps_read = steps_written = steps_room = 0;
    head_accepted = 0;
    bytes_used = steps_kept = 0;
}

// Past the budget the records are let go and the run goes on without them; it says so
// once. The line goes where the run's output goes.
static void give_up()
{
    let_go_of_all();
    Record_Derivations = false;
    given_up = true;
    Out_Printf(">>>> Derivations would take more than %zu MB: the run goes on without them\n",
               budget / MEGABYTE);
}

// A new step of the kind, with room for count items behind it, or null when the budget
// would be exceeded.
static Step *new_step(Step_Kind kind, std::size_t count, std::uint32_t accepted)
{
    std::size_t size = step_size(kind, count);
    if (heap_share(size) > budget - bytes_used || count > UINT32_MAX) {
        give_up();
        return nullptr;
    }
    Step *step = (Step *)std::malloc(size);
    if (step == nullptr) Heap_Exhausted();
    bytes_used += heap_share(size);
    steps_kept++;
    step->parent = nullptr;
    step->alternative = nullptr;
    step->refs = 1;   // the production it made, about to join the queue
    step->accepted = accepted;
    step->count = (std::uint32_t)count;
    step->kind = kind;
    return step;
}

// The queue's steps are closed up once the removed ones are half the room, so that each
// is moved a constant number of times on average.
static bool join_queue(Step *step)
{
    if (steps_written == steps_room) {
        if (steps_read > 0 && steps_read >= steps_room / 2) {
            std::memmove(queue_steps, queue_steps + steps_read,
                         (steps_written - steps_read) * sizeof *queue_steps);
            steps_written -= steps_read;
            steps_read = 0;
        } else {
            std::size_t room = 2 * steps_room + 64;
            std::size_t more = (room - steps_room) * sizeof *queue_steps;
            if (more > budget - bytes_used) {
                release(step);
                give_up();
                return false;
            }
            queue_steps = (Step **)Grow_Heap_Block(queue_steps, room, sizeof *queue_steps);
            bytes_used += more;
            steps_room = room;
        }
    }
    queue_steps[steps_written++] = step;
    return true;
}

// ---- The hooks of the engine ----------------------------------------------------------

// Each startword is a production of the queue made by no step; its marks and line are
// kept, since the queue's productions move and are overwritten.
void Note_Startwords(const Mark *first, int count)
{
    for (int i = 0; i < count; i++) {
        const Mark *point = first;
        while (*point != POINT) point++;
        Step *step = new_step(STARTWORD_STEP, (std::size_t)(point - first), 0);
        if (step == nullptr) return;
        const Mark_Place *place = Place_Of_Mark(first);
        *(long *)(step + 1) = place ? place->line : 0;
        std::memcpy(Startword_Marks(step), first, (std::size_t)(point - first) * sizeof(Mark));
        if (!join_queue(step)) return;
        first = point + 1;
    }
    head_accepted = 0;
}

// The production just appended rewrote the head's active notion: by an alternative of a
// hyperrule, whose metanotions are bound on the stack to stretches of that notion, or, when
// the alternative copied is the head's own rest, by the one alternative of a metarule that
// the stack binds the expanded metanotion to.
void Note_Derived_Production(const Mark *alternative)
{
    Step *step;
    if (alternative >= End_Of_Hyperrules) {
        const Metabinding *expanded = metabinding;
        std::size_t length = (std::size_t)(expanded->past - expanded->first);
        step = new_step(EXPANSION_STEP, length, head_accepted);
        if (step == nullptr) return;
        step->alternative = expanded->first;
        *(Mark *)(step + 1) = expanded->metanotion;
        std::memcpy(Expansion_Marks(step), expanded->first, length * sizeof(Mark));
    } else {
        step = new_step(HYPERRULE_STEP, (std::size_t)(_mbind_ff - metabinding), head_accepted);
        if (step == nullptr) return;
        step->alternative = alternative;
        Bound_Stretch *stretch = Step_Stretches(step);
        for (const Metabinding *b = metabinding; b < _mbind_ff; b++, stretch++) {
            stretch->metanotion = b->metanotion;
            stretch->offset = (std::uint32_t)(b->first - Active_Notion);
            stretch->length = b->past ? (std::uint32_t)(b->past - b->first) : 0;
        }
    }
    step->parent = queue_steps[steps_read];
    step->parent->refs++;
    join_queue(step);
}

void Note_Accepted_Notion() { head_accepted++; }

// The head leaves the queue; the next production's front is what its parent had
// accepted when it was made.
void Note_Head_Removed()
{
    release(queue_steps[steps_read++]);
    head_accepted = steps_read < steps_written ? queue_steps[steps_read]->accepted : 0;
}

const Step *Head_Step()
{
    return Record_Derivations && steps_read < steps_written ? queue_steps[steps_read] : nullptr;
}

}  // namespace tlg
