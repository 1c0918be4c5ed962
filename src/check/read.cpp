// read.cpp — the check's reading of the three sections. Up to the first error it takes
// the same steps as the program's reader (reader/read.cpp) and gives the same reports;
// where the program stops, it goes on: past the rule at fault, or, where a point is
// missing, from the place where the next rule or section must begin, saying which rule
// or section the point leaves open. The rules it reads are laid out in its own marks as
// the program lays them out in its store, so that the properties of the metanotions are
// computed by the reader's own passes.
#include <cstdio>

#include "check/check.h"
#include "diagnostics/diagnostics.h"
#include "reader/reader.h"
#include "store/store.h"

namespace tlg {

// The reading under way: the work, and the metanotion bits as the reader keeps them.
struct Check_Reading {
    Check_Work *work;
    unsigned char stat[LETTERS];
    long metarules_end_line;     // the line of the metarules' lone point, 0 before it
    long hyperrules_end_line;    // the line of the hyperrules' lone point, 0 before it
    bool ended;                  // the text ended before the startwords' point
};

// ---- Tokens and reports ---------------------------------------------------------------

static bool at_end(const Check_Reading *r) { return r->work->next_token >= r->work->tokens.size(); }
static const Check_Token &token(const Check_Reading *r, std::size_t at) { return r->work->tokens[at]; }
static const Check_Token &peek(const Check_Reading *r) { return token(r, r->work->next_token); }
static std::size_t take(Check_Reading *r) { return r->work->next_token++; }
static Check_Span span_of(const Check_Reading *r, std::size_t at) { return Token_Span(r->work, at); }

static void report_at(Check_Reading *r, std::size_t at, unsigned level, const std::string &message)
{
    Add_Report(r->work, span_of(r, at), level, message);
}

static std::string metanotion_message(Mark m, const char *phrase)
{
    char message[REPORT_MESSAGE_SIZE];
    std::snprintf(message, sizeof message, METANOTION_MESSAGE_FORMAT, Metanotion_Text(m).c_str(), phrase);
    return message;
}

static std::string line_message(const char *format, long line)
{
    char message[160];
    std::snprintf(message, sizeof message, format, line);
    return message;
}

static void report_rule_open(Check_Reading *r, std::size_t first, std::size_t last)
{
    const Check_Span &end = span_of(r, last);
    Check_Span place{end.end_line, end.end_column, end.end_line, end.end_column, end.end_offset, end.end_offset};
    Add_Report(r->work, place, CHECK_ERROR,
               line_message("the rule that begins on line %ld is not ended by a point", span_of(r, first).line));
}

// The end of the text before the reading was done: the program's fatal report where the
// text ends, and what it left open.
static void report_end_of_text(Check_Reading *r, const std::string &open)
{
    Add_Report(r->work, r->work->end_of_text, CHECK_ERROR, PREMATURE_EOF_MESSAGE);
    if (!open.empty()) Add_Report(r->work, r->work->end_of_text, CHECK_ERROR, open);
    r->ended = true;
}

// ---- Marks and uses -------------------------------------------------------------------

static void store(Check_Reading *r, Mark m, long from_token)
{
    r->work->marks.push_back(m);
    r->work->mark_token.push_back(from_token);
}

static void note_use(Check_Reading *r, std::size_t at, Check_Section section, int rule, bool defines)
{
    Mark m = token(r, at).mark;
    if (!Is_Metanotion(m)) return;
    r->stat[Meta_Index(m)] |= USED;
    r->work->result->uses.push_back(Check_Use{m, span_of(r, at), section, rule, defines});
}

// Pass over the marks up to and including the next point (or to the end of the text);
// the metanotions among them still count as used. Returns false at the end of the text.
static bool skip_rule(Check_Reading *r, Check_Section section)
{
    r->work->skipped = true;
    while (!at_end(r)) {
        std::size_t at = take(r);
        if (token(r, at).mark == POINT) return true;
        note_use(r, at, section, -1, false);
    }
    return false;
}

// The token of the next point from at on, or the end of the tokens; and whether a colon
// stands before it that is no part of a double colon.
static std::size_t next_point(const Check_Reading *r, std::size_t at, bool *single_colon)
{
    const std::vector<Check_Token> &tokens = r->work->tokens;
    *single_colon = false;
    for (; at < tokens.size() && tokens[at].mark != POINT; at++)
        if (tokens[at].mark == COLON && (at + 1 >= tokens.size() || tokens[at + 1].mark != COLON) &&
            (at == 0 || tokens[at - 1].mark != COLON))
            *single_colon = true;
    return at;
}

// A point that stands alone on its line was meant to end a section.
static bool alone_on_its_line(const Check_Reading *r, std::size_t at)
{
    long line = span_of(r, at).line;
    return (at == 0 || span_of(r, at - 1).end_line < line ||
            (span_of(r, at - 1).end_line == line && span_of(r, at - 1).end_column == 1)) &&
           (at + 1 >= r->work->tokens.size() || span_of(r, at + 1).line > line);
}

// A section runs on where the next one must begin, at the token at: either the rule
// before it took the section's lone point for its own point, which then stands alone on
// its line, or the lone point is missing.
static void report_section_open(Check_Reading *r, std::size_t at, std::size_t rule_first,
                                const char *section)
{
    std::size_t point = at;   // the point that ended the rule before, if any
    if (at > 0 && token(r, at - 1).mark == POINT) point = at - 1;
    if (point != at && point > rule_first && alone_on_its_line(r, point)) {
        report_rule_open(r, rule_first, point - 1);
        return;
    }
    char message[120];
    std::snprintf(message, sizeof message, "the %s are not ended by a lone point", section);
    Add_Report(r->work, span_of(r, point), CHECK_ERROR, message);
}

// ---- Metarules ------------------------------------------------------------------------

enum Section_End { SECTION_ENDED, NEXT_SECTION_HERE, TEXT_ENDED };

static void begin_metarule_record(Check_Reading *r, std::size_t letter, bool defines)
{
    Check_Metarule rule{};
    rule.letter = Meta_Index(token(r, letter).mark);
    rule.letter_span = span_of(r, letter);
    rule.span = rule.letter_span;
    rule.defines = defines;
    r->work->result->metarules.push_back(rule);
}

static void end_metarule_record(Check_Reading *r, std::size_t letter, std::size_t last)
{
    Check_Metarule &rule = r->work->result->metarules.back();
    rule.span = Span_Over(span_of(r, letter), span_of(r, last));
    rule.text = Text_Between(r->work, rule.span.offset, rule.span.end_offset);
}

// A rule that does not begin as a metarule must: if it reads as a hyperrule, the
// metarules have ended without their lone point. The reading backs up to its first mark.
static bool hyperrule_begins_here(Check_Reading *r, std::size_t first)
{
    bool single_colon;
    next_point(r, first, &single_colon);
    return single_colon;
}

// The alternatives of a metarule up to its point. Returns false at the end of the text.
static bool read_metarule_alternatives(Check_Reading *r, std::size_t letter, int record, bool stored)
{
    for (;;) {
        if (at_end(r)) {
            report_end_of_text(r, line_message("the rule that begins on line %ld is not ended by a point",
                                               span_of(r, letter).line));
            // Its alternatives so far are a metarule all the same, ended where the text ends.
            if (stored) store(r, POINT, -1);
            end_metarule_record(r, letter, r->work->next_token - 1);
            return false;
        }
        std::size_t at = take(r);
        Mark m = token(r, at).mark;
        if (m == POINT) {
            if (stored) store(r, POINT, (long)at);
            end_metarule_record(r, letter, at);
            return true;
        }
        if (m == COMMA) {
            report_at(r, at, CHECK_ERROR, COMMA_IN_META_MESSAGE);
            continue;
        }
        if (m == COLON) {
            report_at(r, at, CHECK_ERROR, COLON_IN_META_MESSAGE);
            continue;
        }
        if (Is_Metanotion(m)) {
            if (Primes_Of(m) != 0) report_at(r, at, CHECK_ERROR, PRIMES_IN_META_MESSAGE);
            note_use(r, at, IN_METARULES, record, false);
            m = Bare_Metanotion(m);
        }
        if (stored) store(r, m, (long)at);
    }
}

// One metarule: letter, two colons, alternatives, point.
static Section_End read_metarule(Check_Reading *r)
{
    Check_Work *work = r->work;
    if (at_end(r)) {
        report_end_of_text(r, "the metarules are not ended by a lone point");
        return TEXT_ENDED;
    }
    std::size_t letter = take(r);
    Mark m = token(r, letter).mark;
    if (m == POINT) {
        store(r, POINT, (long)letter);
        r->metarules_end_line = span_of(r, letter).line;
        return SECTION_ENDED;
    }
    if (!Is_Metanotion(m)) {
        report_at(r, letter, CHECK_ERROR, metanotion_message(m, NOT_LEGAL_PHRASE));
        if (hyperrule_begins_here(r, letter)) {
            work->next_token = letter;
            return NEXT_SECTION_HERE;
        }
        return skip_rule(r, IN_METARULES) ? SECTION_ENDED : TEXT_ENDED;
    }
    int index = Meta_Index(m);
    bool defined_before = (r->stat[index] & DEFINED) != 0;
    if (defined_before) report_at(r, letter, CHECK_ERROR, metanotion_message(m, DEFINED_BEFORE_PHRASE));
    if (Primes_Of(m) != 0) report_at(r, letter, CHECK_ERROR, PRIME_IN_DEFINITION_MESSAGE);
    for (int colons = 0; colons < 2; colons++) {
        if (at_end(r)) {
            report_end_of_text(r, line_message("the rule that begins on line %ld is not ended by a point",
                                               span_of(r, letter).line));
            return TEXT_ENDED;
        }
        std::size_t at = take(r);
        if (token(r, at).mark == COLON) continue;
        report_at(r, at, CHECK_ERROR, COLONS_MISSING_MESSAGE);
        // "N sing : x." is a hyperrule: the metarules ended before it.
        if (at == letter + 1 && hyperrule_begins_here(r, letter)) {
            work->next_token = letter;
            return NEXT_SECTION_HERE;
        }
        work->next_token = at;
        return skip_rule(r, IN_METARULES) ? SECTION_ENDED : TEXT_ENDED;
    }
    int record = (int)work->result->metarules.size();
    begin_metarule_record(r, letter, !defined_before);
    work->result->uses.push_back(Check_Use{m, span_of(r, letter), IN_METARULES, record, true});
    if (!defined_before) {
        // A primed letter is refused by the program; the check takes it for its letter, so
        // that its uses are not reported as well.
        r->stat[index] |= DEFINED;
        work->metarule_marks.push_back(Check_Stored_Rule{work->marks.size(), 0, record});
        store(r, Bare_Metanotion(m), (long)letter);
        store(r, COLON, -1), store(r, COLON, -1);
    }
    bool ended = !read_metarule_alternatives(r, letter, record, !defined_before);
    if (!defined_before) work->metarule_marks.back().past = work->marks.size();
    return ended ? TEXT_ENDED : SECTION_ENDED;
}

// The reports over all metanotions once the metarules are read, at the places at fault,
// and the properties. A letter used but not defined is given a stand-in metarule of one
// terminal mark while the properties are computed: the least a letter can be, so that
// nothing is reported of the letters that use it.
static void analyse_metarules(Check_Reading *r)
{
    Check_Work *work = r->work;
    Check_Result *result = work->result;
    for (const Check_Use &use : result->uses)
        if (use.section == IN_METARULES && (r->stat[Meta_Index(use.mark)] & DEFINED) == 0)
            Add_Report(work, use.span, CHECK_ERROR,
                       metanotion_message(Metanotion_Mark('A' + Meta_Index(use.mark), 0), USED_NOT_DEFINED_PHRASE));
    std::vector<Mark> stand_ins;
    Mark *table[LETTERS] = {};
    unsigned char stat[LETTERS];
    for (int index = 0; index < LETTERS; index++) {
        stat[index] = r->stat[index];
        if ((stat[index] & (USED | DEFINED)) == USED)
            for (Mark m : {Metanotion_Mark('A' + index, 0), COLON, COLON, (Mark)'a', POINT}) stand_ins.push_back(m);
    }
    for (int index = 0, stand_in = 0; index < LETTERS; index++)
        if ((stat[index] & (USED | DEFINED)) == USED) {
            table[index] = stand_ins.data() + 5 * stand_in++;
            stat[index] |= DEFINED;
        }
    for (const Check_Stored_Rule &rule : work->metarule_marks)
        table[result->metarules[rule.record].letter] = work->marks.data() + rule.first;
    for (unsigned char bit : {FINITE, NULLABLE, NON_LEFT_RECURSIVE, CONTAMINATED}) Compute_Property_In(table, stat, bit);
    for (int index = 0; index < LETTERS; index++) {
        Check_Metanotion &meta = result->metanotions[index];
        if ((r->stat[index] & DEFINED) == 0) continue;
        meta.finite = (stat[index] & FINITE) != 0;
        meta.nullable = (stat[index] & NULLABLE) != 0;
        meta.left_recursive = (stat[index] & NON_LEFT_RECURSIVE) == 0;
        meta.contaminated = (stat[index] & CONTAMINATED) != 0;
        const Check_Span &place = result->metarules[meta.metarule].letter_span;
        Mark letter = Metanotion_Mark('A' + index, 0);
        if (!meta.finite) Add_Report(work, place, CHECK_ERROR, metanotion_message(letter, NO_FINITE_PHRASE));
        if (meta.contaminated) Add_Report(work, place, CHECK_NOTE, metanotion_message(letter, LEFT_RECURSION_PHRASE));
    }
}

static Section_End read_metarules(Check_Reading *r)
{
    std::size_t previous_first = 0;   // the first mark of the rule before
    for (;;) {
        std::size_t rule_first = r->work->next_token;
        Section_End end = read_metarule(r);
        if (end == TEXT_ENDED) return end;
        if (end == NEXT_SECTION_HERE) {
            report_section_open(r, rule_first, rule_first == 0 ? rule_first : previous_first, "metarules");
            store(r, POINT, -1);
            return end;
        }
        if (r->metarules_end_line != 0) return SECTION_ENDED;
        previous_first = rule_first;
    }
}

// ---- Hyperrules and startwords --------------------------------------------------------

// A metanotion of a hyperrule or of the startwords must have a metarule.
static void check_use(Check_Reading *r, std::size_t at, Check_Section section, int rule)
{
    Mark m = token(r, at).mark;
    if (!Is_Metanotion(m)) return;
    note_use(r, at, section, rule, false);
    if ((r->stat[Meta_Index(m)] & DEFINED) == 0)
        report_at(r, at, CHECK_ERROR, metanotion_message(m, NOT_DEFINED_PHRASE));
}

static void begin_hyperrule_record(Check_Reading *r, std::size_t first)
{
    Check_Hyperrule rule{};
    rule.span = span_of(r, first);
    r->work->result->hyperrules.push_back(rule);
    r->work->hyperrule_marks.push_back(Check_Stored_Rule{r->work->marks.size(), 0, (int)r->work->result->hyperrules.size() - 1});
}

// The rule ends with the point stored last; its last token is last.
static void end_hyperrule_record(Check_Reading *r, std::size_t first, std::size_t colon, std::size_t last)
{
    Check_Work *work = r->work;
    Check_Hyperrule &rule = work->result->hyperrules.back();
    rule.span = Span_Over(span_of(r, first), span_of(r, last));
    if (colon == first) {
        const Check_Span &at = span_of(r, colon);
        rule.lhs_span = Check_Span{at.line, at.column, at.line, at.column, at.offset, at.offset};
    } else {
        rule.lhs_span = Span_Over(span_of(r, first), span_of(r, colon - 1));
        rule.lhs = Text_Between(work, rule.lhs_span.offset, rule.lhs_span.end_offset);
    }
    work->hyperrule_marks.back().past = work->marks.size();
    const std::vector<Mark> &marks = work->marks;
    std::size_t end = work->marks.size();
    if (end - work->hyperrule_marks.back().first >= 3 && marks[end - 3] == COLON &&
        (marks[end - 2] == '+' || marks[end - 2] == '-'))
        rule.symbol = (char)marks[end - 2];
}

// Where the notion before a colon of a right-hand side begins a new line: there a rule
// of its own begins, and the one before lacks its point. 0 where it stands on one line.
static std::size_t line_break_in_notion(const Check_Reading *r, std::size_t notion_first, std::size_t colon)
{
    for (std::size_t at = colon; at >= notion_first; at--)
        if (span_of(r, at - 1).end_line < span_of(r, at).line) return at;
    return 0;
}

enum Rule_End { RULE_READ, RULE_SKIPPED, RULE_SPLIT, RULE_TEXT_ENDED };

// A right-hand side up to its point, each metanotion checked. A colon is the program's
// fatal "Illegal separator"; the check tells what it takes it for: the colon of a rule
// that begins on a new line without a point before it, or the double colon of a metarule.
static Rule_End read_hyperrule_rhs(Check_Reading *r, std::size_t first, std::size_t lhs_colon, int record,
                                   std::size_t *split)
{
    Check_Work *work = r->work;
    std::size_t notion_first = work->next_token;
    for (;;) {
        if (at_end(r)) {
            report_end_of_text(r, line_message("the rule that begins on line %ld is not ended by a point",
                                               span_of(r, first).line));
            return RULE_TEXT_ENDED;
        }
        std::size_t at = take(r);
        Mark m = token(r, at).mark;
        if (m == POINT) {
            store(r, POINT, (long)at);
            return RULE_READ;
        }
        if (m == COLON) {
            report_at(r, at, CHECK_ERROR, ILLEGAL_SEPARATOR_MESSAGE);
            if (at == lhs_colon + 1) {
                report_at(r, lhs_colon, CHECK_ERROR,
                          line_message("`::` begins a metarule, but the metarules end with the lone point on line %ld",
                                       r->metarules_end_line));
                return skip_rule(r, IN_HYPERRULES) ? RULE_SKIPPED : RULE_TEXT_ENDED;
            }
            std::size_t cut = line_break_in_notion(r, notion_first, at);
            if (cut == 0) return skip_rule(r, IN_HYPERRULES) ? RULE_SKIPPED : RULE_TEXT_ENDED;
            *split = cut;
            return RULE_SPLIT;
        }
        if (m == COMMA || m == SEMICOLON) notion_first = at + 1;
        check_use(r, at, IN_HYPERRULES, record);
        store(r, m, (long)at);
    }
}

// The marks from split on, read as a right-hand side, begin a rule of their own: the
// rule before ends there with a point that was not written.
static void cut_before(Check_Reading *r, std::size_t first, std::size_t colon, std::size_t split)
{
    Check_Work *work = r->work;
    std::size_t moved = 0;
    while (moved < work->mark_token.size() && work->mark_token[work->mark_token.size() - 1 - moved] >= (long)split) moved++;
    std::vector<Mark> lhs(work->marks.end() - (long)moved, work->marks.end());
    std::vector<long> lhs_tokens(work->mark_token.end() - (long)moved, work->mark_token.end());
    work->marks.resize(work->marks.size() - moved);
    work->mark_token.resize(work->mark_token.size() - moved);
    store(r, POINT, -1);
    report_rule_open(r, first, split - 1);
    end_hyperrule_record(r, first, colon, split - 1);
    // The uses of the marks moved now stand in the new rule.
    int record = (int)work->result->hyperrules.size();
    for (Check_Use &use : work->result->uses)
        if (use.section == IN_HYPERRULES && use.span.offset >= span_of(r, split).offset) use.rule = record;
    begin_hyperrule_record(r, split);
    for (std::size_t i = 0; i < lhs.size(); i++) store(r, lhs[i], lhs_tokens[i]);
}

// The hyperrule begun last is not kept: its marks go, and its uses stand in no rule.
static void drop_last_hyperrule(Check_Reading *r)
{
    Check_Work *work = r->work;
    int record = (int)work->result->hyperrules.size() - 1;
    work->result->hyperrules.pop_back();
    work->marks.resize(work->hyperrule_marks.back().first);
    work->mark_token.resize(work->marks.size());
    work->hyperrule_marks.pop_back();
    for (Check_Use &use : work->result->uses)
        if (use.section == IN_HYPERRULES && use.rule == record) use.rule = -1;
}

// The rule at first has no colon: if nothing but its point and the end of the text
// follow, it is the startwords, and the hyperrules ended without their lone point.
static bool startwords_begin_here(Check_Reading *r, std::size_t first)
{
    bool single_colon;
    std::size_t point = next_point(r, first, &single_colon);
    bool any_colon = false;
    for (std::size_t at = first; at < point; at++) any_colon = any_colon || token(r, at).mark == COLON;
    return !any_colon && point + 1 == r->work->tokens.size();
}

static Section_End read_hyperrules(Check_Reading *r)
{
    Check_Work *work = r->work;
    std::size_t previous_first = work->next_token;
    for (;;) {
        if (at_end(r)) {
            report_end_of_text(r, "the hyperrules are not ended by a lone point");
            return TEXT_ENDED;
        }
        std::size_t first = work->next_token;
        if (peek(r).mark == POINT) {
            std::size_t at = take(r);
            store(r, POINT, (long)at);
            r->hyperrules_end_line = span_of(r, at).line;
            return SECTION_ENDED;
        }
        int record = (int)work->result->hyperrules.size();
        // The left-hand side's metanotions are checked once it is known to be one: a rule
        // without a colon may be the startwords, which are read again as such.
        std::size_t at = take(r);
        while (!EON(token(r, at).mark)) {
            if (at_end(r)) {
                for (std::size_t lhs = first; lhs <= at; lhs++) check_use(r, lhs, IN_HYPERRULES, -1);
                report_end_of_text(r, line_message("the rule that begins on line %ld is not ended by a point",
                                                   span_of(r, first).line));
                return TEXT_ENDED;
            }
            at = take(r);
        }
        if (token(r, at).mark != COLON) {
            report_at(r, at, CHECK_ERROR, MISSING_COLON_MESSAGE);
            if (startwords_begin_here(r, first)) {
                report_section_open(r, first, previous_first, "hyperrules");
                work->next_token = first;
                store(r, POINT, -1);
                return NEXT_SECTION_HERE;
            }
            for (std::size_t lhs = first; lhs < at; lhs++) check_use(r, lhs, IN_HYPERRULES, -1);
            if (token(r, at).mark == POINT)
                work->skipped = true;
            else if (!skip_rule(r, IN_HYPERRULES)) {
                report_end_of_text(r, "");
                return TEXT_ENDED;
            }
            previous_first = first;
            continue;
        }
        begin_hyperrule_record(r, first);
        for (std::size_t lhs = first; lhs < at; lhs++) {
            check_use(r, lhs, IN_HYPERRULES, record);
            store(r, token(r, lhs).mark, (long)lhs);
        }
        std::size_t colon = at;
        store(r, COLON, (long)colon);
        for (;;) {
            std::size_t split = 0;
            Rule_End end = read_hyperrule_rhs(r, first, colon, record, &split);
            if (end == RULE_TEXT_ENDED) return TEXT_ENDED;
            if (end == RULE_SKIPPED) {
                drop_last_hyperrule(r);
                break;
            }
            if (end == RULE_READ) {
                end_hyperrule_record(r, first, colon, work->next_token - 1);
                break;
            }
            cut_before(r, first, colon, split);
            first = split;
            record = (int)work->result->hyperrules.size() - 1;
            colon = work->next_token - 1;
            store(r, COLON, (long)colon);
        }
        previous_first = first;
    }
}

// The startwords: alternatives of notions up to their point, each alternative a
// production of its own.
static void read_startwords(Check_Reading *r)
{
    Check_Work *work = r->work;
    Check_Result *result = work->result;
    std::size_t first = work->next_token;
    work->startword_marks = Check_Stored_Rule{work->marks.size(), 0, -1};
    for (;;) {
        if (at_end(r)) {
            report_end_of_text(r, "the startwords are not ended by a point");
            return;
        }
        std::size_t at = take(r);
        Mark m = token(r, at).mark;
        if (m == POINT) {
            store(r, POINT, (long)at);
            break;
        }
        if (m == COLON) {
            report_at(r, at, CHECK_ERROR, ILLEGAL_SEPARATOR_MESSAGE);
            report_at(r, at, CHECK_ERROR,
                      line_message("a colon in the startwords: the hyperrules end with the lone point on line %ld",
                                   r->hyperrules_end_line));
            if (!skip_rule(r, IN_STARTWORDS)) {
                report_end_of_text(r, "");
                return;
            }
            store(r, POINT, -1);
            break;
        }
        check_use(r, at, IN_STARTWORDS, -1);
        store(r, m == SEMICOLON ? POINT : m, (long)at);
    }
    work->startword_marks.past = work->marks.size();
    result->has_startwords = true;
    result->startwords = Span_Over(span_of(r, first), span_of(r, work->next_token - 1));
}

// The symbol rules as the program takes them out before production: one positive rule
// counts, and the left-hand sides have a room of their own.
static void check_symbol_rules(Check_Reading *r)
{
    Check_Work *work = r->work;
    bool positive = false, negative_full = false;
    int negative_used = 0;
    for (const Check_Stored_Rule &stored : work->hyperrule_marks) {
        Check_Hyperrule &rule = work->result->hyperrules[stored.record];
        if (rule.symbol == 0) continue;
        int length = (int)(stored.past - stored.first) - 3;
        if (rule.symbol == '+') {
            if (positive)
                Add_Report(work, rule.lhs_span, CHECK_WARNING, SECOND_POSITIVE_MESSAGE);
            else if (length + 1 > POSITIVE_ROOM)
                Add_Report(work, rule.lhs_span, CHECK_ERROR, SYMBOL_RULES_TOO_LONG_MESSAGE);
            positive = true;
        } else if (!negative_full) {
            if (negative_used + length + 1 > NEGATIVE_ROOM) {
                Add_Report(work, rule.lhs_span, CHECK_ERROR, SYMBOL_RULES_TOO_LONG_MESSAGE);
                negative_full = true;
            }
            negative_used += length + 1;
        }
    }
}

void Read_Grammar(Check_Work *work)
{
    Check_Reading reading{};
    Check_Reading *r = &reading;
    r->work = work;
    Section_End end = read_metarules(r);
    for (int index = 0; index < LETTERS; index++) work->result->metanotions[index].metarule = -1;
    for (std::size_t i = 0; i < work->result->metarules.size(); i++)
        if (work->result->metarules[i].defines) work->result->metanotions[work->result->metarules[i].letter].metarule = (int)i;
    analyse_metarules(r);
    if (end != TEXT_ENDED) end = read_hyperrules(r);
    if (end != TEXT_ENDED) read_startwords(r);
    check_symbol_rules(r);
    // Only a grammar read to its end has a use for every metanotion it defines.
    if (!r->ended)
        for (int index = 0; index < LETTERS; index++) {
            Check_Metanotion &meta = work->result->metanotions[index];
            if (meta.metarule >= 0 && (r->stat[index] & USED) == 0)
                Add_Report(work, work->result->metarules[meta.metarule].letter_span, CHECK_WARNING,
                           metanotion_message(Metanotion_Mark('A' + index, 0), NEVER_USED_PHRASE));
        }
    for (int index = 0; index < LETTERS; index++) work->result->metanotions[index].used = (r->stat[index] & USED) != 0;
    if (r->ended) work->skipped = true;
    work->text_ended = r->ended;
}

}  // namespace tlg
