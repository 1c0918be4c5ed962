// meta.cpp — binds a metanotion of a left-hand side, and the top-down recognizer of
// option -o. A bound metanotion is compared in place; an unbound one is bound to every
// stretch its recognizer delivers, and the match goes on behind it for each. The
// top-down recognizer continues the match from inside the recognition, by calls, with
// what is to follow each nested metanotion held in a task record on the call stack.
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "platform.h"
#include "reader/reader.h"
#include "recognizers/recognizers.h"
#include "store/store.h"

namespace tlg {

// A c_set holds each unprimed letter at most once, and at most one primed metanotion,
// the outermost one from the left-hand side: 27 marks and the end mark at the most.
constexpr int C_SET_SIZE = LETTERS + 2;

struct Task {
    Task *next;            // the task of the enclosing alternative; null for the outermost
    Mark *meta_alt_ptr;    // inner tasks: where the enclosing alternative goes on
    Metabinding *mbind;    // outermost task: the binding whose end each recognition sets
    Mark c_set[C_SET_SIZE];  // left-recursive metanotions entered here without a mark consumed
    // Where a growth of this task's metanotion began, while one is under way: a growth
    // that ends where it began found nothing new, and is neither delivered nor grown.
    Mark *grown_from;
    Mark m_not;   // the metanotion this task recognizes, grown after each recognition
};

// The recognition of one metanotion of a left-hand side, from its outermost task: no mark
// is consumed at limit or behind it, and where the anchor allows one end only, only that
// end is delivered. An untraced run keeps the ends whose continuation made no complete
// match, as failed_end[end - from] equal to stamp, and does not deliver them again.
struct Recognition {
    Mark *from;
    Mark *limit;
    Mark *one_end;   // null where any end up to limit may do
    unsigned stamp;
    bool counting;           // the ends are counted, not gone on behind
    long long ends_counted;
    bool repeated;           // the stretch up to one_end is mark repeated
    Mark mark;
};

// How many times a recognition of a metanotion delivers the one end its anchor allows,
// kept under the metanotion and the marks of the stretch: the walk reads no mark from
// that end on, and starts with an empty c_set, so the count depends on nothing else.
struct Counted_Header {
    std::uint64_t hash;
    long long count;
    int marks;
    Mark m_not;
};

// ---- The module's state, and its reset ----------------------------------------------

// Where each letter's metarule lets a stretch recognized for the letter grow: the marks
// behind the letter's own metanotion where an alternative begins with it, after
// metanotions taken to produce nothing, in the order of the alternatives. Metarules
// hold no primes, so a primed metanotion never grows. Found for each letter when it is
// first grown, since growing walks them once for every stretch recognized.
constexpr int NOT_FOUND = -1;
static int growth_first[LETTERS];   // each letter's first entry in growth_points, or NOT_FOUND
static int growth_count[LETTERS];
static Mark **growth_points;
static int growth_points_used, growth_points_size;

// The recognition under way: recognitions nest, one inside the continuation of another,
// and each puts back the one it found when it ends.
static Recognition *recognition;
static unsigned *failed_end;
static std::size_t failed_end_size;
static unsigned recognition_stamp;

// The counts of stretches of one mark repeated (below).
struct Repeated_Count {
    std::uint64_t key;   // the metanotion, the mark and the length packed; 0 is free
    long long count;
};
static Repeated_Count *repeated_counts;

// The counts kept, one after another with their marks, and an index of them by hash.
static char *counted;
static std::size_t counted_used, counted_size;
static std::size_t *counted_index;   // open addressing: offset + 1, 0 free
static std::size_t counted_index_size, counted_index_used;

void Reset_Top_Down()
{
    for (int index = 0; index < LETTERS; index++) growth_first[index] = NOT_FOUND;
    std::free(growth_points);
    growth_points = nullptr;
    growth_points_used = growth_points_size = 0;
    recognition = nullptr;
    std::free(failed_end);
    failed_end = nullptr, failed_end_size = 0, recognition_stamp = 0;
    std::free(counted), std::free(counted_index);
    counted = nullptr, counted_used = counted_size = 0;
    counted_index = nullptr, counted_index_size = counted_index_used = 0;
    std::free(repeated_counts);
    repeated_counts = nullptr;
}

// ---- Going on behind a metanotion, and the tasks -------------------------------------

// The match of the left-hand side goes on behind a metanotion just bound. Most places
// a recognizer delivers fail on the plain marks that follow the metanotion: an untraced
// run compares them here, and calls the matcher only where they fit up to the next
// metanotion or the colon, as the matcher would have gone on from there. Whether a
// plain mark follows is the same for every place, so the caller asks once.
static bool plain_behind(const Mark *hypLHS_ptr)
{
    return Shortcuts_Allowed() && !Is_Metanotion(*hypLHS_ptr) && *hypLHS_ptr != COLON;
}

// rest of a left-hand side -> {plain mark} (metanotion ... | ':')
static void match_behind(Mark *act_not_ptr, Mark *hypLHS_ptr, bool compare)
{
    if (compare) {
        while (!Is_Metanotion(*hypLHS_ptr) && *hypLHS_ptr != COLON && *hypLHS_ptr == *act_not_ptr)
            act_not_ptr++, hypLHS_ptr++;
        if (!Is_Metanotion(*hypLHS_ptr) && *hypLHS_ptr != COLON) return;
    }
    Match_To_HyperLHS(act_not_ptr, hypLHS_ptr);
}

static void parse_with_metanotion(Mark *act_not_ptr, Mark *hypLHS_ptr, Mark m_not, Task *task);
static void parse_with_meta_alternative(Mark *act_not_ptr, Mark *hypLHS_ptr, Mark *meta_alt,
                                        Task *task);

static bool may_be_left_recursive(Mark m) { return !Has_Property(m, NON_LEFT_RECURSIVE); }

static bool in_c_set(const Task *task, Mark m)
{
    for (const Mark *p = task->c_set; *p != 0; p++)
        if (*p == m) return true;
    return false;
}

static void add_to_c_set(Task *task, Mark m)
{
    Mark *p = task->c_set;
    while (*p != 0) p++;
    p[0] = m;
    p[1] = 0;
}

static void print_c_set(const Task *task)
{
    Out_Str("c_set: [");
    for (const Mark *p = task->c_set; *p != 0; p++) Print_Mark(*p);
    Out_Str("]\n");
}

static void print_task(const Task *task)
{
    Out_Printf("task at %lo", (unsigned long)task);
    if (task->next != nullptr) {
        Out_Printf("; next at %lo\n", (unsigned long)task->next);
        Out_Str("*(meta_alt_ptr-1) = ");
        Print_Rule(task->meta_alt_ptr - 1);
        Out_Char('\n');
    } else {
        Out_Str("; no next\nm_not = ");
        Print_Mark(task->mbind->metanotion);
        Out_Char('\n');
        Print_Metabinding(task->mbind);
    }
    print_c_set(task);
}

// ---- Growing left-recursive metanotions ---------------------------------------------

static void add_growth_point(int index, Mark *point)
{
    if (growth_points_used == growth_points_size) {
        growth_points_size = 2 * growth_points_size + LETTERS;
        growth_points = (Mark **)Grow_Heap_Block(growth_points, (std::size_t)growth_points_size,
                                                 sizeof(Mark *));
    }
    growth_points[growth_points_used++] = point;
    growth_count[index]++;
}

// alternative -> {nullable metanotion} letter rest: the growth point is rest
static void find_growth_points(int index)
{
    Mark letter = Metanotion_Mark('A' + index, 0);
    growth_first[index] = growth_points_used;
    growth_count[index] = 0;
    for (Mark *alt = First_Meta_Alternative(index); alt; alt = Next_Meta_Alternative(alt))
        for (Mark *p = alt; !EOA(*p); p++) {
            if (*p == letter) {
                add_growth_point(index, p + 1);
                break;
            }
            if (!Is_Metanotion(*p) || !Has_Property(*p, NULLABLE)) break;
        }
}

// m_not has just been recognized up to act_not_ptr: try to make it longer by each of its
// alternatives that begins with m_not itself, after metanotions taken to produce nothing.
static void resume_left_recursive_metanotion(Mark *act_not_ptr, Mark *hypLHS_ptr, Mark m_not,
                                             Task *task)
{
    Check_Stack();
    if (T_Flag) {
        Out_Str("At: resuming left-rec metanotion\n");
        print_task(task);
        Out_Char('\n');
    }
    int index = Meta_Index(m_not);
    if (m_not != Metanotion_Mark('A' + index, 0)) return;
    if (growth_first[index] == NOT_FOUND) find_growth_points(index);
    Mark *saved_growth = task->grown_from;
    task->grown_from = act_not_ptr;
    for (int i = 0; i < growth_count[index]; i++) {
        if (T_Flag) Out_Str("At: after skipping visible left-rec m_not\n");
        Mark *point = growth_points[growth_first[index] + i];
        parse_with_meta_alternative(act_not_ptr, hypLHS_ptr, point, task);
    }
    task->grown_from = saved_growth;
}

// ---- Walking alternatives -----------------------------------------------------------

// A metanotion in the alternative: recognize it with a task of its own, which goes on
// with the rest of this alternative. The task lives in this call's frame alone: taken
// into its caller, it would make every frame of the walk as large, and the walk's own
// calls at the end of a frame could no longer take the frame's place.
//
// Where the metanotion ends the alternative of a task that is never grown, the task's
// own recognition ends with the inner one and does nothing but go on behind it: an
// untraced run lets the inner task go on there directly, so that a right-recursive
// chain of tasks, as deep as the stretch, is not walked back at every end.
__attribute__((noinline)) static void enter_metanotion(Mark *act_not_ptr, Mark *hypLHS_ptr,
                                                       Mark *meta_alt, Task *task)
{
    Task inner;
    if (Shortcuts_Allowed() && EOA(meta_alt[1]) && !may_be_left_recursive(task->m_not)) {
        inner.next = task->next;
        inner.meta_alt_ptr = task->meta_alt_ptr;
        inner.mbind = task->mbind;
    } else {
        inner.next = task;
        inner.meta_alt_ptr = meta_alt + 1;
        inner.mbind = nullptr;
    }
    inner.grown_from = nullptr;
    inner.m_not = *meta_alt;
    // The c_set is read only up to its end mark, so that much is copied.
    for (int i = 0; (inner.c_set[i] = task->c_set[i]) != 0; i++) {}
    if (T_Flag) Out_Str("At: found metanotion in meta-alternative\n");
    parse_with_metanotion(act_not_ptr, hypLHS_ptr, *meta_alt, &inner);
}

// The outermost metanotion has been recognized up to end: the match goes on behind it.
// Within one recognition the bindings before it stay as they are, so an end whose
// continuation made no complete match makes none the next time either: an untraced run
// does not deliver it again, nor an end that the anchor rules out.
static void deliver(Mark *end, Mark *hypLHS_ptr)
{
    if (!Shortcuts_Allowed()) {
        match_behind(end, hypLHS_ptr + 1, false);
        return;
    }
    Recognition *r = recognition;
    if (r->one_end != nullptr && end != r->one_end) return;
    if (r->counting) {
        r->ends_counted++;
        return;
    }
    unsigned *failed = failed_end + (end - r->from);
    if (*failed == r->stamp) return;
    long long before = Matches_Completed();
    match_behind(end, hypLHS_ptr + 1, plain_behind(hypLHS_ptr + 1));
    // The continuation may have grown the array: the entry is found again.
    if (Matches_Completed() == before) failed_end[end - r->from] = r->stamp;
}

// The end of the alternative: the task's metanotion has been recognized up to
// act_not_ptr. Go on behind it, then try to grow it.
static void complete_metanotion(Mark *act_not_ptr, Mark *hypLHS_ptr, Task *task)
{
    if (task->grown_from == act_not_ptr) return;
    if (task->next != nullptr) {
        if (T_Flag) Out_Str("At M4\n");
        parse_with_meta_alternative(act_not_ptr, hypLHS_ptr, task->meta_alt_ptr, task->next);
    } else {
        task->mbind->past = act_not_ptr;
        if (T_Flag) Out_Str("At: match found for metanotion in hyperLHS\n");
        deliver(act_not_ptr, hypLHS_ptr);
    }
    if (may_be_left_recursive(task->m_not))
        resume_left_recursive_metanotion(act_not_ptr, hypLHS_ptr, task->m_not, task);
}

// A plain mark that matched: go on behind it with the c_set emptied, then give the task
// back as it was. Emptying the c_set writes its end mark over its first mark, and what
// follows gives every other part of the task back as it found it (a c_set grows only
// when its task is made, the start of a growth is put back when the growth ends), so
// the first mark is all there is to put back, and nothing when the c_set was empty: the
// walk then goes on as the last thing this call does, which a long run of marks needs.
static void consume_mark(Mark *act_not_ptr, Mark *hypLHS_ptr, Mark *meta_alt, Task *task)
{
    Mark first = task->c_set[0];
    task->c_set[0] = 0;
    if (T_Flag) Out_Str("At: match for mark in act_not\n");
    if (first == 0) {
        parse_with_meta_alternative(act_not_ptr + 1, hypLHS_ptr, meta_alt + 1, task);
        return;
    }
    parse_with_meta_alternative(act_not_ptr + 1, hypLHS_ptr, meta_alt + 1, task);
    task->c_set[0] = first;
}

static void trace_alternative(const Mark *act_not_ptr, const Mark *hypLHS_ptr,
                              const Mark *meta_alt, const Task *task)
{
    Clock(OFF);
    Out_Str("parse_with_meta_alternative\n");
    Dump_Rule("act_not_ptr", act_not_ptr);
    Dump_Rule("hypLHS_ptr", hypLHS_ptr);
    Dump_Rule("meta_alt", meta_alt);
    print_task(task);
    Out_Char('\n');
    Clock(ON);
}

// alternative -> {plain mark | metanotion} (';' | '.'), from meta_alt on
// A plain mark never matches the notion's terminator: a stretch never includes it.
static void parse_with_meta_alternative(Mark *act_not_ptr, Mark *hypLHS_ptr, Mark *meta_alt,
                                        Task *task)
{
    Check_Stack();
    if (T_Flag) trace_alternative(act_not_ptr, hypLHS_ptr, meta_alt, task);
    Mark m = *meta_alt;
    if (Is_Metanotion(m))
        enter_metanotion(act_not_ptr, hypLHS_ptr, meta_alt, task);
    else if (EOA(m))
        complete_metanotion(act_not_ptr, hypLHS_ptr, task);
    else if (m == *act_not_ptr && act_not_ptr < recognition->limit)
        consume_mark(act_not_ptr, hypLHS_ptr, meta_alt, task);
    else if (T_Flag)
        Trace_Mark_Not_Fitting("At: mark in meta-alternative did not fit anywhere", m);
}

static void trace_metanotion(const Mark *act_not_ptr, const Mark *hypLHS_ptr, Mark m_not,
                             const Task *task)
{
    Clock(OFF);
    Out_Str("parse_with_metanotion\n");
    Dump_Rule("act_not_ptr", act_not_ptr);
    Dump_Rule("hypLHS_ptr", hypLHS_ptr);
    Out_Str("m_not: ");
    Print_Mark(m_not);
    Out_Char('\n');
    Dump_Rule("meta_alt", First_Meta_Alternative(Meta_Index(m_not)));
    print_c_set(task);
    Out_Char('\n');
    Clock(ON);
}

// metarule -> letter '::' alternative {';' alternative} '.'
// Recognize m_not at act_not_ptr by each alternative of its metarule. A metanotion that
// may be left-recursive is not entered twice at the same place.
static void parse_with_metanotion(Mark *act_not_ptr, Mark *hypLHS_ptr, Mark m_not, Task *task)
{
    Check_Stack();
    if (T_Flag) trace_metanotion(act_not_ptr, hypLHS_ptr, m_not, task);
    if (may_be_left_recursive(m_not)) {
        if (in_c_set(task, m_not)) {
            if (T_Flag) Out_Str("At: backing off\n");
            return;
        }
        add_to_c_set(task, m_not);
    }
    for (Mark *alt = First_Meta_Alternative(Meta_Index(m_not)); alt;
         alt = Next_Meta_Alternative(alt)) {
        if (T_Flag) Out_Str("At: start parsing with a meta-alternative\n");
        parse_with_meta_alternative(act_not_ptr, hypLHS_ptr, alt, task);
    }
}

static unsigned next_recognition_stamp()
{
    if (++recognition_stamp == 0) {
        std::memset(failed_end, 0, failed_end_size * sizeof *failed_end);
        recognition_stamp = 1;
    }
    return recognition_stamp;
}

// Where the recognition may go: a traced run up to the notion's terminator, which no
// plain mark matches, so that it walks and traces every path as it always has; an
// untraced one up to where the anchor lets the stretch end. False where no end can do.
static bool set_bounds(Recognition *r, Mark m_not, Mark *act_not_ptr, Mark *hypLHS_ptr)
{
    r->from = act_not_ptr;
    r->one_end = nullptr;
    r->stamp = next_recognition_stamp();
    r->counting = false;
    r->ends_counted = 0;
    if (!Shortcuts_Allowed()) {
        r->limit = Notion_End(act_not_ptr);
        return true;
    }
    Anchor anchor = Anchor_Behind(m_not, act_not_ptr, hypLHS_ptr + 1);
    if (anchor.kind == NO_END) return false;
    r->limit = anchor.end;
    if (anchor.kind == ONE_END) r->one_end = anchor.end;
    r->repeated = anchor.repeated, r->mark = anchor.mark;
    std::size_t ends = (std::size_t)(r->limit - act_not_ptr) + 1;
    if (ends > failed_end_size) {
        std::size_t size = ends > 2 * failed_end_size ? ends : 2 * failed_end_size;
        failed_end = (unsigned *)Grow_Heap_Block(failed_end, size, sizeof *failed_end);
        std::memset(failed_end + failed_end_size, 0, (size - failed_end_size) * sizeof *failed_end);
        failed_end_size = size;
    }
    return true;
}

// ---- Counts of one end kept -----------------------------------------------------------

constexpr std::size_t COUNTED_BYTES = std::size_t(8) << 20;   // all the counts take at most
constexpr std::size_t FIRST_COUNTED_INDEX = 1024;

static std::size_t counted_bytes(int marks)
{
    return sizeof(Counted_Header) + (((std::size_t)marks * sizeof(Mark) + 7) & ~(std::size_t)7);
}
static Counted_Header *counted_at(std::size_t offset) { return (Counted_Header *)(counted + offset); }
static const Mark *counted_marks(const Counted_Header *h) { return (const Mark *)(h + 1); }

static std::uint64_t count_key(Mark m_not, const Mark *from, int marks)
{
    return Hash_Marks(from, marks) ^ ((std::uint64_t)m_not * 0x9E3779B97F4A7C15ull);
}

static const Counted_Header *find_count(Mark m_not, const Mark *from, int marks, std::uint64_t hash)
{
    if (counted_index_used == 0) return nullptr;
    for (std::size_t entry = hash & (counted_index_size - 1);;
         entry = (entry + 1) & (counted_index_size - 1)) {
        if (counted_index[entry] == 0) return nullptr;
        const Counted_Header *h = counted_at(counted_index[entry] - 1);
        if (h->hash == hash && h->m_not == m_not && h->marks == marks &&
            std::memcmp(counted_marks(h), from, (std::size_t)marks * sizeof(Mark)) == 0)
            return h;
    }
}

// All the counts let go, their memory given back.
static void let_counts_go()
{
    std::free(counted), std::free(counted_index);
    counted = nullptr, counted_used = counted_size = 0;
    counted_index = nullptr, counted_index_size = counted_index_used = 0;
}

// Room for bytes more and an index entry, all within COUNTED_BYTES; false without it.
static bool count_room(std::size_t bytes)
{
    std::size_t index_size = counted_index_size;
    if (2 * (counted_index_used + 1) > index_size)
        index_size = index_size == 0 ? FIRST_COUNTED_INDEX : 2 * index_size;
    std::size_t index_bytes = index_size * sizeof(std::size_t);
    if (counted_used + bytes + index_bytes > COUNTED_BYTES) return false;
    if (counted_used + bytes > counted_size) {
        std::size_t size = counted_size == 0 ? 1 << 16 : 2 * counted_size;
        while (size < counted_used + bytes) size *= 2;
        if (size + index_bytes > COUNTED_BYTES) size = COUNTED_BYTES - index_bytes;
        char *grown = (char *)std::realloc(counted, size);
        if (grown == nullptr) return false;
        counted = grown, counted_size = size;
    }
    if (index_size == counted_index_size) return true;
    std::size_t *index = (std::size_t *)std::calloc(index_size, sizeof(std::size_t));
    if (index == nullptr) return false;
    for (std::size_t i = 0; i < counted_index_size; i++) {
        if (counted_index[i] == 0) continue;
        std::size_t entry = counted_at(counted_index[i] - 1)->hash & (index_size - 1);
        while (index[entry] != 0) entry = (entry + 1) & (index_size - 1);
        index[entry] = counted_index[i];
    }
    std::free(counted_index);
    counted_index = index, counted_index_size = index_size;
    return true;
}

static void keep_count(Mark m_not, const Mark *from, int marks, std::uint64_t hash, long long count)
{
    std::size_t bytes = counted_bytes(marks);
    if (bytes > COUNTED_BYTES / 4) return;
    if (!count_room(bytes)) {
        let_counts_go();
        if (!count_room(bytes)) return;
    }
    Counted_Header *h = counted_at(counted_used);
    *h = Counted_Header{hash, count, marks, m_not};
    std::memcpy((Mark *)(h + 1), from, (std::size_t)marks * sizeof(Mark));
    std::size_t entry = hash & (counted_index_size - 1);
    while (counted_index[entry] != 0) entry = (entry + 1) & (counted_index_size - 1);
    counted_index[entry] = counted_used + 1;
    counted_index_used++;
    counted_used += bytes;
}

// ---- The recognition of a left-hand side's metanotion ------------------------------------

static void recognize(Mark m_not, Mark *act_not_ptr, Mark *hypLHS_ptr, Metabinding *mbind)
{
    Task outermost;
    outermost.next = nullptr;
    outermost.meta_alt_ptr = nullptr;
    outermost.mbind = mbind;
    outermost.grown_from = nullptr;
    outermost.m_not = m_not;
    for (int i = 0; i < C_SET_SIZE; i++) outermost.c_set[i] = 0;
    parse_with_metanotion(act_not_ptr, hypLHS_ptr, m_not, &outermost);
}

// Where one end only can do, the recognition's deliveries are all of that end, and what
// the continuation does does not change the walk: the end's count is found (or taken
// from those kept), and the match goes on behind it as many times.
static long long count_ends(Mark m_not, Mark *act_not_ptr, Mark *hypLHS_ptr, Metabinding *mbind)
{
    Recognition *r = recognition;
    r->counting = true;
    recognize(m_not, act_not_ptr, hypLHS_ptr, mbind);
    r->counting = false;
    return r->ends_counted;
}

// A stretch of one mark repeated is told by the metanotion (its primes included: a primed
// one is not grown where it stands), the mark and the count: its counts are kept under
// those, in a table of fixed size where a later count takes an earlier one's entry.
constexpr std::size_t REPEATED_COUNTS = 1 << 12;

static long long count_of_stretch(Mark m_not, Mark *act_not_ptr, Mark *hypLHS_ptr, Metabinding *mbind)
{
    Recognition *r = recognition;
    int marks = (int)(r->one_end - act_not_ptr);
    if (r->repeated) {
        if (repeated_counts == nullptr) {
            repeated_counts = (Repeated_Count *)std::calloc(REPEATED_COUNTS, sizeof(Repeated_Count));
            if (repeated_counts == nullptr) Heap_Exhausted();
        }
        static_assert(sizeof(Mark) == 2, "a metanotion and a mark fill 32 bits of the key");
        std::uint64_t key = (std::uint64_t)m_not << 48 | (std::uint64_t)r->mark << 32 | (std::uint32_t)marks;
        Repeated_Count &entry =
            repeated_counts[(std::size_t)((key * 0x9E3779B97F4A7C15ull) >> 40) & (REPEATED_COUNTS - 1)];
        if (entry.key != key) entry = Repeated_Count{key, count_ends(m_not, act_not_ptr, hypLHS_ptr, mbind)};
        return entry.count;
    }
    std::uint64_t hash = count_key(m_not, act_not_ptr, marks);
    if (const Counted_Header *h = find_count(m_not, act_not_ptr, marks, hash)) return h->count;
    long long count = count_ends(m_not, act_not_ptr, hypLHS_ptr, mbind);
    keep_count(m_not, act_not_ptr, marks, hash, count);
    return count;
}

static void deliver_one_end(Mark m_not, Mark *act_not_ptr, Mark *hypLHS_ptr, Metabinding *mbind)
{
    Recognition *r = recognition;
    long long count = count_of_stretch(m_not, act_not_ptr, hypLHS_ptr, mbind);
    for (long long i = 0; i < count; i++) {
        mbind->past = r->one_end;
        long long before = Matches_Completed();
        match_behind(r->one_end, hypLHS_ptr + 1, plain_behind(hypLHS_ptr + 1));
        if (Matches_Completed() == before) return;   // so would every other delivery
    }
}

static void match_via_metanotion_top_down(Mark m_not, Mark *act_not_ptr, Mark *hypLHS_ptr,
                                          Metabinding *mbind)
{
    if (T_Flag) Out_Str("At: metanotion has no binding; make new task\n");
    mbind->past = nullptr;
    Recognition bounds, *outer = recognition;
    if (!set_bounds(&bounds, m_not, act_not_ptr, hypLHS_ptr)) return;
    recognition = &bounds;
    if (bounds.one_end != nullptr)
        deliver_one_end(m_not, act_not_ptr, hypLHS_ptr, mbind);
    else
        recognize(m_not, act_not_ptr, hypLHS_ptr, mbind);
    recognition = outer;
}

// ---- Binding a metanotion of a left-hand side ---------------------------------------

// bound stretch -> {mark}, found again mark for mark at act_not_ptr
// A bound metanotion must find its text again at act_not_ptr.
static void match_bound(const Metabinding *mbind, Mark *act_not_ptr, Mark *hypLHS_ptr)
{
    Mark *at = act_not_ptr;
    for (const Mark *p = mbind->first; p < mbind->past; p++, at++)
        if (*p != *at) return;
    if (T_Flag) Out_Str("At M7\n");
    match_behind(at, hypLHS_ptr + 1, plain_behind(hypLHS_ptr + 1));
}

static void match_from_table(Metabinding *mbind, Mark *act_not_ptr, Mark *hypLHS_ptr)
{
    if (T_Flag) Out_Str("At: metanotion has no binding; supply from table\n");
    if (Shortcuts_Allowed()) {
        // At most one length can work where the stretch can end at one place only: the
        // table is asked whether it lists that length.
        Anchor anchor = Anchor_Behind(mbind->metanotion, act_not_ptr, hypLHS_ptr + 1);
        if (anchor.kind == NO_END) return;
        if (anchor.kind == ONE_END) {
            int length = (int)(anchor.end - act_not_ptr);
            if (anchor.repeated ? !Repeated_Mark_Listed(mbind->metanotion, anchor.mark, act_not_ptr, length)
                                : !Length_Listed(mbind->metanotion, act_not_ptr, length))
                return;
            mbind->past = anchor.end;
            match_behind(anchor.end, hypLHS_ptr + 1, plain_behind(hypLHS_ptr + 1));
            return;
        }
    }
    bool compare = plain_behind(hypLHS_ptr + 1);
    Length_Cursor cursor;
    for (int length = First_Length(mbind->metanotion, act_not_ptr, &cursor); length >= 0;
         length = Next_Length(&cursor)) {
        mbind->past = act_not_ptr + length;
        match_behind(act_not_ptr + length, hypLHS_ptr + 1, compare);
    }
}

void Match_Via_Metanotion(int m, Mark *act_not_ptr, Mark *hypLHS_ptr)
{
    Metabinding *mbind = Metabinding_For_Metanotion(m);
    if (mbind != nullptr) {
        match_bound(mbind, act_not_ptr, hypLHS_ptr);
        return;
    }
    mbind = _mbind_ff++;
    *mbind = Metabinding{(Mark)m, act_not_ptr, nullptr};
    if (Parser_Type == 0)
        match_from_table(mbind, act_not_ptr, hypLHS_ptr);
    else
        match_via_metanotion_top_down((Mark)m, act_not_ptr, hypLHS_ptr, mbind);
    _mbind_ff--;
}

}  // namespace tlg
