// platform.h — the three things tlgen does differently when it is built with Emscripten to
// run in a browser's worker: production runs on the one ordinary stack (there are no
// threads), the clock is the worker's own, and output goes to the page as raw bytes.
// Native builds define TLGEN_WEB as 0 and keep their system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __EMSCRIPTEN__
#define TLGEN_WEB 1
#include <emscripten/emscripten.h>
#include <emscripten/stack.h>
#else
#define TLGEN_WEB 0
#endif

#if TLGEN_WEB
namespace tlg {

// The one stack, fixed at link time (web/CMakeLists.txt makes it large). It grows down
// from its base to its end.
inline std::uintptr_t Web_Stack_Low() { return emscripten_stack_get_end(); }
inline std::size_t Web_Stack_Size()
{
    return emscripten_stack_get_base() - emscripten_stack_get_end();
}

// A browser has no processor clock. The worker runs nothing but the program, so the
// time that has passed in it, in milliseconds, stands in for the time it computed.
inline int Web_Clock_Ms() { return (int)emscripten_get_now(); }

}  // namespace tlg

// Hands the n bytes at text, written to descriptor fd (1 or 2), to the page unchanged;
// the worker (web/worker.js) defines it. Returns n.
extern "C" long tlgen_web_write(int fd, const char *text, std::size_t n);
#endif
