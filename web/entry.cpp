// entry.cpp — what the worker (worker.js) calls in the program besides main. The
// browser's own call stack, which holds the frames of the compiled code, is smaller than
// the stack that Check_Stack guards and may run out first; the browser then throws, and
// the worker ends the run here with the program's own message, as the guard would have.
#include "../src/platform.h"

extern "C" EMSCRIPTEN_KEEPALIVE void tlgen_web_stack_exhausted()
{
    tlg::Stack_Exhausted();
}
