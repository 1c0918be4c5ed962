// answers.cpp — the language server's answers about one document, all made from the
// records of its check: diagnostics, hover, definitions, references, the outline and
// completion; and the conversion between byte offsets and the client's positions.
#include <algorithm>
#include <set>

#include "lsp/lsp.h"

namespace tlg {

// ---- Positions ----------------------------------------------------------------------------

void Check_Document(Document *document)
{
    Check_Grammar(document->text.data(), document->text.size(), document->uri.c_str(), &document->check);
    document->line_starts.assign(1, 0);
    for (std::size_t at = 0; at < document->text.size(); at++)
        if (document->text[at] == '\n') document->line_starts.push_back(at + 1);
    document->checked = true;
}

// The UTF-16 units of the bytes from one offset to another: one for each character, two
// for one beyond the first plane; a byte that is no part of a character counts as one.
static long utf16_units(const std::string &text, std::size_t from, std::size_t to)
{
    long units = 0;
    for (std::size_t at = from; at < to; at++) {
        unsigned char c = (unsigned char)text[at];
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

static bool inside_character(const std::string &text, std::size_t offset)
{
    return offset < text.size() && ((unsigned char)text[offset] & 0xC0) == 0x80;
}

// The position of a byte; one inside a character is taken for the character's start, or,
// for the end of a range, for its end.
static Json position_of(const Document &document, std::size_t offset, bool end = false)
{
    offset = std::min(offset, document.text.size());
    while (!end && offset > 0 && inside_character(document.text, offset)) offset--;
    while (end && inside_character(document.text, offset)) offset++;
    std::size_t line = (std::size_t)(std::upper_bound(document.line_starts.begin(), document.line_starts.end(), offset) -
                                     document.line_starts.begin()) - 1;
    std::size_t start = document.line_starts[line];
    long character = Utf8_Positions ? (long)(offset - start) : utf16_units(document.text, start, offset);
    return Json{{"line", line}, {"character", character}};
}

std::size_t Offset_Of(const Document &document, const Json &position)
{
    std::size_t line = position.value("line", 0u);
    long character = position.value("character", 0L);
    if (line >= document.line_starts.size()) return document.text.size();
    std::size_t at = document.line_starts[line];
    std::size_t end = line + 1 < document.line_starts.size() ? document.line_starts[line + 1] - 1 : document.text.size();
    if (Utf8_Positions) return std::min(at + (std::size_t)std::max(character, 0L), end);
    for (long units = 0; at < end;) {
        long width = (unsigned char)document.text[at] >= 0xF0 ? 2 : 1;
        if (units + width > character) break;
        units += width, at++;
        while (at < end && ((unsigned char)document.text[at] & 0xC0) == 0x80) at++;
    }
    return at;
}

static Json range_of(const Document &document, const Check_Span &span)
{
    return Json{{"start", position_of(document, span.offset)}, {"end", position_of(document, span.end_offset, true)}};
}

static Json location_of(const Document &document, const Check_Span &span)
{
    return Json{{"uri", document.uri}, {"range", range_of(document, span)}};
}

// ---- Diagnostics ----------------------------------------------------------------------

Json Diagnostics_Of(const Document &document)
{
    // The protocol's severities: 1 error, 2 warning, 3 information.
    static const int severity[] = {3, 2, 1};
    Json diagnostics = Json::array();
    for (const Check_Report &report : document.check.reports)
        diagnostics.push_back(Json{{"range", range_of(document, report.span)},
                                   {"severity", severity[report.level]},
                                   {"source", "tlgen"},
                                   {"message", report.message}});
    return diagnostics;
}

// ---- Hover ----------------------------------------------------------------------------

static std::string line_text(long line) { return "line " + std::to_string(line); }

static std::string properties_of(const Check_Metanotion &meta)
{
    std::string text = meta.finite ? "finite" : "no finite production";
    text += meta.nullable ? ", nullable" : ", not nullable";
    text += meta.left_recursive ? ", left-recursive" : ", not left-recursive";
    if (meta.contaminated && !meta.left_recursive) text += ", uses a left-recursive metanotion";
    if (!meta.used) text += ", never used";
    return text;
}

static std::string metanotion_hover(const Check_Result &check, Mark mark)
{
    int letter = Meta_Index(mark);
    const Check_Metanotion &meta = check.metanotions[letter];
    std::string text = "metanotion `" + Metanotion_Text(mark) + "`";
    if (meta.metarule < 0) return text + ": no metarule defines it";
    const Check_Metarule &rule = check.metarules[meta.metarule];
    return text + "\n\n```\n" + rule.text + "\n```\n" + line_text(rule.span.line) + ": " + properties_of(meta);
}

static std::string notion_hover(const Check_Result &check, const Check_Notion &notion)
{
    std::string text = "notion `" + notion.text + "`";
    if (notion.match == MATCH_NONE) {
        bool symbol_rules = false;
        for (const Check_Hyperrule &rule : check.hyperrules) symbol_rules = symbol_rules || rule.symbol != 0;
        return text + ": a terminal symbol, no hyperrule matches it" +
               (symbol_rules ? "; the symbol rules decide whether it may stand" : "");
    }
    if (notion.match == MATCH_UNKNOWN) return text + (check.analysed ? ": what it matches is not certain" : "");
    text += notion.exact ? ": matches" : ": may match";
    for (int rule : notion.matches)
        text += "\n- `" + check.hyperrules[rule].lhs + "` (" + line_text(check.hyperrules[rule].span.line) + ")";
    return text;
}

static Json hover_of(const Document &document, const Check_Span &span, const std::string &text)
{
    return Json{{"contents", Json{{"kind", "markdown"}, {"value", text}}}, {"range", range_of(document, span)}};
}

Json Hover(const Document &document, std::size_t offset)
{
    const Check_Result &check = document.check;
    int use = Use_At(&check, offset);
    if (use >= 0) return hover_of(document, check.uses[use].span, metanotion_hover(check, check.uses[use].mark));
    int notion = Notion_At(&check, offset);
    if (notion >= 0 && !check.notions[notion].text.empty())
        return hover_of(document, check.notions[notion].span, notion_hover(check, check.notions[notion]));
    return nullptr;
}

// ---- Definitions and references ----------------------------------------------------------

Json Definition(const Document &document, std::size_t offset)
{
    const Check_Result &check = document.check;
    int use = Use_At(&check, offset);
    if (use >= 0) {
        int metarule = check.metanotions[Meta_Index(check.uses[use].mark)].metarule;
        if (metarule < 0) return nullptr;
        return location_of(document, check.metarules[metarule].letter_span);
    }
    int notion = Notion_At(&check, offset);
    if (notion < 0 || check.notions[notion].matches.empty()) return nullptr;
    Json locations = Json::array();
    for (int rule : check.notions[notion].matches) locations.push_back(location_of(document, check.hyperrules[rule].lhs_span));
    return locations;
}

// The uses of a metanotion's letter, or the notions that may match a hyperrule.
Json References(const Document &document, std::size_t offset, bool with_definition)
{
    const Check_Result &check = document.check;
    Json locations = Json::array();
    int use = Use_At(&check, offset);
    if (use >= 0) {
        int letter = Meta_Index(check.uses[use].mark);
        for (const Check_Use &other : check.uses)
            if (Meta_Index(other.mark) == letter && (with_definition || !other.defines))
                locations.push_back(location_of(document, other.span));
        return locations;
    }
    int rule = Hyperrule_Lhs_At(&check, offset);
    if (rule < 0) return nullptr;
    if (with_definition) locations.push_back(location_of(document, check.hyperrules[rule].lhs_span));
    for (const Check_Notion &notion : check.notions)
        if (std::find(notion.matches.begin(), notion.matches.end(), rule) != notion.matches.end())
            locations.push_back(location_of(document, notion.span));
    return locations;
}

// ---- The outline and completion -------------------------------------------------------------

// The protocol's kinds of symbols and of completion items that fit best.
constexpr int SYMBOL_NAMESPACE = 3, SYMBOL_FUNCTION = 12, SYMBOL_OPERATOR = 25, SYMBOL_TYPE_PARAMETER = 26;
constexpr int COMPLETION_FUNCTION = 3, COMPLETION_TYPE_PARAMETER = 25;

static Json symbol(const Document &document, const std::string &name, const std::string &detail, int kind,
                   const Check_Span &span, const Check_Span &selection)
{
    return Json{{"name", name.empty() ? std::string("(empty)") : name}, {"detail", detail}, {"kind", kind},
                {"range", range_of(document, span)}, {"selectionRange", range_of(document, selection)}};
}

Json Document_Symbols(const Document &document)
{
    const Check_Result &check = document.check;
    Json symbols = Json::array();
    for (const Check_Metarule &rule : check.metarules)
        symbols.push_back(symbol(document, std::string(1, (char)('A' + rule.letter)), rule.text, SYMBOL_TYPE_PARAMETER,
                                 rule.span, rule.letter_span));
    for (const Check_Hyperrule &rule : check.hyperrules)
        symbols.push_back(symbol(document, rule.lhs, rule.symbol ? std::string("symbol rule ") + rule.symbol : "hyperrule",
                                 rule.symbol ? SYMBOL_OPERATOR : SYMBOL_FUNCTION, rule.span, rule.lhs_span));
    if (check.has_startwords)
        symbols.push_back(symbol(document, "startwords", "", SYMBOL_NAMESPACE, check.startwords, check.startwords));
    return symbols;
}

Json Completion(const Document &document)
{
    const Check_Result &check = document.check;
    Json items = Json::array();
    for (int letter = 0; letter < LETTERS; letter++) {
        const Check_Metanotion &meta = check.metanotions[letter];
        if (meta.metarule >= 0)
            items.push_back(Json{{"label", std::string(1, (char)('A' + letter))}, {"kind", COMPLETION_TYPE_PARAMETER},
                                 {"detail", check.metarules[meta.metarule].text}});
    }
    std::set<std::string> seen;
    for (const Check_Hyperrule &rule : check.hyperrules)
        if (rule.symbol == 0 && !rule.lhs.empty() && seen.insert(rule.lhs).second)
            items.push_back(Json{{"label", rule.lhs}, {"kind", COMPLETION_FUNCTION}, {"detail", line_text(rule.span.line)}});
    return Json{{"isIncomplete", false}, {"items", items}};
}

}  // namespace tlg
