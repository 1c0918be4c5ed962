// fronts.cpp — the accepted fronts of the productions in the queue, kept apart from the
// store in untraced runs: a front is written once, and the productions rewritten from a
// head share the head's front instead of copying it, so a step costs the same however
// much of its head is accepted. The store still counts every front's marks as if they
// stood in front of their productions (Store_Owe), so its figures are those of a queue
// that holds every production whole.
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "store/store.h"

namespace tlg {

// A front is symbols joined by blanks, each ended by its blank. Front 0 is the empty
// front; the others live while a production in the queue holds them.
struct Front {
    int holders;      // productions that hold it; a free one links the next free
    Mark *text;       // its marks, then END_MARK
    long length, room;
};

// ---- The module's state, and its reset ----------------------------------------------

bool Fronts_Kept_Apart;

static struct {
    Front *fronts;
    int used, size;   // fronts handed out at most, and allocated; front 0 is never handed out
    int first_free;   // 0 when none is free
} apart;

void Reset_Fronts()
{
    Fronts_Kept_Apart = false;
    for (int f = 1; f < apart.used; f++) std::free(apart.fronts[f].text);
    std::free(apart.fronts);
    apart = {};
}

// ---- Fronts -------------------------------------------------------------------------

static int new_front()
{
    if (apart.first_free != 0) {
        int f = apart.first_free;
        apart.first_free = apart.fronts[f].holders;
        return f;
    }
    if (apart.used == 0) apart.used = 1;
    if (apart.used >= apart.size) {
        apart.size = apart.size == 0 ? 64 : 2 * apart.size;
        apart.fronts = (Front *)Grow_Heap_Block(apart.fronts, (std::size_t)apart.size, sizeof(Front));
    }
    apart.fronts[apart.used].text = nullptr;
    return apart.used++;
}

// The front's own marks followed by n more.
static void append_text(Front &front, const Mark *marks, long n)
{
    if (front.length + n + 1 > front.room) {
        long room = 2 * front.room > front.length + n + 1 ? 2 * front.room : front.length + n + 1;
        front.text = (Mark *)Grow_Heap_Block(front.text, (std::size_t)room, sizeof(Mark));
        front.room = room;
    }
    std::memcpy(front.text + front.length, marks, (std::size_t)n * sizeof(Mark));
    front.length += n;
    front.text[front.length] = END_MARK;
}

long Front_Length(int f) { return f == 0 ? 0 : apart.fronts[f].length; }

void Hold_Front(int f)
{
    if (f != 0) apart.fronts[f].holders++;
}

void Release_Front(int f)
{
    if (f == 0 || --apart.fronts[f].holders > 0) return;
    Front &front = apart.fronts[f];
    std::free(front.text);
    front = Front{};
    front.holders = apart.first_free;
    apart.first_free = f;
}

// The front of the productions rewritten from a head whose front is head_front and whose
// own accepted marks are the n at accepted: the head's front itself where it accepted
// nothing; that front grown, where the head is its only holder (it leaves the queue once
// rewritten, and nothing else sees the front change); else a new front, the head's
// copied once for all the productions of the step, then the marks it accepted.
int Front_For_Children(int head_front, const Mark *accepted, long n)
{
    if (n == 0) return head_front;
    if (head_front != 0 && apart.fronts[head_front].holders == 1) {
        append_text(apart.fronts[head_front], accepted, n);
        return head_front;
    }
    int f = new_front();
    apart.fronts[f] = Front{0, nullptr, 0, 0};
    if (head_front != 0) {
        const Front &head = apart.fronts[head_front];
        append_text(apart.fronts[f], head.text, head.length);
    }
    append_text(apart.fronts[f], accepted, n);
    return f;
}

// The front's marks, ended by a 0 mark; null for the empty front.
const Mark *Front_Text(int f) { return f == 0 ? nullptr : apart.fronts[f].text; }

}  // namespace tlg
