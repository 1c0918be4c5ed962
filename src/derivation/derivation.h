// derivation.h — what the derivations offer: the steps that made each production of the
// queue, recorded while asked (module record); the derivation of the head production
// built from its steps, a tree of notions (module tree); that tree written as indented
// text, as a Graphviz graph or as JSON (module formats); and the run that enumerates
// until one production is made and explains it (module explain).
#pragma once

#include "tlgen.h"

namespace tlg {

// ---- The steps (module record) ------------------------------------------------------
// Each production in the queue refers to the step that made it, and each step to the
// step that made the production it rewrote, back to a startword. A step is let go once
// no production in the queue and no later step refers to it, so what is kept grows with
// the productions that are still to be worked on and their ancestors.

enum Step_Kind : unsigned char {
    STARTWORD_STEP,   // a startword, with its own marks and line
    HYPERRULE_STEP,   // an alternative of a hyperrule, with the stretches its metanotions bound
    EXPANSION_STEP,   // an alternative of a free metanotion's metarule, as primed
};

// A metanotion of a hyperrule's left-hand side, bound to the stretch of the active
// notion that begins offset marks into it.
struct Bound_Stretch {
    Mark metanotion;
    std::uint32_t offset, length;
};

struct Step {
    Step *parent;               // the step that made the production rewritten; null for a startword
    const Mark *alternative;    // the alternative taken (a hyperrule's or a metarule's)
    std::uint32_t refs;         // productions of the queue and steps that refer to this one
    std::uint32_t accepted;     // notions of the rewritten production accepted before the step
    std::uint32_t count;        // bound stretches, or the marks that follow
    Step_Kind kind;
    // Behind the record: a hyperrule's count Bound_Stretch records; an expansion's
    // metanotion and then the count marks of the alternative as primed; a startword's
    // line (a long) and then its count marks.
};

inline Bound_Stretch *Step_Stretches(const Step *s) { return (Bound_Stretch *)(s + 1); }
inline Mark *Expansion_Marks(const Step *s) { return (Mark *)(s + 1) + 1; }
inline Mark Expanded_Metanotion(const Step *s) { return *(const Mark *)(s + 1); }
inline long Startword_Line(const Step *s) { return *(const long *)(s + 1); }
inline Mark *Startword_Marks(const Step *s) { return (Mark *)((const long *)(s + 1) + 1); }

extern bool Record_Derivations;   // the hooks of the engine record each step

void Reset_Record();   // nothing recorded, recording off, the budget as built
// The most the recorded steps and their queue may take. Past it the run says so in one
// line and goes on without recording.
void Set_Derivation_Budget(std::size_t bytes);
bool Derivations_Given_Up();   // the budget was exceeded in this run
std::size_t Steps_Kept();         // the steps recorded and not let go

// The hooks of the engine, each called only while Record_Derivations is set.
void Note_Startwords(const Mark *first, int count);   // the queue as production starts
void Note_Derived_Production(const Mark *alternative);   // one production just appended
void Note_Accepted_Notion();   // the head's active notion accepted, not its last
void Note_Head_Removed();      // the head rewritten, printed or dropped
const Step *Head_Step();       // the step that made the head; null when nothing is recorded

// ---- The derivation of a production (module tree) -----------------------------------
// A tree of notions: the root is the startword's notion (a node for the startword itself
// when it has several), each rewritten notion has the notions it became as children, and
// the leaves are the notions accepted as symbols, in the order of the sentence. Texts are
// runs of marks in the derivation's own pool, so they outlive the queue.

enum Node_Kind : unsigned char {
    SYMBOL_NODE,      // a notion accepted as a symbol: a leaf
    HYPERRULE_NODE,   // rewritten by a hyperrule's alternative
    EXPANSION_NODE,   // a free metanotion in it expanded by an alternative of its metarule
    STARTWORD_NODE,   // a startword of several notions
};

struct Derivation_Binding {
    Mark metanotion;            // as written, primes and all
    std::size_t text, length;   // what it stands for, in the pool
};

struct Derivation_Node {
    Node_Kind kind;
    long line;                              // of the hyperrule, metarule or startword; 0 unknown
    std::size_t text, length;               // the notion, in the pool
    std::size_t bindings, binding_count;    // in the derivation's bindings
    std::size_t children, child_count;      // consecutive nodes
};

struct Derivation {
    const Derivation_Node *nodes;
    std::size_t node_count, root;
    const Derivation_Binding *bindings;
    const Mark *marks;                     // the pool of texts
    std::size_t sentence, sentence_length; // the production as printed, without its point
};

void Reset_Tree();   // no derivation built, its pools freed
// The derivation of the head production, whose notions are all accepted but the last
// (it is about to be printed), behind its accepted front where that is kept apart (ended
// by a 0 mark, or null); null when its steps were not recorded. Valid until the next call.
const Derivation *Derive_Head(const Mark *front);

// ---- Writing a derivation (module formats) ------------------------------------------

enum Derivation_Format { TEXT_FORMAT, DOT_FORMAT, JSON_FORMAT };

void Reset_Formats();   // the buffer freed
// The derivation in one of the formats, into a buffer of the module that stays valid
// until the next call; its length goes to length. Nothing is printed.
const char *Format_Derivation(const Derivation *d, Derivation_Format format, std::size_t *length);

// ---- Explaining one production (module explain) -------------------------------------

extern bool Explaining;   // --explain or --explain-number was given

void Reset_Explain();   // nothing to explain, the text format
// The values of --explain, --explain-number and --explain-format; each returns why it
// refuses its value, or null.
const char *Take_Explain_Text(const char *text);
const char *Take_Explain_Number(const char *number);
const char *Take_Explain_Format(const char *format);
// Before the grammar is read: the places of its marks kept, the steps recorded, the end
// of the store followed by the line that says what was not found, and all that the run
// prints sent to standard error until the derivation is printed.
void Begin_Explaining();
// In place of printing the head (behind its accepted front, where that is kept apart:
// ended by a 0 mark, or null): the derivation and status 0 when it is the production
// sought.
void Explain_Terminal_Production(const Mark *front);
[[noreturn]] void Explain_Not_Found();   // the queue ran empty first

}  // namespace tlg
