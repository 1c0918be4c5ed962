// tabular.cpp — the default recognizer: once per active notion, a table that lists, for
// every position of the notion and every metanotion letter, the lengths of the stretches
// from that position that the letter produces. Filled bottom-up, each position repeated
// until a whole pass adds nothing; the matcher then reads the lists through a cursor.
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

constexpr int FIRST_POOL_SIZE = 1000;

[[noreturn]] static void out_of_memory()
{
    Out_Str("out of memory\n");
    std::abort();
}

static void *grow(void *block, std::size_t elements, std::size_t element_size)
{
    void *grown = std::realloc(block, elements * element_size);
    if (grown == nullptr) out_of_memory();
    return grown;
}

static int new_prod(int length)
{
    if (prod_list_ff >= prod_list_size) {
        long size = prod_list_size == 0 ? FIRST_POOL_SIZE : (long)prod_list_size * 16 / 10;
        if (size > 0x7fffffff) out_of_memory();
        prod_list = (Prod *)grow(prod_list, (std::size_t)size, sizeof(Prod));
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

// Add a length to the list of m_not at pos, in front, unless it is there already.
static void add_length(int pos, Mark m_not, int length)
{
    if (T_Flag) {
        Clock(OFF);
        trace_position("At: add_length", m_not, pos, length);
        Clock(ON);
    }
    int &head = list_head(pos, m_not);
    for (int cell = head; cell != 0; cell = prod_list[cell].next)
        if (prod_list[cell].length == length) return;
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
static void fill_with_meta_alternative(Mark *notion, Mark m_not, int pos, int length,
                                       const Mark *meta_alt)
{
    Check_Stack();
    if (T_Flag) trace_walk(m_not, pos, length, meta_alt);
    Mark m = *meta_alt;
    if (Is_Metanotion(m)) {
        for (int cell = list_head(pos + length, m); cell != 0; cell = prod_list[cell].next)
            fill_with_meta_alternative(notion, m_not, pos, length + prod_list[cell].length,
                                       meta_alt + 1);
    } else if (EOA(m)) {
        add_length(pos, m_not, length);
    } else if (pos + length < table_width - 1 && notion[pos + length] == m) {
        if (T_Flag) Out_Str("At: match for mark in Act_Not\n");
        fill_with_meta_alternative(notion, m_not, pos, length + 1, meta_alt + 1);
    } else if (T_Flag) {
        Out_Str("At: mark in meta-alternative did not fit anywhere\nmark = ");
        Print_Mark(m);
        Out_Char('\n');
    }
}

static void make_room(int need)
{
    if (need <= table_size) return;
    // The threshold grows by need while twice need is allocated: the sum of the needs
    // of all growths stays below the room of the last one.
    parse_table = (int *)grow(parse_table, 2 * (std::size_t)need, sizeof(int));
    table_size += need;
}

static void fill_position(Mark *notion, int pos)
{
    do {
        changed = 0;
        for (int index = 0; index < LETTERS; index++) {
            if (!(_metastat[index] & DEFINED)) continue;
            Mark m_not = Metanotion_Mark('A' + index, 0);
            Mark *alt = First_Meta_Alternative(index);
            for (;;) {
                if (T_Flag) Out_Str("At: start filling with a meta-alternative\n");
                fill_with_meta_alternative(notion, m_not, pos, 0, alt);
                alt = Next_Alternative(alt);
                if (alt[-1] != SEMICOLON) break;
            }
        }
    } while (changed);
}

void Fill_Tables(Mark *notion)
{
    act_base = notion;
    table_width = (int)(Next_Notion(notion) - notion);
    int need = table_width * LETTERS;
    make_room(need);
    for (int i = 0; i < need; i++) parse_table[i] = 0;
    prod_list_ff = 1;
    for (int index = 0; index < LETTERS; index++)
        if (_metastat[index] & NULLABLE)
            for (int pos = 0; pos < table_width; pos++)
                add_length(pos, Metanotion_Mark('A' + index, 0), 0);
    for (int pos = table_width - 1; pos >= 0; pos--) fill_position(notion, pos);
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
