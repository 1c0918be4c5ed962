// main.cpp — the program's entry point: read the options, then run each phase once, in
// order: clock, store, input, the grammar, the startwords, the productions, the totals.
// The phases run on a stack of their own, large enough for the recursion of matching and
// recognition over long notions; its floor is guarded, so running out ends the run with
// a message.
#include <csignal>
#include <pthread.h>
#include <sys/mman.h>

#include "../tlgen.h"

namespace tlg {

std::uintptr_t Stack_Floor;

// Room the deepest guarded call may still need below the floor: the traces and the
// output they make run beneath the last check.
constexpr std::size_t STACK_MARGIN = 1 << 20;
// Tried from the largest; the pages are only taken as the recursion reaches them.
constexpr std::size_t STACK_SIZES[] = {std::size_t(8) << 30, std::size_t(1) << 30,
                                       std::size_t(256) << 20};

void Stack_Exhausted()
{
    Out_Str("\n\n>>>> Recursion too deep: out of stack space <<<<\n");
    Exit_Run(1);
}

// An argument that begins with a dash and has at least one more character is an
// option; a lone "-" names standard input.
static bool is_option(const char *argument)
{
    return argument[0] == '-' && argument[1] != '\0';
}

static int argument_count;
static char **arguments;

static void *run_phases(void *)
{
    Init_Clock();
    Init_Store();
    Init_Input(argument_count == 1 ? arguments[0] : nullptr);
    Read_Rules();
    Read_Start_Production(&Number_Of_Productions);
    Produce();
    Out_Printf("\nTotal number of productions = %d\n", Total_Productions);
    Report_Store_Use();
    Out_Flush();
    return nullptr;
}

// Run the phases on a large stack of their own, or on this one if none can be had.
static void run_on_large_stack()
{
    for (std::size_t size : STACK_SIZES) {
        void *stack = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (stack == MAP_FAILED) continue;
        pthread_attr_t attributes;
        pthread_t thread;
        pthread_attr_init(&attributes);
        pthread_attr_setstack(&attributes, stack, size);
        Stack_Floor = (std::uintptr_t)stack + STACK_MARGIN;
        if (pthread_create(&thread, &attributes, run_phases, nullptr) == 0) {
            pthread_join(thread, nullptr);
            return;
        }
        munmap(stack, size);
    }
    Stack_Floor = 0;
    run_phases(nullptr);
}

static int run(int argc, char **argv)
{
    // A closed pipe shows as a failed write, which ends the run quietly.
    std::signal(SIGPIPE, SIG_IGN);
    argc--, argv++;
    while (argc > 0 && is_option(argv[0])) {
        int consumed = Options(argc, argv);
        argc -= consumed, argv += consumed;
    }
    if (argc > 1) {
        Err_Printf("Only one input file allowed\n");
        Exit_Run(1);
    }
    argument_count = argc, arguments = argv;
    run_on_large_stack();
    return 0;
}

}  // namespace tlg

int main(int argc, char **argv)
{
    return tlg::run(argc, argv);
}
