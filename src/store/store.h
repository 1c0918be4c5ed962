// store.h — what the store subsystem offers: the area pointers of the grammar in the
// store (module access), the mark store itself and the heap blocks beside it (module
// memory), and the tokenizer that appends the grammar's marks to it (modules input and
// inpdata). The inline append every module uses is in tlgen.h.
#pragma once

#include "tlgen.h"

namespace tlg {

// ---- The grammar's areas (module access) --------------------------------------------

extern Mark *Begin_Of_Metarules;   // first mark of the metarules area
extern Mark *Begin_Of_Hyperrules;  // first mark of the hyperrules area
extern Mark *End_Of_Hyperrules;    // first mark of the startwords, start of the production area

void Reset_Areas();   // no area read yet

// ---- The mark store (module memory) -------------------------------------------------

extern Mark *_store_begin;   // first mark of the store

// The sizes --store may ask for: two growth steps at least, and no more marks than the
// queue's count of productions, an int, can count; in a browser's memory of 32 bits, a
// store that fits in it twice beside everything else, in one block of the heap, which
// there is always less than 2 GB (a signed size): 1G would ask for exactly 2 GB.
constexpr long LEAST_STORE_BYTES = 2 * 1024;
#if __SIZEOF_LONG__ > 4
constexpr long MOST_STORE_BYTES = 4L << 30;
constexpr const char *MOST_STORE_SIZE = "4G";
#else
constexpr long MOST_STORE_BYTES = 1023L << 20;
constexpr const char *MOST_STORE_SIZE = "1023M";
#endif

// Called when the store runs out, after its message and before the run ends; none when
// null. A run that looks for one production says there what it did not find.
extern void (*Store_Ended)();

void Reset_Store();   // the store empty, nothing committed, no dead front, the default size,
                      // nothing called at its end
void Ask_Store_Bytes(long bytes);   // the size of the store Init_Store reserves
// Standard output set up, the store reserved (or the run ended with a message where its
// size cannot be had) and empty at its start.
void Init_Store();
void Report_Store_Use();
// Drop the production queue's head, from head up to next, where next is the position
// after its point, and owed marks of its front kept apart (Store_Owe). The dropped heads
// stay as a dead front, from front up to the live queue, until they outweigh it (or
// always, if asked): then the live queue moves down to front. Returns where the new head
// lies. Must not run while positions inside the queue are held.
Mark *Store_Drop_Head(Mark *front, Mark *head, Mark *next, long owed, bool close_always);
// The production being appended has marks kept apart from the store: they count as if
// they were appended here, for the store's growth, its end and the store used.
void Store_Owe(long marks);

// The heap blocks beside the store (the table of lengths, the hyperrule index, the
// queue's records): block (null for a new one) resized to hold elements, at least one.
// When the heap is exhausted the run ends with "out of memory" and an abort.
void *Grow_Heap_Block(void *block, std::size_t elements, std::size_t element_size);
[[noreturn]] void Heap_Exhausted();

// ---- The grammar's input (modules input, inpdata) -----------------------------------

extern long Line_Count;          // line being read, from 1; an input may hold more lines
                                 // than an int counts
extern const char *Input_Name;   // file name, or "standard input"

void Reset_Input_Data();   // no input named, no line read
void Reset_Input();        // the input closed, nothing read ahead
// Open the grammar (standard input for null or "-") and echo its leading comment lines.
void Init_Input(const char *name);
Mark Input_Mark();   // the next mark of the grammar, appended to the store

// The tokenizer's messages; the check of a grammar (check/) reads the text by the same
// rules with a tokenizer of its own and gives the same reports.
constexpr char PREMATURE_EOF_MESSAGE[] = "Premature EOF";
constexpr char STRAY_PRIME_MESSAGE[] = "Prime not appended to metanotion";
constexpr char NON_ASCII_MESSAGE[] = "Non-ASCII 96 char";
constexpr char TOO_MANY_PRIMES_FORMAT[] = "More than %d primes";   // with MAX_PRIMES

// ---- Where the grammar's marks stood (module places) ---------------------------------
// Kept only while Keep_Mark_Places is set before the grammar is read.

struct Mark_Place {
    long line;     // from 1
    long column;   // from 1, in bytes: the first character of the mark's text
};

extern bool Keep_Mark_Places;

void Reset_Places();   // none kept, and none to be kept
void Note_Mark_Place(const Mark *m, long line, long column);
// The place of a mark the tokenizer stored, or null for any other position.
const Mark_Place *Place_Of_Mark(const Mark *m);
// The marks from from up to to were taken out and what followed moved down over them.
void Remove_Mark_Places(const Mark *from, const Mark *to);

}  // namespace tlg
