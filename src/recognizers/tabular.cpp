// tabular.cpp — the default recognizer: for the active notion, a table that lists, for
// every position and every metanotion letter, the lengths of the stretches from that
// position that the letter produces, newest first; the matcher reads them through a cursor.
//
// A traced run fills the whole table as described, position after position from the last,
// each repeated until a whole pass adds nothing, so that every step can be traced. Other
// runs fill a position only when a length there is first asked for, nesting the fills of
// the later positions its walks read; in the repeated passes they walk only what can add
// a length; they skip a walk made before; and they copy back the lists of a position whose
// marks were met before. The lists at a position depend only on the marks from there to
// the notion's end, so each list, and so the order of the productions, is the same either
// way.
//
// The calls, from the outside in (each section below holds one level):
//   Fill_Tables -- traced: fill_whole_table -- fill_position, whole passes
//               -- untraced: the notion only noted, set up when a length is first asked
//   First_Length, Length_Listed -- fill_asked -- the keep: copy_back, keep_position
//                                            -- fill_on_demand -- fill_nested
//   fill_nested -- fill_incrementally -- walk_new_combinations -- walk_lengths
//   walk_alternative -- walk_rest -- walk_lengths -- walk_alternative, add_lengths
//                               -- fill_unless_filled, a later position read first
//                               -- walked_before; add_length -- prepend
//   Next_Length, Next_Run_Length -- the runs of a list, in its order
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "platform.h"
#include "reader/reader.h"
#include "recognizers/recognizers.h"
#include "store/store.h"

namespace tlg {

// A list is a chain of runs. A run is count lengths in the order the list gives them:
// first, first + step, first + 2 * step, ... New lengths go in front of a list, and join
// the run in front where they continue it, so that a list of every length up to n, or of
// every other one, takes one run however long it is.
struct Run {
    int first;
    int step;    // 0 in a run of one length
    int count;   // at least 1
    int next;    // the next run of the same list; 0 ends the list
};

// Membership of lengths at the position being filled, in lists of many runs: an entry of
// a letter's array equals the fill's stamp when its length is in that letter's list.
struct Seen_Entry {
    int index, length;
    unsigned stamp;
};

// Within one notion, the walks made from a metanotion of an alternative at a position:
// key the mark and the position, stamp the fill that made the walk.
struct Walk_Entry {
    std::uint64_t key;
    unsigned stamp;
};

// Every alternative of every DEFINED letter, in the order of the passes.
struct Alternative {
    Mark m_not;   // the letter, without primes
    Mark *alt;    // the alternative's first mark
};

// The fill of one position, under way. The fills of later positions nest inside it, each
// with a record of its own on its caller's stack.
struct Position_Fill {
    int pos;
    unsigned stamp;            // this fill's: lengths seen, walks made
    int changed;               // a length was added in this pass
    int listed[LETTERS];       // lengths in each letter's list at pos
    int run_count[LETTERS];    // runs in each letter's list at pos
    unsigned stamped;          // letters whose lengths are kept in length_seen, a bit each
};
static_assert(LETTERS <= 32, "a letter's bit in Position_Fill::stamped fits an unsigned");

// ---- The module's state, and its reset ----------------------------------------------

static struct {
    // The notion the table describes.
    Mark *act_base;          // its first mark
    int table_width;         // its positions: its marks and the terminator
    Mark *unfilled;          // untraced runs: the notion whose table is still to be set up

    // The lists: a head for every position and every letter with a metarule.
    int column_of[LETTERS];    // each letter's column of heads; -1 for one without metarule
    int columns;             // letters with a metarule
    int *parse_table;        // heads: element pos * columns + column; 0 is the empty list
    std::size_t table_size;  // elements allocated
    Run *runs;               // the runs of all lists; linked by index, since the pool moves
    int runs_ff;             // next run to hand out; run 0 is never handed out
    int runs_size;           // runs allocated

    // Positions filled for the notion: those whose entry equals notion_stamp.
    unsigned *position_filled;
    std::size_t position_filled_size;
    unsigned notion_stamp;

    // Stamps of the fills of positions; never issued twice within a notion.
    unsigned stamps_issued;
    unsigned notion_first_stamp;   // the first stamp issued for the notion

    unsigned *length_seen[LETTERS];   // element length
    std::size_t length_seen_size[LETTERS];
    // Entries of length_seen that a nested fill overwrote, to be put back after it.
    Seen_Entry *overwritten;
    std::size_t overwritten_used, overwritten_size;

    Walk_Entry *walks;       // open addressing; an entry older than the notion is free
    std::size_t walks_size;  // a power of two
    std::size_t walks_used;  // entries of this notion

    // The alternatives, and those that begin with a metanotion (the repeated passes of an
    // untraced fill need only these).
    Alternative *alternatives, *alternatives_end;
    Alternative *open_alternatives, *open_alternatives_end;
    int deepest_walk;        // frames one walk of an alternative may nest
    Mark *metarules;         // the metarules' first mark
    int *plain_tail;         // behind each mark of the metarules: plain_tail of the next
    bool plain_tails_only;   // every open alternative is its own letter and plain marks

    int fills_under_way;     // fills of positions in progress, nested ones included
    int fill_frames;         // frames of fills and walks in progress
    long long walk_steps;    // every step of every walk, for the price of a fill

} tab;

static Position_Fill *filling;   // the innermost fill under way

// What the table spared, counted over every run of the process (for tests).
static Table_Counts counts;

static void reset_keep();   // the keep has a section of its own, below
static void reset_repeated_answers();   // and so do the answers for repeated marks

void Reset_Tabular()
{
    std::free(tab.parse_table), std::free(tab.runs), std::free(tab.position_filled);
    for (unsigned *seen : tab.length_seen) std::free(seen);
    std::free(tab.overwritten), std::free(tab.walks);
    std::free(tab.alternatives), std::free(tab.open_alternatives), std::free(tab.plain_tail);
    tab = {};
    filling = nullptr;
    reset_keep();
    reset_repeated_answers();
}

Table_Counts Tabular_Counts() { return counts; }

// ---- Runs and lists -----------------------------------------------------------------

constexpr int FIRST_POOL_SIZE = 1000;

static int new_run(Run run)
{
    if (tab.runs_ff >= tab.runs_size) {
        long size = tab.runs_size == 0 ? FIRST_POOL_SIZE : (long)tab.runs_size * 16 / 10;
        if (size > 0x7fffffff) Heap_Exhausted();   // runs are counted in an int
        tab.runs = (Run *)Grow_Heap_Block(tab.runs, (std::size_t)size, sizeof(Run));
        tab.runs_size = (int)size;
        tab.runs[0] = Run{0, 0, 1, 0};   // never handed out: a cursor past the end reads it
    }
    tab.runs[tab.runs_ff] = run;
    return tab.runs_ff++;
}

static int last_of(const Run &run) { return run.first + (run.count - 1) * run.step; }

static int &head_ref(int pos, int column) { return tab.parse_table[(std::size_t)pos * tab.columns + column]; }
static int head_at(int pos, Mark m)
{
    int column = tab.column_of[Meta_Index(m)];
    return column < 0 ? 0 : head_ref(pos, column);
}

// Put the lengths of run in front of the list at head; they join the run in front when
// they continue it. Returns whether the list has one run more.
static bool prepend(int &head, Run run)
{
    if (head != 0) {
        Run &front = tab.runs[head];
        int step = front.first - last_of(run);
        if ((run.count == 1 || run.step == step) && (front.count == 1 || front.step == step)) {
            front.first = run.first, front.step = step, front.count += run.count;
            return false;
        }
    }
    run.next = head;
    head = new_run(run);
    return true;
}

// Whether a run holds a length; whether two runs may share one. Both are exact where
// they say no, which is all that is needed to add a run whole.
static bool run_holds(const Run &run, int length)
{
    int low = run.step < 0 ? last_of(run) : run.first;
    int high = run.step < 0 ? run.first : last_of(run);
    if (length < low || length > high) return false;
    return run.count == 1 || run.step == 1 || run.step == -1 || (length - run.first) % run.step == 0;
}

static bool runs_may_meet(const Run &a, const Run &b)
{
    if (a.count == 1) return run_holds(b, a.first);
    if (b.count == 1) return run_holds(a, b.first);
    int a_low = a.step < 0 ? last_of(a) : a.first, a_high = a.step < 0 ? a.first : last_of(a);
    int b_low = b.step < 0 ? last_of(b) : b.first, b_high = b.step < 0 ? b.first : last_of(b);
    if (a_high < b_low || b_high < a_low) return false;
    // Two runs with steps of one size cover their stretches in one class of lengths each.
    if (a.step == b.step || a.step == -b.step) return (a.first - b.first) % a.step == 0;
    return true;
}

// ---- The fill of a position ---------------------------------------------------------


// A length is looked for in a list of up to this many runs run by run; in a longer one,
// as in one where a run of many lengths may meet the lengths listed, the lengths are
// kept in length_seen.
constexpr int RUNS_SEARCHED_AT_MOST = 8;

static void keep_overwritten(int index, int length, unsigned stamp)
{
    if (tab.overwritten_used == tab.overwritten_size) {
        tab.overwritten_size = tab.overwritten_size == 0 ? 1024 : 2 * tab.overwritten_size;
        tab.overwritten = (Seen_Entry *)Grow_Heap_Block(tab.overwritten, tab.overwritten_size,
                                                        sizeof(Seen_Entry));
    }
    tab.overwritten[tab.overwritten_used++] = Seen_Entry{index, length, stamp};
}

// Grow an array of stamps to hold n, the new entries 0: no stamp in use is 0.
static unsigned *grow_stamps(unsigned *stamps, std::size_t &size, std::size_t n)
{
    if (n <= size) return stamps;
    std::size_t grown = size * 2 > n ? size * 2 : n;
    stamps = (unsigned *)Grow_Heap_Block(stamps, grown, sizeof(unsigned));
    for (std::size_t i = size; i < grown; i++) stamps[i] = 0;
    size = grown;
    return stamps;
}

static bool seen(int index, int length)
{
    return (std::size_t)length < tab.length_seen_size[index] &&
           tab.length_seen[index][length] == filling->stamp;
}

static void mark_seen(int index, int length)
{
    tab.length_seen[index] =
        grow_stamps(tab.length_seen[index], tab.length_seen_size[index], (std::size_t)length + 1);
    unsigned &entry = tab.length_seen[index][length];
    if (tab.fills_under_way > 1) keep_overwritten(index, length, entry);
    entry = filling->stamp;
}

static void stamp_list(int index, int head)
{
    for (int cell = head; cell != 0; cell = tab.runs[cell].next) {
        Run run = tab.runs[cell];
        for (int i = 0; i < run.count; i++) mark_seen(index, run.first + i * run.step);
    }
    filling->stamped |= 1u << index;
}

static bool list_holds(int index, int head, int length)
{
    if (filling->stamped & (1u << index)) return seen(index, length);
    for (int cell = head; cell != 0; cell = tab.runs[cell].next)
        if (run_holds(tab.runs[cell], length)) return true;
    return false;
}

static void note_added(int index, int count, bool new_run_made)
{
    filling->listed[index] += count;
    filling->run_count[index] += new_run_made;
    filling->changed = 1;
}

static void trace_position(const char *title, Mark m_not, int pos, int length)
{
    Out_Printf("\n%s\nm_not = %s\n", title, temp_Mark_To_String(m_not));
    Out_Printf("pos = %d\nlength = %d\n", pos, length);
}

// Add one length to the list of m_not at the position being filled, unless it is there.
static void add_length(Mark m_not, int length)
{
    if (T_Flag) {
        Clock(OFF);
        trace_position("At: add_length", m_not, filling->pos, length);
        Clock(ON);
    }
    int index = Meta_Index(m_not);
    int &head = head_ref(filling->pos, tab.column_of[index]);
    bool stamped = filling->stamped & (1u << index);
    if (!stamped && filling->run_count[index] > RUNS_SEARCHED_AT_MOST) {
        stamp_list(index, head);
        stamped = true;
    }
    if (list_holds(index, head, length)) return;
    if (stamped) mark_seen(index, length);
    note_added(index, 1, prepend(head, Run{length, 0, 1, 0}));
    if (T_Flag) Out_Str("At: entering entry\n");
}

// Add the lengths of a run, in its order, each unless it is there already: the run whole
// when no run of the list can share a length with it. Otherwise they are looked for one
// by one, in length_seen where that is cheaper than searching the list for each.
static void add_lengths(Mark m_not, Run run)
{
    int index = Meta_Index(m_not);
    if (run.count > 1 && !(filling->stamped & (1u << index))) {
        int &head = head_ref(filling->pos, tab.column_of[index]);
        int cell = head;
        while (cell != 0 && !runs_may_meet(run, tab.runs[cell])) cell = tab.runs[cell].next;
        if (cell == 0) {
            Run reversed{last_of(run), -run.step, run.count, 0};
            note_added(index, run.count, prepend(head, reversed));
            return;
        }
        if (filling->listed[index] <= (long)run.count * filling->run_count[index])
            stamp_list(index, head);
    }
    for (int i = 0; i < run.count; i++) add_length(m_not, run.first + i * run.step);
}

// ---- Walks made before --------------------------------------------------------------
// Within the fill of a position, a walk from a metanotion of an alternative at a later
// position reads only lists that are final, so it adds the same lengths, in the same
// order, every time: a second walk from there adds nothing, and is skipped. A nested fill
// may take an entry over; the walk is then made once more.

static std::size_t walk_entry_at(std::uint64_t key)
{
    return (std::size_t)((key * 0x9E3779B97F4A7C15ull) >> 20) & (tab.walks_size - 1);
}

static bool walk_entry_is_free(const Walk_Entry &entry)
{
    return entry.stamp < tab.notion_first_stamp;
}

static void grow_walks()
{
    Walk_Entry *old = tab.walks;
    std::size_t old_size = tab.walks_size;
    tab.walks_size = old_size == 0 ? 1024 : 2 * old_size;
    tab.walks = (Walk_Entry *)Grow_Heap_Block(nullptr, tab.walks_size, sizeof(Walk_Entry));
    std::memset((void *)tab.walks, 0, tab.walks_size * sizeof(Walk_Entry));
    for (std::size_t i = 0; i < old_size; i++) {
        if (walk_entry_is_free(old[i])) continue;
        std::size_t probe = walk_entry_at(old[i].key);
        while (!walk_entry_is_free(tab.walks[probe])) probe = (probe + 1) & (tab.walks_size - 1);
        tab.walks[probe] = old[i];
    }
    std::free(old);
}

// Whether this fill walked from meta_alt at position at before; records that it has.
// Entries of the notion are never taken out, so a key's probe meets none that is free.
static bool walked_before(const Mark *meta_alt, int at)
{
    if (2 * (tab.walks_used + 1) > tab.walks_size) grow_walks();
    // The key packs the mark's place among the metarules above the position: both fit
    // 32 bits, the metarules lying in the store and the position in a notion of it.
    std::ptrdiff_t mark_place = meta_alt - Begin_Of_Metarules;
    CHECK_INVARIANT(mark_place >= 0 && mark_place < (std::ptrdiff_t(1) << 32) && at >= 0,
                    "tabular");
    std::uint64_t key = (std::uint64_t)mark_place << 32 | (unsigned)at;
    for (std::size_t probe = walk_entry_at(key);; probe = (probe + 1) & (tab.walks_size - 1)) {
        Walk_Entry &entry = tab.walks[probe];
        if (walk_entry_is_free(entry)) {
            entry = Walk_Entry{key, filling->stamp};
            tab.walks_used++;
            return false;
        }
        if (entry.key != key) continue;
        if (entry.stamp == filling->stamp) {
            counts.walks_skipped++;
            return true;
        }
        entry.stamp = filling->stamp;
        return false;
    }
}

// ---- Walks --------------------------------------------------------------------------
// A walk goes through the rest of an alternative of m_not, length marks consumed from
// the position being filled, and adds the lengths it reaches the end with.
//
// The fill's bound. With A metanotion marks in the alternatives, L marks in the longest
// alternative and W positions in the notion, the fill of a position walks from each
// metanotion mark at each later position once (once more after each nested fill that
// took the entry over), each walk going through at most W lengths of one list and L
// plain marks behind each; the repeated passes at the position walk each of its at most
// 26 W lengths through the alternatives once. A position takes O(A W (W + L)) steps, the
// notion O(A W^2 (W + L)).

static void fill_on_demand(int pos);
static inline void fill_unless_filled(int pos)
{
    if (tab.position_filled[pos] != tab.notion_stamp) fill_on_demand(pos);
}

static void walk_alternative(Mark m_not, int length, const Mark *meta_alt);
static void add_length(Mark m_not, int length);

// alternative -> ... metanotion {plain mark} (';' | '.'): the plain marks behind the
// metanotion up to the alternative's end, counted; 0 where a metanotion follows or none
// does.
static int plain_tail(const Mark *rest)
{
    int marks = 0;
    for (; !EOA(rest[marks]); marks++)
        if (Is_Metanotion(rest[marks])) return 0;
    return marks;
}

// The plain tail behind every mark of the metarules, found once.
static void find_plain_tails()
{
    Mark *first = Begin_Of_Metarules, *end = Begin_Of_Hyperrules;
    tab.metarules = first;
    tab.plain_tail = (int *)Grow_Heap_Block(nullptr, (std::size_t)(end - first) + 1, sizeof(int));
    for (Mark *p = first; p < end; p++) tab.plain_tail[p - first] = plain_tail(p + 1);
}

// The walk behind a length where only plain marks follow, as walk_rest makes it: the
// marks compared, then the length added. A plain mark never matches the notion's
// terminator.
static void walk_plain_tail(Mark m_not, int length, const Mark *tail, int marks)
{
    tab.walk_steps++;
    int at = filling->pos + length;
    if (at + marks > tab.table_width - 1) return;
    for (int i = 0; i < marks; i++)
        if (tab.act_base[at + i] != tail[i]) return;
    add_length(m_not, length + marks);
}

// alternative -> ... metanotion rest: rest walked behind each length of the metanotion
// Go on behind the metanotion at meta_alt with each of the first `limit` lengths of its
// list, read where the walk stands. A run that ends the alternative is added whole
// (traced walks go through every length, since every step of them is traced).
static void walk_lengths(Mark m_not, int length, const Mark *meta_alt, int limit)
{
    bool ends = Shortcuts_Allowed() && EOA(meta_alt[1]);
    int tail = Shortcuts_Allowed() ? tab.plain_tail[meta_alt - tab.metarules] : 0;
    for (int cell = head_at(filling->pos + length, *meta_alt); cell != 0 && limit > 0;
         cell = tab.runs[cell].next) {
        Run run = tab.runs[cell];
        if (run.count > limit) run.count = limit;
        limit -= run.count;
        run.first += length;
        if (ends) {
            add_lengths(m_not, run);
            continue;
        }
        if (tail > 0) {
            for (int i = 0; i < run.count; i++) walk_plain_tail(m_not, run.first + i * run.step, meta_alt + 1, tail);
            continue;
        }
        for (int i = 0; i < run.count; i++)
            walk_alternative(m_not, run.first + i * run.step, meta_alt + 1);
    }
}

constexpr int EVERY_LENGTH = 0x7fffffff;

static void trace_walk(Mark m_not, int pos, int length, const Mark *meta_alt)
{
    Clock(OFF);
    trace_position("fill_with_meta_alternative", m_not, pos, length);
    Dump_Rule("meta_alt", meta_alt);
    Clock(ON);
}

// alternative -> {plain mark | metanotion} (';' | '.'), from meta_alt on
static void walk_rest(Mark m_not, int length, const Mark *meta_alt)
{
    int pos = filling->pos;
    for (;;) {
        Mark m = *meta_alt;
        if (Is_Metanotion(m)) {
            if (length > 0) {
                if (Shortcuts_Allowed() && walked_before(meta_alt, pos + length)) return;
                fill_unless_filled(pos + length);
            }
            walk_lengths(m_not, length, meta_alt, EVERY_LENGTH);
            return;
        }
        if (EOA(m)) {
            add_length(m_not, length);
            return;
        }
        // A plain mark never matches the notion's terminator: there is no position behind it.
        if (pos + length >= tab.table_width - 1 || tab.act_base[pos + length] != m) {
            if (T_Flag) Trace_Mark_Not_Fitting("At: mark in meta-alternative did not fit anywhere", m);
            return;
        }
        length++, meta_alt++;
        if (T_Flag) {
            Out_Str("At: match for mark in Act_Not\n");
            walk_alternative(m_not, length, meta_alt);
            return;
        }
    }
}

// Matched plain marks are walked over in a loop; a traced walk calls itself for each,
// since every step of it is traced.
static void walk_alternative(Mark m_not, int length, const Mark *meta_alt)
{
    Check_Stack();
    if (T_Flag) trace_walk(m_not, filling->pos, length, meta_alt);
    tab.fill_frames++, tab.walk_steps++;
    walk_rest(m_not, length, meta_alt);
    tab.fill_frames--;
}

// ---- Passes -------------------------------------------------------------------------

// metarule -> letter '::' alternative {';' alternative} '.', for every DEFINED letter
static void list_alternatives()
{
    find_plain_tails();
    bool plain_tails_only = true;
    int count = 0;
    for (int index = 0; index < LETTERS; index++) {
        tab.column_of[index] = Has_Property(index, DEFINED) ? tab.columns++ : -1;
        if (tab.column_of[index] >= 0)
            for (Mark *alt = First_Meta_Alternative(index); alt; alt = Next_Meta_Alternative(alt))
                count++;
    }
    tab.alternatives = (Alternative *)Grow_Heap_Block(nullptr, (std::size_t)count, sizeof(Alternative));
    tab.open_alternatives =
        (Alternative *)Grow_Heap_Block(nullptr, (std::size_t)count, sizeof(Alternative));
    tab.alternatives_end = tab.alternatives, tab.open_alternatives_end = tab.open_alternatives;
    for (int index = 0; index < LETTERS; index++) {
        if (tab.column_of[index] < 0) continue;
        Mark m_not = Metanotion_Mark('A' + index, 0);
        for (Mark *alt = First_Meta_Alternative(index); alt; alt = Next_Meta_Alternative(alt)) {
            *tab.alternatives_end++ = Alternative{m_not, alt};
            if (Is_Metanotion(*alt)) {
                *tab.open_alternatives_end++ = Alternative{m_not, alt};
                if (*alt != m_not || tab.plain_tail[alt - tab.metarules] == 0) plain_tails_only = false;
            }
            int frames = 1;
            for (Mark *p = alt; !EOA(*p); p++) frames += !Shortcuts_Allowed() || Is_Metanotion(*p);
            if (frames > tab.deepest_walk) tab.deepest_walk = frames;
        }
    }
    tab.plain_tails_only = plain_tails_only;
}

// alternative -> {metanotion} ...: its leading metanotions, read at the position itself
// A repeated pass at the position can add a length only through a combination that uses
// a length added since the previous pass began: any other combination was walked whole
// then. Such lengths are at the front of the lists at the position (lists grow at the
// front, and lists at later positions are final), so only the leading metanotions of an
// alternative, read at the position itself, need a look: their new lengths, then, if the
// letter is NULLABLE, the old length 0 that comes last in its list and lets the next
// metanotion be read at the position too. Everything behind a new length is walked in
// full. The walk meets the combinations in the order of a whole pass and skips only
// those that add nothing.
static void walk_new_combinations(Mark m_not, const Mark *alt, const int *listed_before)
{
    for (const Mark *at = alt; Is_Metanotion(*at); at++) {
        int index = Meta_Index(*at);
        if (tab.column_of[index] < 0) return;
        walk_lengths(m_not, 0, at, filling->listed[index] - listed_before[index]);
        if (!Has_Property(*at, NULLABLE)) return;
    }
}

// The repeated passes where every alternative that begins with a metanotion begins with
// its own letter's and has only plain marks behind it (X :: x; X x.): each such
// alternative, in order, compares its plain marks behind each length of its letter added
// since the previous pass began, as walk_new_combinations does, without its look at the
// leading metanotions. previous_pass holds the lengths listed when the previous pass
// began.
static void extend_by_plain_tails(int *previous_pass, int *this_pass)
{
    while (filling->changed) {
        for (const Alternative *a = tab.open_alternatives; a < tab.open_alternatives_end; a++)
            this_pass[Meta_Index(a->m_not)] = filling->listed[Meta_Index(a->m_not)];
        filling->changed = 0;
        for (const Alternative *a = tab.open_alternatives; a < tab.open_alternatives_end; a++) {
            int index = Meta_Index(a->m_not);
            int limit = filling->listed[index] - previous_pass[index];
            int tail = tab.plain_tail[a->alt - tab.metarules];
            for (int cell = head_ref(filling->pos, tab.column_of[index]); cell != 0 && limit > 0;
                 cell = tab.runs[cell].next) {
                Run run = tab.runs[cell];
                if (run.count > limit) run.count = limit;
                limit -= run.count;
                for (int i = 0; i < run.count; i++)
                    walk_plain_tail(a->m_not, run.first + i * run.step, a->alt + 1, tail);
            }
        }
        int *swap = previous_pass;
        previous_pass = this_pass, this_pass = swap;
    }
}

static void fill_incrementally()
{
    // The lengths listed when the previous pass began, and when this one did.
    int listed[2][LETTERS];
    int *previous_pass = listed[0], *this_pass = listed[1];
    std::memcpy(previous_pass, filling->listed, sizeof listed[0]);
    filling->changed = 0;
    for (const Alternative *a = tab.alternatives; a < tab.alternatives_end; a++)
        walk_alternative(a->m_not, 0, a->alt);
    if (tab.plain_tails_only) {
        extend_by_plain_tails(previous_pass, this_pass);
        return;
    }
    while (filling->changed) {
        std::memcpy(this_pass, filling->listed, sizeof listed[0]);
        filling->changed = 0;
        for (const Alternative *a = tab.open_alternatives; a < tab.open_alternatives_end; a++)
            walk_new_combinations(a->m_not, a->alt, previous_pass);
        int *swap = previous_pass;
        previous_pass = this_pass, this_pass = swap;
    }
}

// Whole passes at the position, each walking every alternative, until one adds nothing.
static void fill_position()
{
    do {
        filling->changed = 0;
        for (const Alternative *a = tab.alternatives; a < tab.alternatives_end; a++) {
            if (T_Flag) Out_Str("At: start filling with a meta-alternative\n");
            walk_alternative(a->m_not, 0, a->alt);
        }
    } while (filling->changed);
}

// ---- Positions ----------------------------------------------------------------------

// A stamp no entry holds yet. A fill of a position and the fills nested in it take at
// most one stamp per position of the notion, so when too few are left before the stamps
// wrap around, every entry is forgotten before the outermost fill begins.
static unsigned next_position_stamp()
{
    if (tab.fills_under_way <= 1 && tab.stamps_issued >= ~0u - (unsigned)tab.table_width) {
        for (int index = 0; index < LETTERS; index++)
            for (std::size_t i = 0; i < tab.length_seen_size[index]; i++) tab.length_seen[index][i] = 0;
        for (std::size_t i = 0; i < tab.walks_size; i++) tab.walks[i].stamp = 0;
        tab.walks_used = 0;
        tab.stamps_issued = 0;
        tab.notion_first_stamp = 1;
    }
    return ++tab.stamps_issued;
}

// The lists at pos emptied, and the length 0 put into that of every NULLABLE letter: a
// letter produces the empty stretch exactly when it is NULLABLE, so that length is never
// added later, and it comes last in its list.
static void seed_position(int pos, int index)
{
    if (T_Flag) {
        trace_position("At: add_length", Metanotion_Mark('A' + index, 0), pos, 0);
        Out_Str("At: entering entry\n");
    }
    head_ref(pos, tab.column_of[index]) = new_run(Run{0, 0, 1, 0});
}

static void empty_position(int pos)
{
    for (int column = 0; column < tab.columns; column++) head_ref(pos, column) = 0;
}

static void start_position(Position_Fill *fill, int pos)
{
    fill->pos = pos;
    fill->stamp = next_position_stamp();
    fill->changed = 0;
    fill->stamped = 0;
    for (int index = 0; index < LETTERS; index++)
        fill->listed[index] = fill->run_count[index] = head_at(pos, Metanotion_Mark('A' + index, 0)) != 0;
    tab.position_filled[pos] = tab.notion_stamp;
}

// Fill pos, which is not filled. When this runs inside the fill of an earlier position,
// that fill is given back its record afterwards, and the entries of length_seen this one
// overwrote.
static void fill_nested(int pos)
{
    Position_Fill fill, *outer = filling;
    std::size_t outer_overwritten = tab.overwritten_used;
    tab.fills_under_way++, tab.fill_frames++;
    empty_position(pos);
    for (int index = 0; index < LETTERS; index++)
        if (Has_Property(index, NULLABLE)) seed_position(pos, index);
    filling = &fill;
    start_position(&fill, pos);
    fill_incrementally();
    filling = outer;
    tab.fills_under_way--, tab.fill_frames--;
    while (tab.overwritten_used > outer_overwritten) {
        const Seen_Entry &entry = tab.overwritten[--tab.overwritten_used];
        tab.length_seen[entry.index][entry.length] = entry.stamp;
    }
}

// Fills would nest as deep as a chain of positions that each need a later one, as long
// as the notion. The nesting is counted in the frames it holds, fills and the steps of
// their walks, against a budget that a browser's own stack holds too, which no floor
// sees (Chromium's holds about twice as many, on top of a deep match); past it, or where
// the stack runs low, the positions from the notion's end down to pos are filled in turn
// instead: each finds every later one filled, so none nests further. A chain that long
// needs nearly every later position.
constexpr int FILL_FRAMES_AT_MOST = 1000;
constexpr std::uintptr_t NESTING_RESERVE = 256 << 10;   // stack kept free of nested fills

static void fill_on_demand(int pos)
{
    if (tab.fills_under_way == 0 ||
        (tab.fill_frames + 1 + tab.deepest_walk <= FILL_FRAMES_AT_MOST &&
         Stack_Room() > NESTING_RESERVE)) {
        fill_nested(pos);
        return;
    }
    for (int later = tab.table_width - 1; later >= pos; later--)
        if (tab.position_filled[later] != tab.notion_stamp) fill_nested(later);
}

// ---- Lists kept from notions met before ---------------------------------------------
// The lists at a position depend only on the marks from there to the notion's end, and
// on the metarules, which are fixed for the run. A position the matcher asks for first,
// whose fill cost more than comparing its marks does, is kept under those marks once
// they come a second time; when they come again, in this notion or a later one, its
// lists are copied back instead of filled. While kept positions are found, each is kept
// the first time its marks come; once a stretch of kept bytes has gone without a find,
// only when they come a second time, marks met once being remembered by their hash
// alone, in a table of fixed size; a find goes back to keeping at once. So a run whose
// notions never come again keeps little and then nothing, and pays a hash and a look a
// position. Everything the keep holds (the kept
// positions, their index and the hashes) takes at most kept_budget bytes: when the next
// position would not fit, all are let go, their memory given back, and the keep fills
// afresh. Where the heap has no room for them, positions are simply not kept.

// The most the keep may take; a setting of the run, not state.
constexpr std::size_t KEPT_LISTS_BYTES = std::size_t(32) << 20;
static std::size_t kept_budget = KEPT_LISTS_BYTES;

static struct {
    char *kept;              // the kept positions, one after another
    std::size_t kept_used, kept_size;
    std::size_t *kept_index; // open addressing: offset + 1 of a kept position, 0 free
    std::size_t kept_index_size, kept_index_used;
    std::uint64_t *asked_once;    // hashes of positions asked for, one entry a hash
    std::size_t asked_once_size;  // a power of two; 0 until first needed
    bool keeping_at_once;         // a position is kept the first time its marks come
    std::size_t kept_since_found; // bytes kept since a kept position was last found
} keep;

static void reset_keep()
{
    std::free(keep.kept), std::free(keep.kept_index), std::free(keep.asked_once);
    keep = {};
    keep.keeping_at_once = true;
}

// What the keep holds was sized for the budget before, so it is let go.
void Set_Kept_Lists_Budget(std::size_t bytes)
{
    kept_budget = bytes;
    reset_keep();
    counts.kept_let_go++;
}

struct Kept_Header {
    std::uint64_t hash;   // of the marks
    int marks;            // from the position up to the terminator, which is left out
    int runs;             // the runs of all its lists, after the marks
};
struct Kept_Run {
    int column, first, step, count;
};

// Sixteen marks at a time, in four lanes whose multiplications do not wait for one
// another; the lanes are mixed at the end. (Indexes are the only readers of the hash:
// the marks themselves are compared before what is kept under them is taken.)
std::uint64_t Hash_Marks(const Mark *marks, int n)
{
    constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;
    std::uint64_t lane[4] = {0x243F6A8885A308D3ull ^ (std::uint64_t)n, 0x13198A2E03707344ull,
                             0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    int i = 0;
    for (; i + 16 <= n; i += 16)
        for (int l = 0; l < 4; l++) {
            std::uint64_t word;
            std::memcpy(&word, marks + i + 4 * l, sizeof word);
            lane[l] = (lane[l] ^ word) * K;
        }
    std::uint64_t hash = lane[0];
    for (int l = 1; l < 4; l++) hash = (hash ^ lane[l] ^ (lane[l] >> 29)) * K;
    for (; i < n; i++) hash = (hash ^ marks[i]) * K;
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    return hash ^ hash >> 33;
}

static std::size_t kept_bytes(int marks, int runs)
{
    std::size_t mark_bytes = ((std::size_t)marks * sizeof(Mark) + 7) & ~(std::size_t)7;
    return sizeof(Kept_Header) + mark_bytes + (std::size_t)runs * sizeof(Kept_Run);
}
static Mark *kept_marks(Kept_Header *kept) { return (Mark *)(kept + 1); }
static Kept_Run *kept_runs(Kept_Header *kept)
{
    return (Kept_Run *)((char *)kept + kept_bytes(kept->marks, 0));
}

static Kept_Header *find_kept(const Mark *marks, int n, std::uint64_t hash)
{
    if (keep.kept_index_used == 0) return nullptr;
    for (std::size_t entry = hash & (keep.kept_index_size - 1);;
         entry = (entry + 1) & (keep.kept_index_size - 1)) {
        if (keep.kept_index[entry] == 0) return nullptr;
        Kept_Header *kept = (Kept_Header *)(keep.kept + keep.kept_index[entry] - 1);
        if (kept->hash == hash && kept->marks == n &&
            std::memcmp(kept_marks(kept), marks, (std::size_t)n * sizeof(Mark)) == 0)
            return kept;
    }
}

static void let_kept_go()
{
    std::free(keep.kept), std::free(keep.kept_index);
    keep.kept = nullptr, keep.kept_used = keep.kept_size = 0;
    keep.kept_index = nullptr, keep.kept_index_used = keep.kept_index_size = 0;
    counts.kept_let_go++;
}

// The first free entry of an index of size entries, from where hash points on.
static std::size_t free_index_entry(const std::size_t *index, std::size_t size, std::uint64_t hash)
{
    std::size_t entry = hash & (size - 1);
    while (index[entry] != 0) entry = (entry + 1) & (size - 1);
    return entry;
}

// The hashes of positions asked for take an eighth of the budget at most, and so does
// the keep's index when it is first made.
constexpr std::size_t ASKED_ONCE_ENTRIES = 1 << 14;
constexpr std::size_t FIRST_INDEX_ENTRIES = 1024;
// Kept at once without a find, at most: then positions are kept only when they come again.
constexpr std::size_t KEPT_WITHOUT_FINDING = 64 << 10;

// The hashes' table is made only when first needed, but its room in the budget is kept
// for it from the start.
static std::size_t asked_once_entries()
{
    std::size_t entries = ASKED_ONCE_ENTRIES;
    while (entries > 1 && entries * sizeof(std::uint64_t) > kept_budget / 8) entries /= 2;
    return entries;
}
static std::size_t asked_once_bytes() { return asked_once_entries() * sizeof(std::uint64_t); }
[[maybe_unused]] static std::size_t keep_held()
{
    return keep.kept_size + keep.kept_index_size * sizeof(std::size_t) + asked_once_bytes();
}

// Whether marks of this hash were asked for before; they are remembered as asked now.
// One entry a hash, the later taking the place of the earlier, so a hash is forgotten
// only where that makes the keep keep less.
static bool asked_before(std::uint64_t hash)
{
    if (keep.asked_once_size == 0) {
        std::size_t entries = asked_once_entries();
        keep.asked_once = (std::uint64_t *)std::calloc(entries, sizeof(std::uint64_t));
        if (keep.asked_once == nullptr) return false;
        keep.asked_once_size = entries;
    }
    std::uint64_t mark = hash | 1;   // 0 is a free entry
    std::uint64_t &entry = keep.asked_once[(hash >> 32) & (keep.asked_once_size - 1)];
    bool before = entry == mark;
    entry = mark;
    return before;
}

// Room for bytes more in the keep and a free index entry, within the budget, or false.
static bool kept_room(std::size_t bytes)
{
    bool index_grows = 2 * (keep.kept_index_used + 1) > keep.kept_index_size;
    std::size_t index_size = keep.kept_index_size;
    if (index_grows && index_size > 0) index_size *= 2;
    if (index_grows && index_size == 0)
        for (index_size = FIRST_INDEX_ENTRIES;
             index_size > 2 && index_size * sizeof(std::size_t) > kept_budget / 8;)
            index_size /= 2;
    std::size_t others = index_size * sizeof(std::size_t) + asked_once_bytes();
    std::size_t need = keep.kept_used + bytes;
    if (need + others > kept_budget) return false;
    // The positions' buffer grows by doubling, and shrinks to what the budget leaves it
    // when the index grows.
    std::size_t size = keep.kept_size;
    if (need > size)
        for (size = size == 0 ? 1 << 16 : 2 * size; size < need;) size *= 2;
    if (size + others > kept_budget) size = kept_budget - others;
    if (size != keep.kept_size) {
        char *resized = (char *)std::realloc(keep.kept, size);
        if (resized == nullptr) return false;
        keep.kept = resized, keep.kept_size = size;
    }
    if (!index_grows) return true;
    std::size_t *index = (std::size_t *)std::calloc(index_size, sizeof(std::size_t));
    if (index == nullptr) return false;
    for (std::size_t i = 0; i < keep.kept_index_size; i++) {
        if (keep.kept_index[i] == 0) continue;
        std::uint64_t hash = ((Kept_Header *)(keep.kept + keep.kept_index[i] - 1))->hash;
        index[free_index_entry(index, index_size, hash)] = keep.kept_index[i];
    }
    std::free(keep.kept_index);
    keep.kept_index = index, keep.kept_index_size = index_size;
    return true;
}

static int runs_at(int pos)
{
    int runs = 0;
    for (int column = 0; column < tab.columns; column++)
        for (int cell = head_ref(pos, column); cell != 0; cell = tab.runs[cell].next) runs++;
    return runs;
}

static void keep_position(int pos, std::uint64_t hash)
{
    int marks = tab.table_width - 1 - pos, runs = runs_at(pos);
    std::size_t bytes = kept_bytes(marks, runs);
    if (bytes > kept_budget / 4) return;
    if (!kept_room(bytes)) {
        let_kept_go();
        if (!kept_room(bytes)) return;
    }
    Kept_Header *kept = (Kept_Header *)(keep.kept + keep.kept_used);
    *kept = Kept_Header{hash, marks, runs};
    std::memcpy(kept_marks(kept), tab.act_base + pos, (std::size_t)marks * sizeof(Mark));
    Kept_Run *run = kept_runs(kept);
    for (int column = 0; column < tab.columns; column++)
        for (int cell = head_ref(pos, column); cell != 0; cell = tab.runs[cell].next) {
            const Run &r = tab.runs[cell];
            *run++ = Kept_Run{column, r.first, r.step, r.count};
        }
    keep.kept_index[free_index_entry(keep.kept_index, keep.kept_index_size, hash)] = keep.kept_used + 1;
    keep.kept_index_used++;
    keep.kept_used += bytes;
    keep.kept_since_found += bytes;
    CHECK_INVARIANT(keep_held() <= kept_budget, "tabular");
}

// The lists of a kept position, copied to pos in the order they were kept.
static void copy_back(const Kept_Header *kept, int pos)
{
    empty_position(pos);
    int last_column = -1, last_cell = 0;
    const Kept_Run *run = kept_runs((Kept_Header *)kept);
    for (int i = 0; i < kept->runs; i++, run++) {
        int cell = new_run(Run{run->first, run->step, run->count, 0});
        if (run->column == last_column)
            tab.runs[last_cell].next = cell;
        else
            head_ref(pos, run->column) = cell;
        last_column = run->column, last_cell = cell;
    }
    tab.position_filled[pos] = tab.notion_stamp;
    counts.kept_found++;
}

// A step of a walk costs about as much as comparing this many marks, and hashing them.
constexpr long long MARKS_COMPARED_IN_A_STEP = 16;

// A position the matcher asks for first: copied back if its marks were met before, else
// filled, and kept if its fill was dear.
static void fill_asked(int pos)
{
    int marks = tab.table_width - 1 - pos;
    std::uint64_t hash = Hash_Marks(tab.act_base + pos, marks);
    if (const Kept_Header *kept = find_kept(tab.act_base + pos, marks, hash)) {
        copy_back(kept, pos);
        keep.kept_since_found = 0, keep.keeping_at_once = true;
        return;
    }
    long long steps = tab.walk_steps;
    fill_on_demand(pos);
    if ((tab.walk_steps - steps) * MARKS_COMPARED_IN_A_STEP <= marks) return;
    if (keep.keeping_at_once) {
        keep_position(pos, hash);
        if (keep.kept_since_found > KEPT_WITHOUT_FINDING) {
            keep.keeping_at_once = false;
            let_kept_go();   // nothing of it was found: its memory is given back
        }
    } else if (asked_before(hash)) {
        keep_position(pos, hash);
    }
}

// ---- The notion ---------------------------------------------------------------------

static void make_room()
{
    std::size_t need = (std::size_t)tab.table_width * tab.columns;
    if (need > tab.table_size) {
        tab.table_size = need > 2 * tab.table_size ? need : 2 * tab.table_size;
        tab.parse_table = (int *)Grow_Heap_Block(tab.parse_table, tab.table_size, sizeof(int));
    }
    tab.position_filled = grow_stamps(tab.position_filled, tab.position_filled_size,
                                      (std::size_t)tab.table_width);
}

// A new notion: no position of it is filled yet.
static void next_notion_stamp()
{
    if (++tab.notion_stamp == 0) {
        for (std::size_t i = 0; i < tab.position_filled_size; i++) tab.position_filled[i] = 0;
        tab.notion_stamp = 1;
    }
}

// The notion becomes the one the table describes, with no position filled.
static void set_up_notion(Mark *notion)
{
    if (tab.alternatives == nullptr) list_alternatives();
    tab.act_base = notion;
    tab.table_width = (int)(Notion_Terminator(notion) + 1 - notion);
    make_room();
    tab.runs_ff = 1;
    next_notion_stamp();
    tab.notion_first_stamp = tab.stamps_issued + 1;
    tab.walks_used = 0;
}

// The whole table, position after position from the last, as a traced run shows it.
static void fill_whole_table(Mark *notion)
{
    set_up_notion(notion);
    for (int pos = 0; pos < tab.table_width; pos++) empty_position(pos);
    for (int index = 0; index < LETTERS; index++)
        if (Has_Property(index, NULLABLE))
            for (int pos = 0; pos < tab.table_width; pos++) seed_position(pos, index);
    for (int pos = tab.table_width - 1; pos >= 0; pos--) {
        Position_Fill fill;
        filling = &fill;
        start_position(&fill, pos);
        fill_position();
        filling = nullptr;
    }
}

void Fill_Tables(Mark *notion)
{
    Anchor_Notion(notion);
    if (!Shortcuts_Allowed())
        fill_whole_table(notion);
    else
        tab.unfilled = notion;
}

static int length_at(Length_Cursor *cursor, int cell)
{
    if (cell == 0) {
        *cursor = Length_Cursor{0, -1, 0, 0};
        return -1;
    }
    const Run &run = tab.runs[cell];
    *cursor = Length_Cursor{cell, run.first, run.step, run.count - 1};
    return run.first;
}

int First_Length(int m_not, Mark *position, Length_Cursor *cursor)
{
    if (cursor == nullptr) {
        Out_Str("First_Length() abort\n");
        std::abort();
    }
    if (tab.unfilled != nullptr) {
        set_up_notion(tab.unfilled);
        tab.unfilled = nullptr;
    }
    int pos = (int)(position - tab.act_base);
    if (tab.column_of[Meta_Index((unsigned)m_not)] < 0) return length_at(cursor, 0);
    if (tab.position_filled[pos] != tab.notion_stamp) fill_asked(pos);
    return length_at(cursor, head_at(pos, (Mark)m_not));
}

bool Length_Listed(int m_not, Mark *position, int length)
{
    Length_Cursor cursor;
    if (First_Length(m_not, position, &cursor) < 0) return false;
    for (int cell = cursor.cell; cell != 0; cell = tab.runs[cell].next)
        if (run_holds(tab.runs[cell], length)) return true;
    return false;
}

// ---- Stretches of one mark repeated ---------------------------------------------------
// Whether a letter produces a stretch depends on its marks alone, and a stretch of one
// mark repeated is told by the mark and the count. The answers are kept under those, in
// a table of fixed size where a later answer takes an earlier one's entry; a miss asks
// the table of lengths.

constexpr std::size_t REPEATED_ANSWERS = 1 << 12;

struct Repeated_Answer {
    std::uint64_t key;   // letter + 1, mark and count packed; 0 is a free entry
    bool listed;
};
static Repeated_Answer *repeated_answers;

static void reset_repeated_answers()
{
    std::free(repeated_answers);
    repeated_answers = nullptr;
}

bool Repeated_Mark_Listed(int m_not, Mark mark, Mark *position, int length)
{
    if (repeated_answers == nullptr) {
        repeated_answers = (Repeated_Answer *)std::calloc(REPEATED_ANSWERS, sizeof(Repeated_Answer));
        if (repeated_answers == nullptr) return Length_Listed(m_not, position, length);
    }
    std::uint64_t key = (std::uint64_t)(Meta_Index((unsigned)m_not) + 1) << 48 |
                        (std::uint64_t)mark << 32 | (std::uint32_t)length;
    Repeated_Answer &entry =
        repeated_answers[(std::size_t)((key * 0x9E3779B97F4A7C15ull) >> 40) & (REPEATED_ANSWERS - 1)];
    if (entry.key != key) entry = Repeated_Answer{key, Length_Listed(m_not, position, length)};
    return entry.listed;
}

void Next_Length_Abort()
{
    Out_Str("Next_Length() abort\n");
    std::abort();
}

int Next_Run_Length(Length_Cursor *cursor)
{
    if (cursor->cell == 0) return -1;
    return length_at(cursor, tab.runs[cursor->cell].next);
}

}  // namespace tlg
