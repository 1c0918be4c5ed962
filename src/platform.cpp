// platform.cpp — the system's side of the program: the large stack of the production
// phase and the floor that guards it, the memory of the store, the processor clock of the
// thread that produces and a monotonic clock beside it, the writes of output, and the
// timer and the signals that interrupt the thread that produces, native or in a browser's
// worker.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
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

// The signals the thread that produces takes while the main thread waits for it: the
// timer's and those that end the process, whose handlers work on the output that thread
// holds. The main thread's own mask before it started, given to the new thread.
static sigset_t producer_mask;

static void hold_thread_signals()
{
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGALRM, SIGINT, SIGTERM}) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &producer_mask);
}

static void *run_phase(void *phase)
{
    pthread_sigmask(SIG_SETMASK, &producer_mask, nullptr);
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
        hold_thread_signals();
        started = pthread_create(&thread, &attributes, run_phase, (void *)phase) == 0;
        if (started) pthread_join(thread, nullptr);
        pthread_sigmask(SIG_SETMASK, &producer_mask, nullptr);
    }
    pthread_attr_destroy(&attributes);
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

// ---- The store's memory ----------------------------------------------------------------

#if !TLGEN_WEB
constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t(2) << 20;
#endif

void *Reserve_Memory(std::size_t bytes, std::size_t promised)
{
#if TLGEN_WEB
    // A worker's memory grows as the program asks for it: nothing is promised ahead.
    (void)promised;
    return std::calloc(bytes, 1);
#else
    std::size_t page = (std::size_t)sysconf(_SC_PAGESIZE);
    promised = (promised + page - 1) / page * page;
    bytes = (bytes + page - 1) / page * page;
    if (bytes < promised) bytes = promised;
    // Reserved on a boundary of large pages, so that the system can back the store with
    // them: a first write then takes 2 MB at once, where small pages would each cost the
    // system a fault of its own.
    char *reserved = (char *)mmap(nullptr, bytes + LARGE_PAGE, PROT_NONE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return nullptr;
    char *base = (char *)(((std::uintptr_t)reserved + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1));
    if (base > reserved) munmap(reserved, (std::size_t)(base - reserved));
    munmap(base + bytes, (std::size_t)(reserved + LARGE_PAGE - base));
    // The promised part is charged to what the system has promised in all, so that a size
    // it cannot keep is refused now, not when its pages are first written.
    constexpr int PRIVATE_MEMORY = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED;
    if (mmap(base, promised, PROT_READ | PROT_WRITE, PRIVATE_MEMORY, -1, 0) == MAP_FAILED ||
        (bytes > promised && mmap(base + promised, bytes - promised, PROT_READ | PROT_WRITE,
                                  PRIVATE_MEMORY | MAP_NORESERVE, -1, 0) == MAP_FAILED)) {
        int err = errno;
        munmap(base, bytes);
        errno = err;
        return nullptr;
    }
    madvise(base, bytes, MADV_HUGEPAGE);
    return base;
#endif
}

void Release_Memory(void *memory, std::size_t bytes)
{
#if TLGEN_WEB
    (void)bytes;
    std::free(memory);
#else
    std::size_t page = (std::size_t)sysconf(_SC_PAGESIZE);
    munmap(memory, (bytes + page - 1) / page * page);
#endif
}

// ---- The clocks ----------------------------------------------------------------------

long long Read_Monotonic_Ns()
{
#if TLGEN_WEB
    return (long long)(emscripten_get_now() * 1e6);
#else
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
#endif
}

bool Read_Processor_Ns(long long *processor_ns, long long *monotonic_ns)
{
#if TLGEN_WEB
    // A browser has no processor clock. The worker runs nothing but the program, so the
    // time that has passed in it stands in for the time it computed.
    *processor_ns = *monotonic_ns = Read_Monotonic_Ns();
    return true;
#else
    // The production phase runs on a thread of its own. Its processor time (user and
    // system) is exact to the nanosecond, where the time of getrusage moves in steps of
    // the system's tick, which no monotonic clock could bound.
    *monotonic_ns = Read_Monotonic_Ns();
    struct timespec t;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return false;
    *processor_ns = (long long)t.tv_sec * 1000000000 + t.tv_nsec;
    return true;
#endif
}

// ---- The output ----------------------------------------------------------------------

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
    poll(&ready, 1, -1);
#endif
}

bool Wait_Writable_For(int fd, int ms)
{
#if TLGEN_WEB
    (void)fd, (void)ms;
    return true;
#else
    struct pollfd ready = {fd, POLLOUT, 0};
    int got;
    while ((got = poll(&ready, 1, ms)) < 0 && errno == EINTR) {}
    return got > 0;
#endif
}

bool Is_Terminal(int fd)
{
#if TLGEN_WEB
    (void)fd;
    return true;
#else
    return isatty(fd) == 1;
#endif
}

void Write_Error_Text(const char *text)
{
    std::size_t n = std::strlen(text);
    while (n > 0) {
        long written = Write_Bytes(STDERR_FILENO, text, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written, n -= (std::size_t)written;
    }
}

const char *Error_Text(int err)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
    // The text strerror gives in the C locale, without its locking.
    const char *text = strerrordesc_np(err);
    return text != nullptr ? text : "Unknown error";
#else
    return std::strerror(err);
#endif
}

// ---- Signals ---------------------------------------------------------------------------

#if !TLGEN_WEB
static void catch_signal(int sig, void (*handler)(int), int flags)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

static void unblock_signal(int sig)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, sig);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}
#endif

void Start_Timer(void (*tick)(int), long period_us)
{
#if TLGEN_WEB
    (void)tick, (void)period_us;
#else
    // Reads of the grammar and waits for the pipe go on across a tick; only the program's
    // own waits see it, and wait again.
    catch_signal(SIGALRM, tick, SA_RESTART);
    unblock_signal(SIGALRM);   // whoever started the program may have blocked it
    struct itimerval every = {{0, period_us}, {0, period_us}};
    setitimer(ITIMER_REAL, &every, nullptr);
#endif
}

void Catch_Signals(void (*ending)(int), void (*aborting)(int))
{
#if TLGEN_WEB
    (void)ending, (void)aborting;
#else
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction before;
        if (sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        // Without SA_RESTART: a write that waits for a reader gives way to the signal.
        catch_signal(sig, ending, 0);
    }
    catch_signal(SIGABRT, aborting, SA_RESETHAND);
#endif
}

void End_By_Signal(int sig)
{
#if !TLGEN_WEB
    catch_signal(sig, SIG_DFL, 0);
    unblock_signal(sig);
    raise(sig);
#endif
    _exit(128 + sig);
}

}  // namespace tlg
