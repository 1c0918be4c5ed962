// places.cpp — where each mark of the grammar stood in its text: the line and the column
// of its first character. Kept only when a use asks for it (the derivations name the line
// of each hyperrule), beside the store, so that the store and everything a run prints
// stay as they are.
#include <cstdlib>

#include "store/store.h"

namespace tlg {

bool Keep_Mark_Places;

// One place a mark of the store, from _store_begin on, up to the last mark read.
static Mark_Place *places;
static std::size_t places_used, places_size;

void Reset_Places()
{
    std::free(places);
    places = nullptr;
    places_used = places_size = 0;
    Keep_Mark_Places = false;
}

void Note_Mark_Place(const Mark *m, long line, long column)
{
    std::size_t at = (std::size_t)(m - _store_begin);
    if (at >= places_size) {
        std::size_t size = places_size == 0 ? 1024 : 2 * places_size;
        while (size <= at) size *= 2;
        places = (Mark_Place *)Grow_Heap_Block(places, size, sizeof *places);
        places_size = size;
    }
    for (; places_used < at; places_used++) places[places_used] = Mark_Place{0, 0};
    places[at] = Mark_Place{line, column};
    if (places_used <= at) places_used = at + 1;
}

const Mark_Place *Place_Of_Mark(const Mark *m)
{
    if (places == nullptr || m < _store_begin) return nullptr;
    std::size_t at = (std::size_t)(m - _store_begin);
    if (at >= places_used || places[at].line == 0) return nullptr;
    return &places[at];
}

// The marks from from up to to were taken out of the store and what followed them
// moved down: their places go the same way.
void Remove_Mark_Places(const Mark *from, const Mark *to)
{
    if (places == nullptr) return;
    std::size_t first = (std::size_t)(from - _store_begin), past = (std::size_t)(to - _store_begin);
    if (first >= places_used) return;
    if (past > places_used) past = places_used;
    for (std::size_t i = past; i < places_used; i++) places[i - (past - first)] = places[i];
    places_used -= past - first;
}

}  // namespace tlg
