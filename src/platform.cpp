// platform.cpp — the system's side of the program: the large stack of the production
// phase and the floor that guards it, the processor clock of the thread that produces,
// and the writes of output, native or in a browser's worker.
#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "diagnostics/diagnostics.h"
#include "platform.h"

#if TLGEN_WEB
#include <emscripten/stack.h>
#endif

namespace tlg {

// ---- The stack of the production phase ----------------------------------------------
// Production runs on a stack of its own, as large as can be had; its pages are only
// taken as the recursion reaches them.

std::uintptr_t Stack_Floor;

void Reset_Stack() { Stack_Floor = 0; }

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
// leaves out what the stack already holds above this frame. A browser's one stack is
// fixed at link time (web/CMakeLists.txt makes it large) and grows down from its base.
static std::uintptr_t floor_of_this_stack()
{
#if TLGEN_WEB
    return floor_of(emscripten_stack_get_end(),
                    emscripten_stack_get_base() - emscripten_stack_get_end());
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

static void *run_phase(void *phase)
{
    ((void (*)())phase)();
    return nullptr;
}

// Run phase on a thread whose stack is the size bytes at stack; false if no such thread
// could be had.
static bool run_on_stack(void (*phase)(), void *stack, std::size_t size)
{
    pthread_attr_t attributes;
    pthread_t thread;
    if (pthread_attr_init(&attributes) != 0) return false;
    // A thread on any other stack than this one would run where the floor guards nothing.
    bool started = pthread_attr_setstack(&attributes, stack, size) == 0;
    if (started) {
        Stack_Floor = floor_of((std::uintptr_t)stack, size);
        started = pthread_create(&thread, &attributes, run_phase, (void *)phase) == 0;
    }
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    return started;
}

void Run_On_Large_Stack(void (*phase)())
{
    // A browser's worker has no threads: there the phase runs on its one stack.
    if (!TLGEN_WEB) for (std::size_t size : STACK_SIZES) {
        void *stack = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (stack == MAP_FAILED) continue;
        if (run_on_stack(phase, stack, size)) {
            Stack_Floor = 0;
            return;
        }
        munmap(stack, size);
    }
    // No stack of its own: run on this one, guarded by the bounds the system gives it.
    Stack_Floor = floor_of_this_stack();
    phase();
}

// ---- The clock and the output -------------------------------------------------------

bool Read_Processor_Ms(int *ms)
{
#if TLGEN_WEB
    // A browser has no processor clock. The worker runs nothing but the program, so the
    // time that has passed in it stands in for the time it computed.
    *ms = (int)emscripten_get_now();
    return true;
#else
    // The production phase runs on a thread of its own, and only while it works is the
    // clock on; the thread's own usage is cheaper to read than the process's.
    struct rusage usage;
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return false;
    *ms = (int)(usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000);
    return true;
#endif
}

long Write_Bytes(int fd, const char *text, std::size_t n)
{
#if TLGEN_WEB
    return tlgen_web_write(fd, text, n);
#else
    return (long)write(fd, text, n);
#endif
}

void Wait_Until_Writable(int fd)
{
#if TLGEN_WEB
    (void)fd;   // the page takes every write at once
#else
    struct pollfd ready = {fd, POLLOUT, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {}
#endif
}

}  // namespace tlg
