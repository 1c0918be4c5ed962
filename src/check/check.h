// check.h — the check of a grammar as it is being written: one call takes a grammar's
// text from memory and gives back records of what it holds and of what is wrong with it,
// for the command line (--check), the language server (--lsp) and the web page's editor.
//
// The check reads the text by the program's own rules and gives every report the program
// would give, each at the place at fault; where the program stops at an error, the check
// goes on past the rule (or the section) and reports what follows too. Beyond that it
// says only what is certain: a notion that no hyperrule can match, close to one that can;
// hyperrules that nothing reachable from the startwords can match.
//
// The check prints nothing, never exits, starts no thread, keeps no state between calls
// (every call is independent and may run beside another), and needs nothing beyond the
// standard library, so that it builds with Emscripten for the page's worker as well:
//
//     tlg::Check_Result result;
//     tlg::Check_Grammar(text, length, "grammar.tlg", &result);
//     for (const tlg::Check_Report &r : result.reports) ... r.span.line, r.message ...
//
// Places: lines and columns count from 1, columns in bytes of the text; a span ends at
// the place just past its last byte (end_line, end_column), and offset and end_offset
// give the same in bytes from the text's start. Editors that count columns in UTF-16
// units convert them with the line's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tlgen.h"

namespace tlg {

// ---- What the check gives back ------------------------------------------------------

struct Check_Span {
    long line, column;           // the first byte
    long end_line, end_column;   // just past the last byte
    std::size_t offset, end_offset;
};

// The levels, with the numbers and names of the program's own reports; the program's
// fatal reports come as errors.
constexpr unsigned CHECK_NOTE = 0, CHECK_WARNING = 1, CHECK_ERROR = 2;

struct Check_Report {
    Check_Span span;
    unsigned level;
    std::string message;   // the program's own text, where the program gives the report
};

// A metarule as written. Only a letter's first metarule with its two colons defines it.
struct Check_Metarule {
    int letter;              // 0 for A to 25 for Z
    Check_Span span;         // from the letter to the point that ends the rule
    Check_Span letter_span;  // the letter (and any primes written after it)
    std::string text;        // the rule, its layout and comments each made one blank
    bool defines;            // the letter's metarule: not a second one, not a rejected one
};

// The properties of a letter, as the program computes them (and shows them under -ds).
struct Check_Metanotion {
    int metarule;   // the defining metarule in Check_Result::metarules, or -1
    bool used;      // some rule or the startwords use it
    bool finite, nullable, left_recursive, contaminated;
};

enum Check_Section { IN_METARULES, IN_HYPERRULES, IN_STARTWORDS };

// One metanotion written in a rule, its definition (a metarule's letter) included.
struct Check_Use {
    Mark mark;               // the letter with its primes
    Check_Span span;
    Check_Section section;
    int rule;                // the metarule or hyperrule it stands in; -1 in the startwords
    bool defines;            // the letter that begins its metarule
};

struct Check_Hyperrule {
    Check_Span span;       // from the first mark to the point
    Check_Span lhs_span;   // the left-hand side (empty at the colon when it is empty)
    std::string lhs;       // the left-hand side as written, layout made one blank
    char symbol;           // '+' or '-' for a symbol rule, 0 for a hyperrule
    bool used;             // some notion reachable from the startwords may match it (only
                           // meaningful when Check_Result::analysed is set)
};

// What a notion of a right-hand side, or of the startwords, can match.
enum Check_Match { MATCH_UNKNOWN, MATCH_NONE, MATCH_SOME };

struct Check_Notion {
    Check_Span span;
    std::string text;          // as written, layout made one blank
    int rule;                  // the hyperrule whose right-hand side holds it; -1: startwords
    Check_Match match;         // MATCH_UNKNOWN: not analysed, or beyond what is certain
    std::vector<int> matches;  // hyperrules it may match, in the grammar's order
    bool exact;                // every hyperrule listed surely matches some production of it
};

struct Check_Result {
    std::string name;
    std::vector<Check_Report> reports;   // sorted by place
    std::vector<Check_Metarule> metarules;
    Check_Metanotion metanotions[LETTERS];
    std::vector<Check_Use> uses;
    std::vector<Check_Hyperrule> hyperrules;   // symbol rules among them
    std::vector<Check_Notion> notions;
    bool has_startwords;      // the startwords were read, up to their point
    Check_Span startwords;
    bool analysed;            // every rule was read whole: matches and uses were worked out
    int errors;               // reports of the level CHECK_ERROR
};

// Check the grammar of length bytes at text, named name in the reports' records.
void Check_Grammar(const char *text, std::size_t length, const char *name, Check_Result *result);

// The index in result->notions, uses, hyperrules or metarules of the record whose span
// holds the byte at offset, or -1.
int Notion_At(const Check_Result *result, std::size_t offset);
int Use_At(const Check_Result *result, std::size_t offset);
int Hyperrule_Lhs_At(const Check_Result *result, std::size_t offset);

// ---- Inside the check ---------------------------------------------------------------
// The modules of the check share one record of the work under way: scan (the text into
// tokens), read (the sections, with recovery after errors), match (what a notion can
// match), usage (the notes and warnings over the whole grammar), check (the call above).

// A mark of the text and the bytes it was written with. A grammar has millions of marks
// at most, so a token keeps its place in bytes alone; lines and columns are worked out
// for the records that need them.
struct Check_Token {
    Mark mark;
    std::uint32_t offset, end_offset;
};
constexpr std::size_t CHECK_TEXT_LIMIT = 0xffffffffu;   // bytes of a text the check reads

// A report of the tokenizer, given only once the reading has reached the token it
// stands before (text after the startwords' point is never read).
struct Check_Lexical_Report {
    std::size_t before_token;
    Check_Report report;
};

// A hyperrule, a metarule or the startwords as stored in the check's own marks.
struct Check_Stored_Rule {
    std::size_t first, past;   // its marks in Check_Work::marks, the point included
    int record;                // its index in the result's metarules or hyperrules
};

struct Check_Work {
    const char *text;
    std::size_t length;
    Check_Result *result;
    std::vector<Check_Token> tokens;
    std::vector<std::size_t> line_starts;   // the offset of each line's first byte
    std::vector<Check_Lexical_Report> lexical;
    Check_Span end_of_text;              // the place where the text ends
    bool text_complete;                  // the text did not end inside the leading comments
    std::size_t next_token;              // the next token the reading takes
    // The grammar in marks, laid out as the program's store: the metarules, each with its
    // two colons and point, the hyperrules, the startwords' alternatives ended by points.
    std::vector<Mark> marks;
    std::vector<long> mark_token;        // the token of each mark, -1 for none
    std::vector<Check_Stored_Rule> metarule_marks, hyperrule_marks;
    Check_Stored_Rule startword_marks;
    bool skipped;                        // marks were passed over after an error
    bool text_ended;                     // the text ended before the startwords' point
};

void Scan_Text(Check_Work *work);
void Read_Grammar(Check_Work *work);
void Analyse_Matches(Check_Work *work);

// Helpers of the modules.
void Add_Report(Check_Work *work, const Check_Span &span, unsigned level, const std::string &message);
std::string Metanotion_Text(Mark m);   // the letter and its primes, or the mark's character
// The text from one span to another, comments dropped and each run of layout one blank.
std::string Text_Between(const Check_Work *work, std::size_t offset, std::size_t end_offset);
Check_Span Span_Over(const Check_Span &from, const Check_Span &to);
Check_Span Span_Of(const Check_Work *work, std::size_t offset, std::size_t end_offset);
inline Check_Span Token_Span(const Check_Work *work, std::size_t at)
{
    return Span_Of(work, work->tokens[at].offset, work->tokens[at].end_offset);
}
long Line_Of(const Check_Work *work, std::size_t offset);

}  // namespace tlg
