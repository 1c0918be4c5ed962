// memory.cpp — the mark store: one array, reserved at the start of the run in the size
// asked for (20,000,000 bytes unless --store says otherwise), committed from its low end
// in steps of 512 marks through an emulated process break. Nothing in it moves while a
// step of the production loop holds positions in it, so the rest of the program keeps
// plain pointers to rules, notions and bound stretches.
//
// The production queue leaves its removed heads behind as a dead front until closing
// them up pays (Store_Drop_Head). The break and every figure the user sees count the
// marks as the queue would lie without that front, closed up after every removal: the
// growth points, the growth trace, the exhaustion and the store used. The array has
// room for the front on top: it never grows past the store's size, so twice the store
// suffices.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "platform.h"
#include "store/store.h"

// The store's size when none is asked for. The program as released has 20,000,000 bytes;
// tests and fuzzing build it smaller, so that small grammars reach the store's end, its
// growth and the closing up of the queue.
#ifndef TLGEN_STORE_BYTES
#define TLGEN_STORE_BYTES 20000000
#endif

namespace tlg {

constexpr long DEFAULT_STORE_BYTES = TLGEN_STORE_BYTES;
static_assert(DEFAULT_STORE_BYTES >= LEAST_STORE_BYTES, "the store holds at least two growth steps");

// The array: _memory holds the store and the room for the dead front on top, reserved
// once for each size and kept for the next run of the same size.
static Mark *_memory;
static Mark *memory_end;
static long reserved_bytes;   // the store's size that _memory was reserved for

static long store_bytes;      // the size of this run's store
static bool store_size_asked; // given with --store

void (*Store_Ended)();

Mark *_store_begin;
Mark *_store_ff;
Mark *_store_end;

static char *start_break;   // start of what the break hands out: the start of _memory
static char *prog_break;    // the current break; null until first used

// _store_ff and _store_end lie dead_front marks above where they would lie if the queue
// were closed up after every removal and held every production whole: the dead front's
// marks, less the marks owed, those of the live productions' fronts that are kept apart
// (Store_Owe). The marks of the dead front itself are stored_dead.
static long dead_front;
static long stored_dead;
static long most_dead;   // the most marks the dead front may hold: the store's less a step

static void empty_store()
{
    _store_begin = _store_ff = _store_end = nullptr;
    start_break = prog_break = nullptr;
    dead_front = stored_dead = most_dead = 0;
}

void Reset_Store()
{
    empty_store();
    store_bytes = DEFAULT_STORE_BYTES;
    store_size_asked = false;
    Store_Ended = nullptr;
}

void Ask_Store_Bytes(long bytes)
{
    store_bytes = bytes;
    store_size_asked = true;
}

static char *const BREAK_FAILED = (char *)~(std::uintptr_t)0;
constexpr long STEP_BYTES = MARKS_PER_STEP * (long)sizeof(Mark);

// Hand out the next n bytes of the store, or BREAK_FAILED when they would run past it.
static char *move_break(long n)
{
    if (prog_break == nullptr) start_break = prog_break = (char *)_memory;
    char *old_break = prog_break;
    if (n > store_bytes - (prog_break - start_break)) return BREAK_FAILED;
    prog_break += n;
    return old_break;
}

#if TLGEN_WEB
// A page's worker runs the program once: the usual store lies in its zeroed data, as it
// always has, so that no run pays for clearing it on the heap.
alignas(8) static Mark usual_memory[2 * DEFAULT_STORE_BYTES / sizeof(Mark)];
#endif

static Mark *memory_for(long bytes)
{
#if TLGEN_WEB
    if (bytes == DEFAULT_STORE_BYTES) return usual_memory;
#endif
    return (Mark *)Reserve_Memory(2 * (std::size_t)bytes, (std::size_t)bytes);
}

static void release_memory(Mark *memory, long bytes)
{
#if TLGEN_WEB
    if (memory == usual_memory) return;
#endif
    Release_Memory(memory, 2 * (std::size_t)bytes);
}

// The store and the room for its dead front, of which the store itself is promised by
// the system at once: a size the machine cannot hold ends the run here, before the
// grammar is read.
static void reserve_memory()
{
    if (_memory != nullptr && reserved_bytes == store_bytes) return;
    Mark *memory = memory_for(store_bytes);
    if (memory == nullptr) {
        Err_Printf("tlgen: cannot have a store of %ld bytes: %s\n", store_bytes,
                   std::strerror(errno));
        Exit_Run(1);
    }
    if (_memory != nullptr) release_memory(_memory, reserved_bytes);
    _memory = memory;
    memory_end = memory + 2 * (std::size_t)store_bytes / sizeof(Mark);
    reserved_bytes = store_bytes;
}

void Init_Store()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Begin_Output();
    empty_store();
    reserve_memory();
    _store_begin = _store_ff = _store_end = (Mark *)move_break(0);
    most_dead = store_bytes / (long)sizeof(Mark) - MARKS_PER_STEP;
}

static void trace_growth(const char *nptr)
{
    Out_Printf("do_store_mk: _store_begin = %lo", (unsigned long)_store_begin);
    Out_Printf(", _store_ff = %lo", (unsigned long)_store_ff);
    Out_Printf(", _store_end = %lo", (unsigned long)_store_end);
    Out_Printf(", nptr = %lo\n", (unsigned long)nptr);
}

// The slow path of Store_Mark: commit 512 more marks, then append m.
void _do_store_mk(Mark m)
{
    do {
        char *nptr = move_break(STEP_BYTES);
        if (M_Flag) trace_growth(nptr);
        if (nptr == BREAK_FAILED) {
            Err_Printf(">>>> Out of fixed memory (req. %ldb) <<<<\n",
                       (long)(_store_end - _store_begin) - dead_front + MARKS_PER_STEP);
            if (store_size_asked)
                Err_Printf("tlgen: the store of %ld bytes asked for with --store is full\n",
                           store_bytes);
            if (Store_Ended != nullptr) Store_Ended();
            Exit_Run(1);
        }
        // The break must hand out exactly the stretch after the committed part: anything
        // else means something else moved it, and every pointer into the store is suspect.
        check((Mark *)nptr == _store_end - dead_front, "nptr == _store_end", "memory", 68);
        _store_end = (Mark *)nptr + MARKS_PER_STEP + dead_front;
    } while (_store_end <= _store_ff);
    *_store_ff++ = m;
}

// The slow path of Store_Mark_Sequence: the stretch does not fit the committed part.
// The marks that fit are copied at once, the rest after each growth.
void _store_mark_run(const Mark *from, const Mark *to)
{
    while (from < to) {
        long room = _store_end - _store_ff;
        if (room == 0) {
            _do_store_mk(*from++);
            continue;
        }
        long n = to - from < room ? to - from : room;
        std::memcpy(_store_ff, from, (std::size_t)n * sizeof(Mark));
        _store_ff += n, from += n;
    }
}

// The live queue moves down over the dead front, which lies from front on.
static void close_front(Mark *front)
{
    Mark *live = front + stored_dead;
    std::memmove(front, live, (std::size_t)(_store_ff - live) * sizeof(Mark));
    _store_ff -= stored_dead;
    _store_end -= stored_dead;
    dead_front -= stored_dead;
    stored_dead = 0;
}

// The marks owed are counted as if appended: the committed part grows, or the store runs
// out, where it would have if they had been, before anything else is appended.
void Store_Owe(long marks)
{
    if (marks == 0) return;
    dead_front -= marks;
    _store_end -= marks;
    Store_Mark(END_MARK);   // grows the committed part up to the marks owed, and one more
    _store_ff--;
}

// The dead front is closed up once it outweighs the live queue three times over and by a
// fixed slack: each close moves the live queue, which is then less than a third of the
// marks dropped since the last one, so a mark is moved a third of a time on average, and
// a short queue is moved once in a slack of marks dropped, not at every step. The front
// never grows past the store's size, the room the array has on top of it.
constexpr long DEAD_FRONT_SLACK = 1L << 17;   // marks

Mark *Store_Drop_Head(Mark *front, Mark *head, Mark *next, long owed, bool close_always)
{
    long dropped = next - head;
    dead_front += dropped + owed;
    _store_end += dropped + owed;
    stored_dead += dropped;
    if (close_always || stored_dead > 3 * (_store_ff - next) + DEAD_FRONT_SLACK || stored_dead > most_dead) {
        close_front(front);
        next = front;
    }
    // Checked only now that the front is closed up where it grew too large: then it is
    // less than the store's size, and the array's second half holds it. The head just
    // dropped may well be larger than the room left on top.
    check(_store_end <= memory_end, "_store_end <= end of _memory", "memory", 96);
    return next;
}

// ---- Heap blocks ----------------------------------------------------------------------
// The table of lengths and the hyperrule index live on the heap, beside the store.

void Heap_Exhausted()
{
    Out_Str("out of memory\n");
    std::abort();
}

void *Grow_Heap_Block(void *block, std::size_t elements, std::size_t element_size)
{
    if (elements == 0) elements = 1;
    void *grown = std::realloc(block, elements * element_size);
    if (grown == nullptr) Heap_Exhausted();
    return grown;
}

void Report_Store_Use()
{
    long committed = (long)(_store_end - _store_begin) - dead_front;
    Out_Printf("\nStore used: %ld bytes\n", committed * (long)sizeof(Mark));
}

}  // namespace tlg
