// produce.cpp — the generator proper: a first-in, first-out queue of productions in the
// store behind the grammar. Each step works on the head only: it rewrites the head's
// active notion, accepts it as a symbol, or drops the head.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "derivation/derivation.h"
#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "platform.h"
#include "reader/reader.h"
#include "recognizers/recognizers.h"
#include "store/store.h"

namespace tlg {

// ---- The module's state, and its reset ----------------------------------------------

// The records of the productions in the queue (below): those before records_read belong
// to productions gone, those from it on to the queue from its head.
static unsigned char *records;
static std::size_t records_read, records_written, records_size;

// The head.
static int head_front;         // its front kept apart, 0 for none
static long head_owed;         // that front's marks, as they were when the head was made
static int children_front;     // the front of the productions this step makes; -1 until needed
static long children_owed;     // its marks
static Mark *accepted_up_to;   // just past the last joining blank of the head, or the head
static bool head_is_plain;     // no blank and no metanotion from accepted_up_to on
static Mark *notion_end;       // the mark that ends the active notion; null until needed
static bool notion_is_free;    // the active notion holds a metanotion

// Whether removed heads are closed up after every removal (the growth trace prints
// addresses, which then are those of a queue that always starts at the same place).
static bool close_every_removal;

void Reset_Queue()
{
    std::free(records);
    records = nullptr;
    records_read = records_written = records_size = 0;
    accepted_up_to = notion_end = nullptr;
    head_is_plain = notion_is_free = close_every_removal = false;
    head_front = 0, head_owed = 0, children_front = -1, children_owed = 0;
}

// ---- What the queue knows of its productions ---------------------------------------
// Each production in the queue has a record, in the queue's order: its length; the
// length of its accepted front, the marks before its active notion that are symbols
// joined by blanks; and whether it is plain, holding no blank and no metanotion from
// its front on. A substitution knows all three when it appends the production, so a
// step never walks a head to find its point or where its active notion may begin, and
// the active notion of a plain head begins right behind the front and holds nothing to
// expand.
//
// A short production with a short front and no front kept apart has a record of one
// byte: its top bit clear, then the length, the front and the plain bit. One of fewer
// than 2,048 marks with a front of fewer than 1,024 and none kept apart has a record of
// three bytes: a first byte with the top bit set and the next bit clear, the plain bit
// and the top five bits of a number of 21 bits, then the number's other sixteen, low
// byte first: the length and, above its eleven bits, the front. Any other has a byte with
// the two top bits set, the plain bit and whether a front kept apart follows, then the
// length, the front and that front as numbers of seven bits a byte.

constexpr unsigned char WIDE_RECORD = 0x80;   // in the first byte: not a short record
constexpr unsigned char LONG_RECORD = 0x40;   // in a wide record's first byte: numbers follow
constexpr unsigned char APART_FRONT = 2;      // in a long record's first byte: a third one
constexpr unsigned char MORE_BITS = 0x80;     // in a number: another byte follows
constexpr int FRONT_BITS = 2, LENGTH_BITS = 4;
constexpr long SHORT_FRONTS = 1 << FRONT_BITS, SHORT_LENGTHS = 1 << LENGTH_BITS;
constexpr int MEDIUM_LENGTH_BITS = 11, MEDIUM_FRONT_BITS = 10, MEDIUM_LOW_BITS = 16;
constexpr long MEDIUM_LENGTHS = 1 << MEDIUM_LENGTH_BITS, MEDIUM_FRONTS = 1 << MEDIUM_FRONT_BITS;
constexpr std::size_t MEDIUM_BYTES = 3;
constexpr std::size_t RECORD_ROOM = 1 + 3 * 10;  // the most bytes one record can take

// A medium record goes in and out as one word of four bytes, its first byte the word's
// low one, as the reader of a record's first byte expects.
static_assert(std::endian::native == std::endian::little, "a medium record's first byte is its low one");
static_assert(MEDIUM_LENGTH_BITS + MEDIUM_FRONT_BITS - MEDIUM_LOW_BITS == 5,
              "a medium record's number has five bits in its first byte, beside the plain bit");

// The records read are closed up once they are half the space, so that each byte is
// moved a constant number of times on average.
__attribute__((noinline)) static void make_room_for_record()
{
    if (records_read > 0 && records_read >= records_size / 2) {
        std::memmove(records, records + records_read, records_written - records_read);
        records_written -= records_read;
        records_read = 0;
        if (records_written + RECORD_ROOM <= records_size) return;
    }
    records_size = 2 * records_size + RECORD_ROOM;
    records = (unsigned char *)Grow_Heap_Block(records, records_size, 1);
}

static void put_number(std::size_t n)
{
    for (; n >= MORE_BITS; n >>= 7) records[records_written++] = (unsigned char)(n | MORE_BITS);
    records[records_written++] = (unsigned char)n;
}

static std::size_t take_number()
{
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        unsigned char byte = records[records_read++];
        n |= (std::size_t)(byte & ~MORE_BITS) << shift;
        if (byte < MORE_BITS) return n;
    }
}

// Records of one and of four bytes are written at once; the others, the growth of the
// records' room and the holding of a front kept apart are the business of a call of
// their own, so that the common cases cost only a few instructions.
__attribute__((noinline)) static void note_long_production(long length, long accepted,
                                                           bool plain, int front)
{
    records[records_written++] = (unsigned char)(WIDE_RECORD | LONG_RECORD |
                                                 (front != 0 ? APART_FRONT : 0) | (plain ? 1 : 0));
    put_number((std::size_t)length);
    put_number((std::size_t)accepted);
    if (front != 0) put_number((std::size_t)front);
}

static inline bool short_record_fits(long length, long accepted)
{
    return length < SHORT_LENGTHS && accepted < SHORT_FRONTS;
}

static inline bool medium_record_fits(long length, long accepted)
{
    return length < MEDIUM_LENGTHS && accepted < MEDIUM_FRONTS;
}

static inline void note_short_production(long length, long accepted, bool plain)
{
    records[records_written++] = (unsigned char)((length << FRONT_BITS | accepted) << 1 | (plain ? 1 : 0));
}

// Written as four bytes, the last of which the next record overwrites: the room for a
// record is always there.
static inline void note_medium_production(long length, long accepted, bool plain)
{
    std::uint32_t number = (std::uint32_t)(accepted << MEDIUM_LENGTH_BITS | length);
    std::uint32_t record = (number & 0xffff) << 8 | (number >> MEDIUM_LOW_BITS) << 1 | WIDE_RECORD |
                           (plain ? 1 : 0);
    std::memcpy(records + records_written, &record, sizeof record);
    records_written += MEDIUM_BYTES;
}

__attribute__((noinline)) static void note_production_slowly(long length, long accepted, bool plain,
                                                             int front)
{
    if (front != 0) Hold_Front(front);
    if (records_written + RECORD_ROOM > records_size) make_room_for_record();
    if (front == 0 && short_record_fits(length, accepted))
        note_short_production(length, accepted, plain);
    else if (front == 0 && medium_record_fits(length, accepted))
        note_medium_production(length, accepted, plain);
    else
        note_long_production(length, accepted, plain, front);
}

static inline void note_production(long length, long accepted, bool plain, int front)
{
    if (front == 0 && records_written + RECORD_ROOM <= records_size) {
        if (short_record_fits(length, accepted)) {
            note_short_production(length, accepted, plain);
            return;
        }
        if (medium_record_fits(length, accepted)) {
            note_medium_production(length, accepted, plain);
            return;
        }
    }
    note_production_slowly(length, accepted, plain, front);
}

// ---- The head ------------------------------------------------------------------------

// The head's record says where its point stands, how much of it is accepted, and
// whether it is plain.
static void take_head_record()
{
    unsigned first = records[records_read];
    head_is_plain = (first & 1) != 0;
    std::size_t length, front;
    head_front = 0, head_owed = 0;
    if ((first & WIDE_RECORD) == 0) {
        records_read++;
        length = first >> (1 + FRONT_BITS);
        front = (first >> 1) & (SHORT_FRONTS - 1);
    } else if ((first & LONG_RECORD) == 0) {
        // Read as four bytes, as it was written: the fourth lies in the records' room.
        std::uint32_t record;
        std::memcpy(&record, records + records_read, sizeof record);
        records_read += MEDIUM_BYTES;
        std::size_t number = (record >> 8 & 0xffff) | (std::size_t)(first >> 1 & 0x1f) << MEDIUM_LOW_BITS;
        length = number & (MEDIUM_LENGTHS - 1);
        front = number >> MEDIUM_LENGTH_BITS;
    } else {
        records_read++;
        length = take_number();
        front = take_number();
        if (first & APART_FRONT) {
            head_front = (int)take_number();
            head_owed = Front_Length(head_front);
        }
    }
    Head_Point = Active_Production + length - 1;
    accepted_up_to = Active_Production + front;
}

// A production is plain when what took the place of the head's active notion is, and
// so is what follows it: the rest of a plain head, or the head's point alone.
void Note_Appended_Production(long length, long accepted, bool replacement_plain,
                              const Mark *rest)
{
    note_production(length, accepted, replacement_plain && (head_is_plain || rest == Head_Point),
                    children_front);
}

// A front is kept apart once it is long. A short one costs less to copy into each
// production of the step than to share: sharing it takes a front of its own on the heap,
// a longer record for each production, and their count of holders.
constexpr long LONG_FRONT = 256;   // marks

__attribute__((noinline)) static void choose_children_front(long accepted)
{
    children_front = Fronts_Kept_Apart && (head_front != 0 || accepted >= LONG_FRONT)
                         ? Front_For_Children(head_front, Active_Production, accepted)
                         : 0;
    children_owed = Front_Length(children_front);
}

// The productions a step makes share one front where it is kept apart: the head's, with
// what the head accepted itself, made when the first of them is appended and owed by
// each (fronts.cpp). Otherwise each has the head's accepted front copied in front of it.
long Append_Accepted_Front(Mark *notion)
{
    long accepted = notion - Active_Production;
    if (children_front < 0) choose_children_front(accepted);
    if (children_front == 0) {
        Store_Mark_Sequence(Active_Production, notion);
        return accepted;
    }
    Store_Owe(children_owed);
    return 0;
}

// startwords -> production {production}, each production ended by its '.'
// The startwords have accepted nothing yet; each ends at its first point.
static void note_startwords()
{
    records_read = records_written = 0;
    Mark *start = End_Of_Hyperrules;
    for (int i = 0; i < Number_Of_Productions; i++) {
        bool plain = true;
        Mark *p = start;
        for (; *p != POINT; p++)
            if (*p == BLANK || Is_Metanotion(*p)) plain = false;
        note_production(p + 1 - start, 0, plain, 0);
        start = p + 1;
    }
}

// production -> {symbol blank} notion {',' notion} '.'
// The active notion starts after the last blank that stands before the first mark of
// 0 to 4: everything in front of it has been accepted as symbols. No such mark stands
// before the blank that joined the last accepted notion, so the search starts there,
// and in a plain head it ends there. Otherwise the same walk finds where the notion ends
// and whether it holds a metanotion.
static Mark *find_active_notion()
{
    Mark *start = accepted_up_to;
    if (head_is_plain) {
        notion_end = nullptr;
        notion_is_free = false;
        return start;
    }
    bool holds_metanotion = false;
    Mark *p = start;
    for (; !EON(*p); p++) {
        if (*p == BLANK) {
            start = p + 1;
            holds_metanotion = false;
        } else if (Is_Metanotion(*p)) {
            holds_metanotion = true;
        }
    }
    notion_end = p;
    notion_is_free = holds_metanotion;
    return start;
}

// The next production becomes the head. The removed heads, from End_Of_Hyperrules up to
// the head, are closed up only when they outweigh the live queue, so that each mark is
// moved a constant number of times on average, however long the queue grows.
static void remove_head()
{
    if (Record_Derivations) Note_Head_Removed();
    Active_Production = Store_Drop_Head(End_Of_Hyperrules, Active_Production, Head_Point + 1,
                                        head_owed, close_every_removal);
    if (head_front != 0) Release_Front(head_front);
    Number_Of_Productions--;
    if (Number_Of_Productions > 0) take_head_record();
}

static void print_production()
{
    if (Explaining) {
        Explain_Terminal_Production(Front_Text(head_front));
        return;
    }
    Print_Production(Front_Text(head_front), (std::size_t)Front_Length(head_front), Active_Production,
                     (std::size_t)(Head_Point + 1 - Active_Production));
}

// One step on the head production. A notion without a metanotion is not offered for
// expansion, which would only find that it holds none.
static void step()
{
    int before = Number_Of_Productions;
    children_front = -1;
    Active_Notion = find_active_notion();
    if (!notion_is_free || !Expand_Leftmost_Free_Metanotion(Active_Notion))
        Match_To_Hyperrules(Active_Notion);
    if (Number_Of_Productions > before) {
        remove_head();
        return;
    }
    if (!Can_Be_A_Symbol(Active_Notion)) {
        remove_head();
        return;
    }
    // The mark that ends an accepted notion becomes the blank that joins it to the next.
    // That is the head's first comma, or a 0 mark written through the escape: changing
    // the comma behind such a notion instead would leave the same notion active forever.
    if (notion_end == nullptr) notion_end = Next_Notion(Active_Notion) - 1;
    if (*notion_end != POINT) {
        *notion_end = BLANK;
        accepted_up_to = notion_end + 1;
        if (Record_Derivations) Note_Accepted_Notion();
        return;
    }
    print_production();
    remove_head();
}

// The production phase; it runs on a stack of its own, since matching and both
// recognizers recurse as deep as the notions are long.
static void produce_on_this_stack()
{
    Init_Parser();
    Active_Production = End_Of_Hyperrules;
    note_startwords();
    if (Record_Derivations) Note_Startwords(End_Of_Hyperrules, Number_Of_Productions);
    take_head_record();
    close_every_removal = M_Flag;
    // The traces that show the queue, its head or the store's addresses see every
    // production whole.
    Fronts_Kept_Apart = Shortcuts_Allowed() && !S_Flag && !P_Flag && !M_Flag;
    Clock(ON);
    while (Number_Of_Productions > 0) step();
    Clock(OFF);
}

void Produce() { Run_On_Large_Stack(produce_on_this_stack); }

}  // namespace tlg
