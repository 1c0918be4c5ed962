// check.cpp — the check of a grammar, from its text to its records: the text scanned into
// tokens, the sections read (with recovery), the notions of the right-hand sides and the
// startwords listed, the matches worked out, and the reports put in the order of their
// places. Also the helpers the check's modules share.
#include <algorithm>

#include "check/check.h"

namespace tlg {

void Add_Report(Check_Work *work, const Check_Span &span, unsigned level, const std::string &message)
{
    work->result->reports.push_back(Check_Report{span, level, message});
}

// As the program renders a mark in its messages: the separators as written, a
// metanotion as its letter and primes, any other mark as its character.
std::string Metanotion_Text(Mark m)
{
    static const char *const separators[] = {"", ",", ".", ":", ";"};
    if (m <= SEMICOLON) return separators[m];
    if (!Is_Metanotion(m)) return std::string(1, (char)m);
    std::string text((std::size_t)Primes_Of(m) + 1, '\'');
    text[0] = (char)(m & 0x7f);
    return text;
}

Check_Span Span_Over(const Check_Span &from, const Check_Span &to)
{
    return Check_Span{from.line, from.column, to.end_line, to.end_column, from.offset, to.end_offset};
}

long Line_Of(const Check_Work *work, std::size_t offset)
{
    return (long)(std::upper_bound(work->line_starts.begin(), work->line_starts.end(), offset) - work->line_starts.begin());
}

Check_Span Span_Of(const Check_Work *work, std::size_t offset, std::size_t end_offset)
{
    long line = Line_Of(work, offset), end_line = Line_Of(work, end_offset);
    return Check_Span{line, (long)(offset - work->line_starts[line - 1]) + 1, end_line,
                      (long)(end_offset - work->line_starts[end_line - 1]) + 1, offset, end_offset};
}

std::string Text_Between(const Check_Work *work, std::size_t offset, std::size_t end_offset)
{
    std::string text;
    bool blank = false;
    for (std::size_t at = offset; at < end_offset && at < work->length; at++) {
        char c = work->text[at];
        if (c == '#') {
            while (at + 1 < end_offset && work->text[at + 1] != '\n') at++;
            blank = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = true;
        } else {
            if (blank && !text.empty()) text += ' ';
            blank = false;
            text += c;
            if (c == '\\' && at + 1 < end_offset) text += work->text[++at];
        }
    }
    return text;
}

// The notions of a right-hand side or of the startwords: what stands between its commas,
// semicolons and points, each with the place of its marks.
static void list_notions(Check_Work *work, const Check_Stored_Rule &rule, int hyperrule)
{
    std::size_t first = rule.first;
    if (hyperrule >= 0)
        while (work->marks[first] != COLON) first++;
    if (hyperrule >= 0) first++;
    std::size_t notion = first;
    for (std::size_t at = first; at < rule.past; at++) {
        Mark m = work->marks[at];
        if (m != COMMA && m != SEMICOLON && m != POINT) continue;
        Check_Notion record{};
        record.rule = hyperrule;
        record.match = MATCH_UNKNOWN;
        long first_token = notion < at ? work->mark_token[notion] : -1;
        long last_token = notion < at ? work->mark_token[at - 1] : -1;
        if (first_token >= 0 && last_token >= 0) {
            record.span = Span_Of(work, work->tokens[first_token].offset, work->tokens[last_token].end_offset);
            record.text = Text_Between(work, record.span.offset, record.span.end_offset);
        } else {
            // An empty notion stands where its separator does, or just past the last
            // mark where the point was not written.
            long at_token = work->mark_token[at];
            std::size_t place = at_token >= 0 ? work->tokens[at_token].offset : work->tokens[work->mark_token[at - 1]].end_offset;
            record.span = Span_Of(work, place, place);
        }
        work->result->notions.push_back(record);
        notion = at + 1;
    }
}

static bool report_before(const Check_Report &a, const Check_Report &b)
{
    if (a.span.offset != b.span.offset) return a.span.offset < b.span.offset;
    return a.level > b.level;
}

void Check_Grammar(const char *text, std::size_t length, const char *name, Check_Result *result)
{
    *result = Check_Result{};
    result->name = name;
    Check_Work work{};
    work.text = text;
    work.length = length;
    work.result = result;
    if (length > CHECK_TEXT_LIMIT) {
        work.line_starts.assign(1, 0);
        Add_Report(&work, Span_Of(&work, 0, 0), CHECK_ERROR, "the grammar is too long to be checked");
        result->errors = 1;
        return;
    }
    Scan_Text(&work);
    Read_Grammar(&work);
    // The tokenizer's reports up to where the reading stopped.
    for (const Check_Lexical_Report &lexical : work.lexical)
        if (lexical.before_token < work.next_token || work.text_ended) result->reports.push_back(lexical.report);
    for (const Check_Stored_Rule &rule : work.hyperrule_marks)
        if (result->hyperrules[rule.record].symbol == 0) list_notions(&work, rule, rule.record);
    if (result->has_startwords) list_notions(&work, work.startword_marks, -1);
    result->analysed = !work.skipped && result->has_startwords;
    if (result->analysed) Analyse_Matches(&work);
    std::stable_sort(result->reports.begin(), result->reports.end(), report_before);
    for (const Check_Report &report : result->reports) result->errors += report.level == CHECK_ERROR;
}

// ---- Looking records up by place ----------------------------------------------------

static bool holds(const Check_Span &span, std::size_t offset)
{
    return span.offset <= offset && (offset < span.end_offset || (span.offset == span.end_offset && offset == span.offset));
}

int Notion_At(const Check_Result *result, std::size_t offset)
{
    for (std::size_t i = 0; i < result->notions.size(); i++)
        if (holds(result->notions[i].span, offset)) return (int)i;
    return -1;
}

int Use_At(const Check_Result *result, std::size_t offset)
{
    for (std::size_t i = 0; i < result->uses.size(); i++)
        if (holds(result->uses[i].span, offset)) return (int)i;
    return -1;
}

int Hyperrule_Lhs_At(const Check_Result *result, std::size_t offset)
{
    for (std::size_t i = 0; i < result->hyperrules.size(); i++)
        if (holds(result->hyperrules[i].lhs_span, offset)) return (int)i;
    return -1;
}

}  // namespace tlg
