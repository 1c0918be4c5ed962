// tabular.cpp — the default recognizer: once per active notion, a table that lists, for
// every position of the notion and every metanotion letter, the lengths of the stretches
// from that position that the letter produces. Filled bottom-up, each position repeated
// until a whole pass adds nothing; the matcher then reads the lists through a cursor.
//
// A traced run fills the whole table as described, pass after pass, so that every step
// can be traced. Other runs fill a position only when a length there is first asked
// for, and a later position that its walks read first, nested (fill_on_demand); in the
// repeated passes at a position they walk only what can add a length
// (fill_incrementally). The lists at a position depend only on the lists at later
// positions, so each list, and so the order of the productions, is the same either way.
#include <cstdlib>

#include "tlgen.h"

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
static Mark *unfilled;      // untraced runs: the notion whose table is still to be set up

// Which lengths the lists at the position being filled hold: an entry equals
// position_stamp when its length is in the list of its letter. Lists at one position
// grow only while that position is filled, so one stamp per position answers at once.
static unsigned *length_seen;      // element letter index * table_width + length
static unsigned position_stamp;    // the stamp of the position being filled
static unsigned stamps_issued;     // stamps are never issued twice
static std::size_t length_seen_size;

// Positions filled for the notion: those whose entry equals notion_stamp.
static unsigned *position_filled;
static unsigned notion_stamp;
static std::size_t position_filled_size;

// A fill nested in the fill of an earlier position takes stamps of its own; the entries
// of length_seen it overwrites are kept here and put back when it is done, so that the
// outer fill finds its own again.
struct Seen_Entry {
    std::size_t index;
    unsigned stamp;
};
static Seen_Entry *overwritten;
static std::size_t overwritten_used, overwritten_size;
static int fills_under_way;   // fills of positions now in progress, nested ones included

constexpr int FIRST_POOL_SIZE = 1000;

static int new_prod(int length)
{
    if (prod_list_ff >= prod_list_size) {
        long size = prod_list_size == 0 ? FIRST_POOL_SIZE : (long)prod_list_size * 16 / 10;
        if (size > 0x7fffffff) Heap_Exhausted();   // cells are counted in an int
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

static bool seeding;   // the lists are being seeded, and are all empty

// An entry of length_seen that a nested fill is about to overwrite, kept to be put back.
static void keep_overwritten(std::size_t index, unsigned stamp)
{
    if (overwritten_used == overwritten_size) {
        overwritten_size = overwritten_size == 0 ? 1024 : 2 * overwritten_size;
        overwritten =
            (Seen_Entry *)Grow_Heap_Block(overwritten, overwritten_size, sizeof(Seen_Entry));
    }
    overwritten[overwritten_used++] = Seen_Entry{index, stamp};
}

// The length 0 is listed by the seeding for every NULLABLE letter, and for no other: a
// letter produces the empty stretch exactly when it is NULLABLE. Every other length is
// listed when its stamp is that of this position.
static bool already_listed(Mark m_not, int length)
{
    if (seeding) return false;
    if (length == 0) return Has_Property(m_not, NULLABLE);
    std::size_t index = (std::size_t)Meta_Index(m_not) * table_width + length;
    unsigned &seen = length_seen[index];
    if (seen == position_stamp) return true;
    if (fills_under_way > 1) keep_overwritten(index, seen);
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
    if (already_listed(m_not, length)) return;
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

static void fill_on_demand(int pos);
static inline void fill_unless_filled(int pos)
{
    if (position_filled[pos] != notion_stamp) fill_on_demand(pos);
}

// Walk the rest of an alternative of m_not, length marks consumed from pos. A plain mark
// never matches the notion's terminator: the table has no position behind it.
// Matched plain marks are walked over in a loop; a traced walk calls itself for each,
// since every step of it is traced. A list at a later position is read only once that
// position is filled.
static void fill_with_meta_alternative(Mark *notion, Mark m_not, int pos, int length,
                                       const Mark *meta_alt)
{
    Check_Stack();
    if (T_Flag) trace_walk(m_not, pos, length, meta_alt);
    for (;;) {
        Mark m = *meta_alt;
        if (Is_Metanotion(m)) {
            if (length > 0) fill_unless_filled(pos + length);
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

// Grow an array of stamps to hold n, the new entries 0: no stamp in use is 0.
static unsigned *grow_stamps(unsigned *stamps, std::size_t &size, std::size_t n)
{
    if (n <= size) return stamps;
    stamps = (unsigned *)Grow_Heap_Block(stamps, n, sizeof(unsigned));
    for (std::size_t i = size; i < n; i++) stamps[i] = 0;
    size = n;
    return stamps;
}

static void make_room(int need)
{
    if (need > table_size) {
        // The threshold grows by need while twice need is allocated: the sum of the
        // needs of all growths stays below the room of the last one.
        parse_table = (int *)Grow_Heap_Block(parse_table, 2 * (std::size_t)need, sizeof(int));
        table_size += need;
    }
    length_seen = grow_stamps(length_seen, length_seen_size, (std::size_t)need);
    position_filled =
        grow_stamps(position_filled, position_filled_size, (std::size_t)table_width);
}

// A stamp no entry holds yet. A fill of a position and the fills nested in it take at
// most one stamp per position of the notion, so when too few are left before the stamps
// wrap around, every entry is forgotten before the outermost fill begins.
static void next_position_stamp()
{
    if (fills_under_way <= 1 && stamps_issued >= ~0u - (unsigned)table_width) {
        for (std::size_t i = 0; i < length_seen_size; i++) length_seen[i] = 0;
        stamps_issued = 0;
    }
    position_stamp = ++stamps_issued;
}

// A new notion: no position of it is filled yet.
static void next_notion_stamp()
{
    if (++notion_stamp == 0) {
        for (std::size_t i = 0; i < position_filled_size; i++) position_filled[i] = 0;
        notion_stamp = 1;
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
    for (int index = 0; index < LETTERS; index++)
        if (Has_Property(index, DEFINED))
            for (Mark *alt = First_Meta_Alternative(index); alt; alt = Next_Meta_Alternative(alt))
                count++;
    alternatives = (Alternative *)Grow_Heap_Block(nullptr, (std::size_t)count, sizeof(Alternative));
    open_alternatives =
        (Alternative *)Grow_Heap_Block(nullptr, (std::size_t)count, sizeof(Alternative));
    alternatives_end = alternatives, open_alternatives_end = open_alternatives;
    for (int index = 0; index < LETTERS; index++) {
        if (!Has_Property(index, DEFINED)) continue;
        Mark m_not = Metanotion_Mark('A' + index, 0);
        for (Mark *alt = First_Meta_Alternative(index); alt; alt = Next_Meta_Alternative(alt)) {
            *alternatives_end++ = Alternative{m_not, alt};
            if (Is_Metanotion(*alt)) *open_alternatives_end++ = Alternative{m_not, alt};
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
        if (!Has_Property(*at, NULLABLE)) return;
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

void Reset_Tabular()
{
    std::free(parse_table), std::free(prod_list), std::free(length_seen);
    std::free(position_filled), std::free(overwritten);
    std::free(alternatives), std::free(open_alternatives);
    act_base = unfilled = nullptr;
    table_width = table_size = 0;
    parse_table = nullptr;
    prod_list = nullptr;
    prod_list_ff = prod_list_size = 0;
    changed = 0;
    length_seen = nullptr;
    position_stamp = stamps_issued = 0;
    length_seen_size = 0;
    position_filled = nullptr;
    notion_stamp = 0;
    position_filled_size = 0;
    overwritten = nullptr;
    overwritten_used = overwritten_size = 0;
    fills_under_way = 0;
    alternatives = alternatives_end = open_alternatives = open_alternatives_end = nullptr;
    seeding = false;
}

// The notion becomes the one the table describes, with no position filled.
static void set_up_notion(Mark *notion)
{
    if (alternatives == nullptr) list_alternatives();
    act_base = notion;
    table_width = (int)(Next_Notion(notion) - notion);
    make_room(table_width * LETTERS);
    prod_list_ff = 1;
    next_notion_stamp();
}

// The whole table, position after position from the last, as a traced run shows it.
static void fill_whole_table(Mark *notion)
{
    set_up_notion(notion);
    for (int i = 0; i < table_width * LETTERS; i++) parse_table[i] = 0;
    seeding = true;
    for (int index = 0; index < LETTERS; index++)
        if (Has_Property(index, NULLABLE))
            for (int pos = 0; pos < table_width; pos++)
                add_length(pos, Metanotion_Mark('A' + index, 0), 0);
    seeding = false;
    for (int pos = table_width - 1; pos >= 0; pos--) {
        position_filled[pos] = notion_stamp;
        next_position_stamp();
        fill_position(notion, pos);
    }
}

// One position alone: its lists emptied and seeded, then filled. The lists at later
// positions that its walks read are filled on the way.
static void fill_one_position(int pos)
{
    position_filled[pos] = notion_stamp;
    int *heads = &parse_table[pos * LETTERS];
    for (int index = 0; index < LETTERS; index++) heads[index] = 0;
    seeding = true;
    for (int index = 0; index < LETTERS; index++)
        if (Has_Property(index, NULLABLE)) add_length(pos, Metanotion_Mark('A' + index, 0), 0);
    seeding = false;
    next_position_stamp();
    fill_incrementally(act_base, pos);
}

// Fill pos, which is not filled. When this runs inside the fill of an earlier position,
// that fill's state is kept and given back afterwards: whether its pass added a length,
// its stamp, and the entries of length_seen that this fill overwrites.
static void fill_nested(int pos)
{
    int outer_changed = changed;
    unsigned outer_stamp = position_stamp;
    std::size_t outer_overwritten = overwritten_used;
    fills_under_way++;
    fill_one_position(pos);
    fills_under_way--;
    while (overwritten_used > outer_overwritten) {
        const Seen_Entry &entry = overwritten[--overwritten_used];
        length_seen[entry.index] = entry.stamp;
    }
    position_stamp = outer_stamp;
    changed = outer_changed;
}

// Fills would nest as deep as a chain of positions that each need a later one, as long
// as the notion. Past a few hundred, or where the stack runs low, the positions from the
// notion's end down to pos are filled in turn instead: each finds every later one
// filled, so none nests further. (A browser's own stack, which the floor does not see,
// holds only a thousand or two.) A chain that long needs nearly every later position.
constexpr int NESTED_FILLS_AT_MOST = 256;
constexpr std::uintptr_t NESTING_RESERVE = 256 << 10;   // stack kept free of nested fills

static void fill_on_demand(int pos)
{
    if (fills_under_way == 0 ||
        (fills_under_way < NESTED_FILLS_AT_MOST && Stack_Room() > NESTING_RESERVE)) {
        fill_nested(pos);
        return;
    }
    for (int later = table_width - 1; later >= pos; later--)
        if (position_filled[later] != notion_stamp) fill_nested(later);
}

void Fill_Tables(Mark *notion)
{
    if (T_Flag)
        fill_whole_table(notion);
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
        set_up_notion(unfilled);
        unfilled = nullptr;
    }
    int pos = (int)(position - act_base);
    fill_unless_filled(pos);
    return length_at(cursor, list_head(pos, (Mark)m_not));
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
