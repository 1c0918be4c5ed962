// tabular.cpp — the default recognizer: once per active notion, a table that lists, for
// every position of the notion and every metanotion letter, the lengths of the stretches
// from that position that the letter produces. Filled bottom-up, each position repeated
// until a whole pass adds nothing; the matcher then reads the lists through a cursor.
//
// A traced run fills the table as described, pass after pass, so that every step can be
// traced. Other runs fill it when the first length is asked for, and in the repeated
// passes at a position walk only what can add a length (fill_incrementally): the lists,
// their order and so the order of the productions are the same.
#include <cstdlib>

#include "../tlgen.h"

namespace tlg {

struct Prod {
    int length;   // a length in marks
    int next;     // index of the next cell of the same list; 0 ends the list
};

static Mark *act_base;      // first mark of the notion last filled
static int table_width;     // its positions: its marks and the terminator
static int *parse_table;    // list heads: element p * 26 + letter index; 0 is the empty list
static int table_size;      // growth threshold of parse_table, in elements
static Prod *prod_list;     // the cells of all lists; linked by index, since the pool moves
static int prod_list_ff;    // next cell to hand out; cell 0 is never handed out
static int prod_list_size;  // cells allocated
static int changed;         // a length was added in this pass
static Mark *unfilled;      // untraced runs: the notion whose table is still to be filled

// Which lengths the lists at the position being filled hold: an entry equals
// position_stamp when its length is in the list of its letter. Lists at one position
// grow only while that position is filled, so one stamp per position answers at once.
static unsigned *length_seen;      // element letter index * table_width + length
static unsigned position_stamp;
static std::size_t length_seen_size;

constexpr int FIRST_POOL_SIZE = 1000;

[[noreturn]] static void out_of_memory()
{
    Out_Str("out of memory\n");
    std::abort();
}

void *Grow_Heap_Block(void *block, std::size_t elements, std::size_t element_size)
{
    if (elements == 0) elements = 1;
    void *grown = std::realloc(block, elements * element_size);
    if (grown == nullptr) out_of_memory();
    return grown;
}

static int new_prod(int length)
{
    if (prod_list_ff >= prod_list_size) {
        long size = prod_list_size == 0 ? FIRST_POOL_SIZE : (long)prod_list_size * 16 / 10;
        if (size > 0x7fffffff) out_of_memory();
        prod_list = (Prod *)Grow_Heap_Block(prod_list, (std::size_t)size, sizeof(Prod));
        prod_list_size = (int)size;
    }
    prod_list[prod_list_ff] = Prod{length, 0};
    return prod_list_ff++;
}

static int &list_head(int pos, Mark m) { return parse_table[pos * LETTERS + Meta_Index(m)]; }

static void trace_position(const char *title, Mark m_not, int pos, int length)
{
    Out_Printf("\n%s\nm_not = %s\n", title, temp_Mark_To_String(m_not));
    Out_Printf("pos = %d\nlength = %d\n", pos, length);
}

static bool is_nullable(Mark m) { return (_metastat[Meta_Index(m)] & NULLABLE) != 0; }
static bool seeding;   // the lists are being seeded, and are all empty

// The length 0 is listed by the seeding for every NULLABLE letter, and for no other: a
// letter produces the empty stretch exactly when it is NULLABLE. Every other length is
// listed when its stamp is that of this position.
static bool already_listed(int head, Mark m_not, int length)
{
    if (seeding) return false;
    if (length == 0) {
        if (is_nullable(m_not)) return true;
        for (int cell = head; cell != 0; cell = prod_list[cell].next)
            if (prod_list[cell].length == 0) return true;
        return false;
    }
    unsigned &seen = length_seen[(std::size_t)Meta_Index(m_not) * table_width + length];
    if (seen == position_stamp) return true;
    seen = position_stamp;
    return false;
}

// Add a length to the list of m_not at pos, in front, unless it is there already.
static void add_length(int pos, Mark m_not, int length)
{
    if (T_Flag) {
        Clock(OFF);
        trace_position("At: add_length", m_not, pos, length);
        Clock(ON);
    }
    int &head = list_head(pos, m_not);
    if (already_listed(head, m_not, length)) return;
    int cell = new_prod(length);
    prod_list[cell].next = head;
    head = cell;
    changed = 1;
    if (T_Flag) Out_Str("At: entering entry\n");
}

static void trace_walk(Mark m_not, int pos, int length, const Mark *meta_alt)
{
    Clock(OFF);
    trace_position("fill_with_meta_alternative", m_not, pos, length);
    Dump_Rule("meta_alt", meta_alt);
    Clock(ON);
}

// Walk the rest of an alternative of m_not, length marks consumed from pos. A plain mark
// never matches the notion's terminator: the table has no position behind it.
// Matched plain marks are walked over in a loop; a traced walk calls itself for each,
// since every step of it is traced.
static void fill_with_meta_alternative(Mark *notion, Mark m_not, int pos, int length,
                                       const Mark *meta_alt)
{
    Check_Stack();
    if (T_Flag) trace_walk(m_not, pos, length, meta_alt);
    for (;;) {
        Mark m = *meta_alt;
        if (Is_Metanotion(m)) {
            for (int cell = list_head(pos + length, m); cell != 0; cell = prod_list[cell].next)
                fill_with_meta_alternative(notion, m_not, pos, length + prod_list[cell].length,
                                           meta_alt + 1);
            return;
        }
        if (EOA(m)) {
            add_length(pos, m_not, length);
            return;
        }
        if (pos + length >= table_width - 1 || notion[pos + length] != m) {
            if (T_Flag) {
                Out_Str("At: mark in meta-alternative did not fit anywhere\nmark = ");
                Print_Mark(m);
                Out_Char('\n');
            }
            return;
        }
        length++, meta_alt++;
        if (T_Flag) {
            Out_Str("At: match for mark in Act_Not\n");
            fill_with_meta_alternative(notion, m_not, pos, length, meta_alt);
            return;
        }
    }
}

static void make_room(int need)
{
    if (need > table_size) {
        // The threshold grows by need while twice need is allocated: the sum of the
        // needs of all growths stays below the room of the last one.
        parse_table = (int *)Grow_Heap_Block(parse_table, 2 * (std::size_t)need, sizeof(int));
        table_size += need;
    }
    if ((std::size_t)need > length_seen_size) {
        length_seen =
            (unsigned *)Grow_Heap_Block(length_seen, (std::size_t)need, sizeof(unsigned));
        for (std::size_t i = length_seen_size; i < (std::size_t)need; i++) length_seen[i] = 0;
        length_seen_size = (std::size_t)need;
    }
}

// A stamp no entry holds yet; when the stamps wrap around, every entry is forgotten.
static void next_position_stamp()
{
    if (++position_stamp == 0) {
        for (std::size_t i = 0; i < length_seen_size; i++) length_seen[i] = 0;
        position_stamp = 1;
    }
}

// Every alternative of every DEFINED letter, in the order of the passes, listed once:
// the metarules do not change while production runs. The repeated passes of an
// untraced fill need only those that begin with a metanotion.
struct Alternative {
    Mark m_not;   // the letter, without primes
    Mark *alt;    // the alternative's first mark
};
static Alternative *alternatives, *alternatives_end;
static Alternative *open_alternatives, *open_alternatives_end;

static void list_alternatives()
{
    int count = 0;
    for (int index = 0; index < LETTERS; index++) {
        if (!(_metastat[index] & DEFINED)) continue;
        for (Mark *alt = First_Meta_Alternative(index);; alt = Next_Alternative(alt)) {
            count++;
            if (Next_Alternative(alt)[-1] != SEMICOLON) break;
        }
    }
    alternatives = (Alternative *)Grow_Heap_Block(nullptr, (std::size_t)count, sizeof(Alternative));
    open_alternatives =
        (Alternative *)Grow_Heap_Block(nullptr, (std::size_t)count, sizeof(Alternative));
    alternatives_end = alternatives, open_alternatives_end = open_alternatives;
    for (int index = 0; index < LETTERS; index++) {
        if (!(_metastat[index] & DEFINED)) continue;
        Mark m_not = Metanotion_Mark('A' + index, 0);
        for (Mark *alt = First_Meta_Alternative(index);; alt = Next_Alternative(alt)) {
            *alternatives_end++ = Alternative{m_not, alt};
            if (Is_Metanotion(*alt)) *open_alternatives_end++ = Alternative{m_not, alt};
            if (Next_Alternative(alt)[-1] != SEMICOLON) break;
        }
    }
}

// A repeated pass at pos can add a length only through a combination that uses a cell
// added since the previous pass began: any other combination was walked whole then. Such
// cells are at the front of the lists at pos (lists grow at the front, and lists at later
// positions are final), so only the leading metanotions of an alternative, read at pos
// itself, need a look: their new cells, then, if the letter is NULLABLE, the old length 0
// that comes last in its list and lets the next metanotion be read at pos too. Everything
// behind a new cell is walked in full. The walk meets the combinations in the order of a
// whole pass and skips only those that add nothing.
static void walk_new_combinations(Mark *notion, Mark m_not, int pos, const Mark *alt,
                                  int new_from)
{
    for (const Mark *at = alt; Is_Metanotion(*at); at++) {
        for (int cell = list_head(pos, *at); cell >= new_from; cell = prod_list[cell].next)
            fill_with_meta_alternative(notion, m_not, pos, prod_list[cell].length, at + 1);
        if (!is_nullable(*at)) return;
    }
}

static void fill_incrementally(Mark *notion, int pos)
{
    int previous_pass = prod_list_ff;
    changed = 0;
    for (const Alternative *a = alternatives; a < alternatives_end; a++)
        fill_with_meta_alternative(notion, a->m_not, pos, 0, a->alt);
    while (changed) {
        int this_pass = prod_list_ff;
        changed = 0;
        for (const Alternative *a = open_alternatives; a < open_alternatives_end; a++)
            walk_new_combinations(notion, a->m_not, pos, a->alt, previous_pass);
        previous_pass = this_pass;
    }
}

// Whole passes at pos, each walking every alternative, until one adds nothing.
static void fill_position(Mark *notion, int pos)
{
    do {
        changed = 0;
        for (const Alternative *a = alternatives; a < alternatives_end; a++) {
            if (T_Flag) Out_Str("At: start filling with a meta-alternative\n");
            fill_with_meta_alternative(notion, a->m_not, pos, 0, a->alt);
        }
    } while (changed);
}

static void fill_now(Mark *notion)
{
    if (alternatives == nullptr) list_alternatives();
    act_base = notion;
    table_width = (int)(Next_Notion(notion) - notion);
    int need = table_width * LETTERS;
    make_room(need);
    for (int i = 0; i < need; i++) parse_table[i] = 0;
    prod_list_ff = 1;
    seeding = true;
    for (int index = 0; index < LETTERS; index++)
        if (_metastat[index] & NULLABLE)
            for (int pos = 0; pos < table_width; pos++)
                add_length(pos, Metanotion_Mark('A' + index, 0), 0);
    seeding = false;
    for (int pos = table_width - 1; pos >= 0; pos--) {
        next_position_stamp();
        if (T_Flag)
            fill_position(notion, pos);
        else
            fill_incrementally(notion, pos);
    }
}

void Reset_Tabular()
{
    std::free(parse_table), std::free(prod_list), std::free(length_seen);
    std::free(alternatives), std::free(open_alternatives);
    act_base = unfilled = nullptr;
    table_width = table_size = 0;
    parse_table = nullptr;
    prod_list = nullptr;
    prod_list_ff = prod_list_size = 0;
    changed = 0;
    length_seen = nullptr;
    position_stamp = 0;
    length_seen_size = 0;
    alternatives = alternatives_end = open_alternatives = open_alternatives_end = nullptr;
    seeding = false;
}

void Fill_Tables(Mark *notion)
{
    if (T_Flag)
        fill_now(notion);
    else
        unfilled = notion;
}

static int length_at(int *cursor, int cell)
{
    *cursor = cell;
    return cell == 0 ? -1 : prod_list[cell].length;
}

int First_Length(int m_not, Mark *position, int *cursor)
{
    if (cursor == nullptr) {
        Out_Str("First_Length() abort\n");
        std::abort();
    }
    if (unfilled != nullptr) {
        fill_now(unfilled);
        unfilled = nullptr;
    }
    return length_at(cursor, list_head((int)(position - act_base), (Mark)m_not));
}

int Next_Length(int *cursor)
{
    if (cursor == nullptr) {
        Out_Str("Next_Length() abort\n");
        std::abort();
    }
    return length_at(cursor, prod_list[*cursor].next);
}

}  // namespace tlg
