// platform.h — what the program asks of the system, in one layer: the stack the production
// phase runs on and the guard of its depth, the processor clock, and the writing of
// output. A build with Emscripten, to run in a browser's worker, does each differently
// (one ordinary stack and no threads, the worker's own clock, output handed to the page
// as raw bytes); native builds define TLGEN_WEB as 0 and keep their system calls.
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

// ---- The clock and the output -------------------------------------------------------

// The processor time the calling thread has used so far, in milliseconds; false where
// the system gives no reading.
bool Read_Processor_Ms(int *ms);
// Write up to n bytes to descriptor fd (1 or 2), as write(2) does: the bytes written,
// or -1 with errno set.
long Write_Bytes(int fd, const char *text, std::size_t n);
// Wait until fd, left non-blocking by whoever opened it, can be written again.
void Wait_Until_Writable(int fd);

}  // namespace tlg

#if TLGEN_WEB
// Hands the n bytes at text, written to descriptor fd (1 or 2), to the page unchanged;
// the worker (web/worker.js, web/library.js) defines it. Returns n.
extern "C" long tlgen_web_write(int fd, const char *text, std::size_t n);
#endif
