// produce.cpp — the generator proper: a first-in, first-out queue of productions in the
// store behind the grammar. Each step works on the head only: it rewrites the head's
// active notion, accepts it as a symbol, or drops the head.
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include "platform.h"
#include "tlgen.h"

namespace tlg {

// The active notion starts after the last blank that stands before the first mark of
// 0 to 4: everything in front of it has been accepted as symbols. No such mark stands
// before the blank that joined the last accepted notion, so the search starts there.
static Mark *accepted_up_to;   // just past the last joining blank of the head, or the head

static Mark *find_active_notion()
{
    Mark *start = accepted_up_to;
    for (Mark *p = start; !EON(*p); p++)
        if (*p == BLANK) start = p + 1;
    return start;
}

// Whether removed heads are closed up after every removal (the growth trace prints
// addresses, which then are those of a queue that always starts at the same place).
static bool close_every_removal;

// The next production becomes the head. The removed heads, from End_Of_Hyperrules up to
// the head, are closed up only when they outweigh the live queue, so that each mark is
// moved a constant number of times on average, however long the queue grows.
// The head's point is found once for each head: its marks do not move, and no step
// changes its length.
static void find_head_point() { Head_Point = Next_Rule(Active_Production) - 1; }

static void remove_head()
{
    Active_Production = accepted_up_to =
        Store_Drop_Head(End_Of_Hyperrules, Active_Production, Head_Point + 1, close_every_removal);
    Number_Of_Productions--;
    if (Number_Of_Productions > 0) find_head_point();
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
    Active_Notion = find_active_notion();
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
        accepted_up_to = end + 1;
        return;
    }
    print_production();
    remove_head();
}

static void *produce_on_this_stack(void *)
{
    Init_Parser();
    Active_Production = accepted_up_to = End_Of_Hyperrules;
    find_head_point();
    close_every_removal = M_Flag;
    Clock(ON);
    while (Number_Of_Productions > 0) step();
    Clock(OFF);
    return nullptr;
}

// ---- The stack of the production phase ----------------------------------------------
// Matching and both recognizers recurse as deep as the notions are long, so production
// runs on a stack of its own, as large as can be had; its pages are only taken as the
// recursion reaches them.

std::uintptr_t Stack_Floor;

// Room the deepest guarded call may still need below the floor: the traces and the
// output they make run beneath the last check. A small stack keeps a quarter of itself.
constexpr std::size_t STACK_MARGIN = 1 << 20;
constexpr std::size_t STACK_SIZES[] = {std::size_t(8) << 30, std::size_t(1) << 30,
                                       std::size_t(256) << 20};

void Stack_Exhausted()
{
    Out_Str("\n\n>>>> Recursion too deep: out of stack space <<<<\n");
    Exit_Run(1);
}

static std::uintptr_t floor_of(std::uintptr_t low, std::size_t size)
{
    return low + (size / 4 < STACK_MARGIN ? size / 4 : STACK_MARGIN);
}

// The floor of the stack this call runs on. The system knows its bounds: for the main
// thread, the end of the mapping that holds it (above the arguments and the environment)
// less the limit on its size. Without them, the limit is measured from here, which
// leaves out what the stack already holds above this frame.
static std::uintptr_t floor_of_this_stack()
{
#if TLGEN_WEB
    return floor_of(Web_Stack_Low(), Web_Stack_Size());
#else
    pthread_attr_t attributes;
    void *low;
    std::size_t size;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        int got = pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
        if (got == 0) return floor_of((std::uintptr_t)low, size);
    }
    constexpr std::size_t ASSUMED_SIZE = std::size_t(8) << 20;
    struct rlimit limit;
    size = ASSUMED_SIZE;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        size = (std::size_t)limit.rlim_cur;
    std::uintptr_t here = (std::uintptr_t)__builtin_frame_address(0);
    return floor_of(here - size, size);
#endif
}

// Run production on a thread whose stack is the size bytes at stack; false if no such
// thread could be had.
static bool produce_on_stack(void *stack, std::size_t size)
{
    pthread_attr_t attributes;
    pthread_t thread;
    if (pthread_attr_init(&attributes) != 0) return false;
    // A thread on any other stack than this one would run where the floor guards nothing.
    bool started = pthread_attr_setstack(&attributes, stack, size) == 0;
    if (started) {
        Stack_Floor = floor_of((std::uintptr_t)stack, size);
        started = pthread_create(&thread, &attributes, produce_on_this_stack, nullptr) == 0;
    }
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    return started;
}

void Produce()
{
    // A browser's worker has no threads: there production runs on its one stack.
    if (!TLGEN_WEB) for (std::size_t size : STACK_SIZES) {
        void *stack = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (stack == MAP_FAILED) continue;
        if (produce_on_stack(stack, size)) {
            Stack_Floor = 0;
            return;
        }
        munmap(stack, size);
    }
    // No stack of its own: run on this one, guarded by the bounds the system gives it.
    Stack_Floor = floor_of_this_stack();
    produce_on_this_stack(nullptr);
}

}  // namespace tlg
