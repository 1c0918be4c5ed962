// platform.h — what the program asks of the system, in one layer: the stack the production
// phase runs on and the guard of its depth, the memory of the mark store, the clocks, the
// writing of output and the signals that interrupt it. A build with Emscripten, to run in
// a browser's worker, does each differently (one ordinary stack and no threads, the
// worker's own clock, output handed to the page as raw bytes, no signals); native builds
// define TLGEN_WEB as 0 and keep their system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __EMSCRIPTEN__
#define TLGEN_WEB 1
#include <emscripten/emscripten.h>
#else
#define TLGEN_WEB 0
#endif

namespace tlg {

// ---- The stack of the production phase ----------------------------------------------
// Matching and recognition recurse as deep as the notions are long. The production
// phase runs on a stack as large as can be had, and every recursive step checks that it
// stays above the stack's floor, so that the deepest grammar ends with a message, not a
// crash.

extern std::uintptr_t Stack_Floor;   // 0: no floor is known

void Reset_Stack();   // no floor known
// Run phase on a stack of its own as large as can be had (in a browser, on its one
// stack), guarded by its floor while it runs.
void Run_On_Large_Stack(void (*phase)());
[[noreturn]] void Stack_Exhausted();   // ">>>> Recursion too deep", status 1

inline void Check_Stack()
{
    if ((std::uintptr_t)__builtin_frame_address(0) < Stack_Floor) Stack_Exhausted();
}
// The stack left above the floor, from the caller's frame; everything when no floor is
// known.
inline std::uintptr_t Stack_Room()
{
    std::uintptr_t here = (std::uintptr_t)__builtin_frame_address(0);
    if (Stack_Floor == 0) return UINTPTR_MAX;
    return here > Stack_Floor ? here - Stack_Floor : 0;
}

// ---- The store's memory ----------------------------------------------------------------

// Address space for bytes, of which the system promises the first promised bytes (and
// refuses them if it cannot keep that promise, as for more than the machine has): null,
// with errno set, when they cannot be had. Pages are taken only as they are first
// written.
void *Reserve_Memory(std::size_t bytes, std::size_t promised);
void Release_Memory(void *memory, std::size_t bytes);   // memory and bytes as reserved

// ---- The clocks ----------------------------------------------------------------------

// A monotonic clock in nanoseconds, read without a system call. The one thread that
// produces cannot use more processor time than passes on it between two readings.
long long Read_Monotonic_Ns();
// The processor time the calling thread has used so far, in nanoseconds, and the monotonic
// time read just before it; false where the system gives no processor time. A system call
// natively; in a browser one reading, since there the two are the same clock.
bool Read_Processor_Ns(long long *processor_ns, long long *monotonic_ns);

// ---- The output ----------------------------------------------------------------------

// Write up to n bytes to descriptor fd (1 or 2), as write(2) does: the bytes written,
// or -1 with errno set.
long Write_Bytes(int fd, const char *text, std::size_t n);
// Wait until fd, left non-blocking by whoever opened it, can be written again, or until a
// signal comes.
void Wait_Until_Writable(int fd);
// Wait at most ms milliseconds until fd can take SMALL_WRITE_BYTES at once without
// blocking; false if it cannot in that time.
bool Wait_Writable_For(int fd, int ms);
constexpr std::size_t SMALL_WRITE_BYTES = 4096;   // what a pipe takes in one piece
// Whether descriptor fd is a terminal, where each line is to be seen as it is made.
// The page shows what it gets at once, so it counts as one.
bool Is_Terminal(int fd);
// A short text on standard error, from anywhere, a signal handler included.
void Write_Error_Text(const char *text);
// What the system says of the error number err, for a message that may be written from a
// signal handler.
const char *Error_Text(int err);

// ---- Signals ---------------------------------------------------------------------------
// Natively, output held back for a pipe or a file is written by the thread that makes it:
// a periodic timer, and the signals that end the process, interrupt that thread. The page
// has neither.

// Call tick every period_us microseconds of wall time, on the thread that produces (or the
// main thread outside production). A tick may come anywhere outside the calls that hold
// it off themselves (the output layer's).
void Start_Timer(void (*tick)(int), long period_us);
// Catch SIGINT and SIGTERM (unless they were ignored when the program started, as for a
// job in the background) with ending, and SIGABRT with aborting.
void Catch_Signals(void (*ending)(int), void (*aborting)(int));
// End the process as the signal sig would have without a handler: its status shows it.
[[noreturn]] void End_By_Signal(int sig);

}  // namespace tlg

#if TLGEN_WEB
// Hands the n bytes at text, written to descriptor fd (1 or 2), to the page unchanged;
// the worker (web/worker.js, web/library.js) defines it. Returns n.
extern "C" long tlgen_web_write(int fd, const char *text, std::size_t n);
#endif
