// tlgen.h — what every module of the generator shares: the 16-bit mark, the end tests
// and skips over rules, alternatives and notions, the store and its inline append, the
// metanotion tables, the production-area globals, the metabinding record and the flags.
// Each global is defined once, in the module named beside it.
//
// The run is a pipeline: options, store, input, the reader (metarules, hyperrules,
// startwords), then production (the queue, expansion, matching, the recognizers). Two
// kinds of call go against it on purpose:
//  - the top-down recognizer continues the match from inside the recognition: it calls
//    Match_To_HyperLHS back for what follows the metanotion it recognized;
//  - the symbol test belongs to the reader's symbol rules but runs during production, on
//    the active notion, through Match_To_HyperLHS and the table filled for that notion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tlg {

// ---- Marks -------------------------------------------------------------------------

typedef std::uint16_t Mark;

constexpr Mark END_MARK = 0;    // ends lists kept outside the rules; also ends a notion
constexpr Mark COMMA = 1;       // separates notions
constexpr Mark POINT = 2;       // ends a rule or a production
constexpr Mark COLON = 3;       // ends a left-hand side (twice in a metarule)
constexpr Mark SEMICOLON = 4;   // separates alternatives
constexpr Mark BLANK = 32;      // joins notions accepted as symbols

constexpr Mark META_BIT = 0x80;          // set in every metanotion mark
constexpr Mark NEGATIVE_PRIMES = 0x8000; // bit 15: never valid in a metanotion mark
constexpr int PRIME_SHIFT = 8;           // primes live in bits 8 to 14
constexpr int MAX_PRIMES = 127;
constexpr int LETTERS = 26;              // one metarule per capital letter

inline bool Is_Metanotion(Mark m) { return (m & META_BIT) != 0; }
// The letter's place in the alphabet; primes and bit 7 do not take part.
inline int Meta_Index(unsigned m) { return (m - 'A') & 31; }
inline int Primes_Of(Mark m) { return (m >> PRIME_SHIFT) & MAX_PRIMES; }
inline Mark Metanotion_Mark(int letter_code, int primes)
{
    return (Mark)(letter_code | META_BIT | (primes << PRIME_SHIFT));
}
// The metanotion with its primes taken off, as metarules hold it.
inline Mark Bare_Metanotion(Mark m) { return (Mark)(m & 0xff); }

// ---- Navigation (module access) -----------------------------------------------------
// A rule ends with a point; an alternative with a point, colon or semicolon; a notion
// with any mark from 0 to 4. The skips examine the mark at the given position first and
// return the position just past the terminator they find, never the position itself.

inline int EOR(Mark m) { return m == POINT; }
inline int EOA(Mark m) { return (unsigned)(m - POINT) <= (unsigned)(SEMICOLON - POINT); }
inline int EON(Mark m) { return m <= SEMICOLON; }

inline Mark *Next_Rule(Mark *p)
{
    while (!EOR(*p)) p++;
    return p + 1;
}
inline Mark *Next_Alternative(Mark *p)
{
    while (!EOA(*p)) p++;
    return p + 1;
}
inline Mark *Next_Notion(Mark *p)
{
    while (!EON(*p)) p++;
    return p + 1;
}

extern Mark *Begin_Of_Metarules;   // first mark of the metarules area
extern Mark *Begin_Of_Hyperrules;  // first mark of the hyperrules area
extern Mark *End_Of_Hyperrules;    // first mark of the startwords, start of the production area

// ---- Mark store (module memory) -----------------------------------------------------

constexpr int MARKS_PER_STEP = 512;      // the store is committed in steps of this many marks

extern Mark *_store_begin;   // first mark of the store
extern Mark *_store_ff;      // first free mark: the next append writes here
extern Mark *_store_end;     // end of the committed part: appends below it need no growth

void Init_Store();
void _do_store_mk(Mark m);
// The heap blocks of the table of lengths and of the hyperrule index: block (null for a
// new one) resized to hold elements, at least one. When the heap is exhausted the run
// ends with "out of memory" and an abort.
void *Grow_Heap_Block(void *block, std::size_t elements, std::size_t element_size);
[[noreturn]] void Heap_Exhausted();
void _store_mark_run(const Mark *from, const Mark *to);
void Report_Store_Use();
// Drop the production queue's head, from head up to next, where next is the position
// after its point. The dropped heads stay as a dead front, from front up to the live
// queue, until they outweigh it (or always, if asked): then the live queue moves down to
// front. Returns where the new head lies. Must not run while positions inside the queue
// are held.
Mark *Store_Drop_Head(Mark *front, Mark *head, Mark *next, bool close_always);

// Append one mark: one comparison and one write, the slow path once per 512 marks.
inline void Store_Mark(Mark m)
{
    if (_store_ff < _store_end)
        *_store_ff++ = m;
    else
        _do_store_mk(m);
}

// Append the marks from up to, not including, to: one comparison and one copy when they
// fit the committed part. The source lies below _store_ff, so it never overlaps what is
// appended.
inline void Store_Mark_Sequence(const Mark *from, const Mark *to)
{
    constexpr long SHORT_STRETCH = 8;   // copied mark by mark: cheaper than a call
    long n = to - from;
    if (n > _store_end - _store_ff) {
        _store_mark_run(from, to);
        return;
    }
    if (n > SHORT_STRETCH)
        std::memcpy(_store_ff, from, (std::size_t)n * sizeof(Mark));
    else
        for (long i = 0; i < n; i++) _store_ff[i] = from[i];
    _store_ff += n;
}

// ---- Grammar input (modules input, inpdata) -----------------------------------------

extern long Line_Count;          // line being read, from 1; an input may hold more lines
                                 // than an int counts
extern const char *Input_Name;   // file name, or "standard input"

void Init_Input(const char *name);
Mark Input_Mark();

// ---- Reports and clock (modules report, clock) --------------------------------------

constexpr unsigned NOTE = 0, WARNING = 1, ERROR = 2, FATAL = 3;
constexpr int REPORT_MESSAGE_SIZE = 256;

extern int Report_Level;                          // lowest level printed (module options)
extern char Report_Message[REPORT_MESSAGE_SIZE];  // where callers compose a message

void Report(const char *message, unsigned level);
// Compose "metanotion %s %s" into Report_Message, bounded by its size.
void Compose_Metanotion_Message(Mark m, const char *phrase);

struct Clock_Status {
    int val;
};
extern const Clock_Status ON, OFF;

void Init_Clock();
void Clock(Clock_Status tg);
int Time_Used();
void Print_Time(int t);

// An internal inconsistency: name the condition, the module and the line, then abort.
// The module and line given at each check are part of its fixed message text, the same
// whatever file and line the check stands in now; they are not kept up to date by hand.
[[noreturn]] void Assertion_Failed(const char *condition, const char *module, int line);
inline void check(bool holds, const char *condition, const char *module, int line)
{
    if (!holds) Assertion_Failed(condition, module, line);
}

// ---- Output (module print) ----------------------------------------------------------
// Standard output is written a line at a time, one system call per line, so that every
// line is on its way before the next step works and nothing waits in a buffer when the
// run stops. Standard error is written only after standard output has been flushed.

void Out_Bytes(const char *text, std::size_t n);
void Out_Str(const char *text);
void Out_Char(char c);
void Out_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Out_Flush();
void Err_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Exit_Run(int status);   // flush standard output, then exit

// ---- Printing marks, rules and areas (module print) ---------------------------------

const char *temp_Mark_To_String(Mark m);
void Print_Mark(Mark m);
void Print_Rule(const Mark *p);
void Print_Rule_Identification(const Mark *p);
void Dump_Rule(const char *label, const Mark *p);
void Dump_Area(const char *label, const Mark *p);
void Dump_Active_Production();
void Dump_Queue(const char *label);

// ---- Metanotion tables (module metastat) --------------------------------------------

constexpr unsigned char DEFINED = 1;
constexpr unsigned char USED = 2;
constexpr unsigned char FINITE = 4;
constexpr unsigned char NULLABLE = 8;
constexpr unsigned char NON_LEFT_RECURSIVE = 0x10;
constexpr unsigned char CONTAMINATED = 0x20;

extern Mark *_metarule[LETTERS];           // the metarule of each letter, at its metanotion mark
extern unsigned char _metastat[LETTERS];   // property bits of each letter

// The first alternative of a letter's metarule, behind its two colons; the one after
// alt, or null after the last, which the rule's point ends. Every walk over a metarule's
// alternatives is
//     for (Mark *alt = First_Meta_Alternative(index); alt; alt = Next_Meta_Alternative(alt))
inline Mark *First_Meta_Alternative(int index) { return _metarule[index] + 3; }
inline Mark *Next_Meta_Alternative(Mark *alt)
{
    Mark *next = Next_Alternative(alt);
    return next[-1] == SEMICOLON ? next : nullptr;
}

// Whether a letter (its index), or the metanotion a mark names, has a property bit.
inline bool Has_Property(int index, unsigned char bit) { return (_metastat[index] & bit) != 0; }
inline bool Has_Property(Mark m, unsigned char bit) { return Has_Property(Meta_Index(m), bit); }

void Compute_Property(unsigned char bit);
void Print_Metastats();

// ---- Grammar reader (modules read, symbol) ------------------------------------------

void Read_Rules();
void Read_Start_Production(int *number);

extern int Working_for_Symbol_Rules;
extern int Notion_Matches_Rule;
void Init_Symbol_Rules();
int Can_Be_A_Symbol(Mark *notion);

// ---- Production engine (modules productions, produce, binding, copy_subst, freemeta, hyper)

extern Mark *Active_Production;     // the head production
extern Mark *Head_Point;            // the point that ends the head production
extern Mark *Active_Notion;         // first mark of the head's active notion
extern int Number_Of_Productions;   // productions now in the queue
extern long long Total_Productions;  // productions made by substitution in this run: a
                                      // finite run can make more than an int counts

void Produce();
// Called for each production appended to the queue: its length in marks, how many of
// its first marks are its accepted front, whether what took the place of the head's
// active notion holds no blank and no metanotion, and where the rest of the head began.
void Note_Appended_Production(long length, long accepted, bool replacement_plain,
                              const Mark *rest);

struct Metabinding {
    Mark metanotion;   // the whole mark: letter and primes
    Mark *first;       // first mark of the bound stretch
    Mark *past;        // just past its last mark; null while the top-down end is unknown
};
constexpr int METABINDINGS = LETTERS * (MAX_PRIMES + 1);   // one per distinct metanotion mark
extern Metabinding metabinding[METABINDINGS];
extern Metabinding *_mbind_ff;   // first free record, one past the top binding

Metabinding *Metabinding_For_Metanotion(int m);
void Print_Metabinding(const Metabinding *mbind);
void Print_Metabindings();
void Copy_And_Substitute_Metabindings(Mark *nptr, Mark *p, Mark *q);

extern int independency_message_given;
int Expand_Leftmost_Free_Metanotion(Mark *notion);

extern int Parser_Type;   // 0 tabular, 1 top-down
void Init_Parser();
void Match_To_Hyperrules(Mark *notion);
void Match_To_HyperLHS(Mark *act_not_ptr, Mark *hypLHS_ptr);

// ---- Recognizers (modules tabular, meta) --------------------------------------------

void Reset_Tabular();   // back to the state before the first notion, for a new grammar
void Fill_Tables(Mark *notion);
// Where a reading of a list of lengths stands: in a run of the list, the length last
// delivered, the run's step and how many of its lengths are still to come.
struct Length_Cursor {
    int cell;     // the run; 0 once the list is read
    int length;
    int step;
    int left;
};
int First_Length(int m_not, Mark *position, Length_Cursor *cursor);
int Next_Run_Length(Length_Cursor *cursor);   // the first length of the next run, or -1
[[noreturn]] void Next_Length_Abort();
// The next length of the list, or -1 after the last: within a run, one addition.
inline int Next_Length(Length_Cursor *cursor)
{
    if (cursor == nullptr) Next_Length_Abort();
    if (cursor->left > 0) {
        cursor->left--;
        return cursor->length += cursor->step;
    }
    return Next_Run_Length(cursor);
}
// What the table did to spare fills, for tests: positions whose lists were copied back
// from a notion met before, the times the kept lists were let go as the keep was full,
// and walks skipped as made before.
struct Table_Counts {
    long long kept_found, kept_let_go, walks_skipped;
};
Table_Counts Tabular_Counts();
void Set_Kept_Lists_Budget(std::size_t bytes);   // the most the kept lists take
void Match_Via_Metanotion(int m, Mark *act_not_ptr, Mark *hypLHS_ptr);
void Reset_Top_Down();   // back to the state before the first notion, for a new grammar

// ---- Depth of the production phase (module main) -----------------------------------
// Matching and recognition recurse as deep as the notions are long. The production
// phase runs on a stack of its own, and every recursive step checks that it stays above
// the stack's floor, so that the deepest grammar ends with a message, not a crash.

extern std::uintptr_t Stack_Floor;   // 0: no floor is known
[[noreturn]] void Stack_Exhausted();
inline void Check_Stack()
{
    if ((std::uintptr_t)__builtin_frame_address(0) < Stack_Floor) Stack_Exhausted();
}
// The stack left above the floor, from the caller's frame; everything when no floor is
// known.
inline std::uintptr_t Stack_Room()
{
    std::uintptr_t here = (std::uintptr_t)__builtin_frame_address(0);
    if (Stack_Floor == 0) return UINTPTR_MAX;
    return here > Stack_Floor ? here - Stack_Floor : 0;
}

// ---- Options (module options) -------------------------------------------------------

extern int G_Flag, I_Flag, M_Flag, P_Flag, S_Flag, T_Flag, s_Flag, o_Flag;
int Options(int argc, char **argv);
[[noreturn]] void Usage();

}  // namespace tlg
