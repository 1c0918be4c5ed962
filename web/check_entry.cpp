// check_entry.cpp — the check of a grammar as a module of its own for the page's check
// worker (check-worker.js): the worker writes the grammar's bytes into the buffer that
// tlgen_check_input gives, tlgen_check_run checks them and gives back the records as
// JSON text, and tlgen_check_output_length its length in bytes.
//
// The JSON holds only ASCII: every byte of the grammar outside printable ASCII that a
// message quotes is written as \u00XX, so that the page reads each byte as one character,
// as it shows the program's output. Places are byte offsets into the grammar; records
// are arrays, in the order the keys below name their fields:
//   reports      [offset, end, level, message]
//   metarules    [letter, offset, end, letter offset, letter end, line, defines]
//   metanotions  [metarule, used, finite, nullable, left-recursive, contaminated], A to Z
//   uses         [letter, primes, offset, end, defines]
//   hyperrules   [offset, end, lhs offset, lhs end, line, symbol ('+', '-' or 0), used]
//   notions      [offset, end, match (0 unknown, 1 none, 2 some), exact, [hyperrules]]
//   analysed     whether every rule was read whole
#include <cstdio>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "../src/check/check.h"

namespace tlg {

// The last grammar given and the records of its check.
static std::vector<char> input;
static std::string output;

static void put_number(std::size_t n)
{
    output += std::to_string(n);
}

static void put_flag(bool on)
{
    output += on ? '1' : '0';
}

static void put_text(const std::string &text)
{
    output += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            output += '\\';
            output += (char)c;
        } else if (c >= 32 && c < 127) {
            output += (char)c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            output += escaped;
        }
    }
    output += '"';
}

static void put_span(const Check_Span &span)
{
    put_number(span.offset);
    output += ',';
    put_number(span.end_offset);
}

// A list of records, each written by put(record) between brackets.
template <typename Record, typename Put>
static void put_list(const char *key, const std::vector<Record> &records, Put put)
{
    output += '"';
    output += key;
    output += "\":[";
    for (std::size_t i = 0; i < records.size(); i++) {
        if (i > 0) output += ',';
        output += '[';
        put(records[i]);
        output += ']';
    }
    output += "],";
}

static void put_metanotions(const Check_Result &check)
{
    output += "\"metanotions\":[";
    for (int letter = 0; letter < LETTERS; letter++) {
        const Check_Metanotion &meta = check.metanotions[letter];
        output += letter > 0 ? ",[" : "[";
        output += std::to_string(meta.metarule);
        for (bool on : {meta.used, meta.finite, meta.nullable, meta.left_recursive, meta.contaminated}) {
            output += ',';
            put_flag(on);
        }
        output += ']';
    }
    output += "],";
}

static void put_result(const Check_Result &check)
{
    output = "{";
    put_list("reports", check.reports, [](const Check_Report &report) {
        put_span(report.span);
        output += ',' + std::to_string(report.level) + ',';
        put_text(report.message);
    });
    put_list("metarules", check.metarules, [](const Check_Metarule &rule) {
        output += std::to_string(rule.letter) + ',';
        put_span(rule.span);
        output += ',';
        put_span(rule.letter_span);
        output += ',' + std::to_string(rule.span.line) + ',';
        put_flag(rule.defines);
    });
    put_metanotions(check);
    put_list("uses", check.uses, [](const Check_Use &use) {
        output += std::to_string(Meta_Index(use.mark)) + ',' + std::to_string(Primes_Of(use.mark)) + ',';
        put_span(use.span);
        output += ',';
        put_flag(use.defines);
    });
    put_list("hyperrules", check.hyperrules, [](const Check_Hyperrule &rule) {
        put_span(rule.span);
        output += ',';
        put_span(rule.lhs_span);
        output += ',' + std::to_string(rule.span.line) + ',' + std::to_string((int)rule.symbol) + ',';
        put_flag(rule.used);
    });
    put_list("notions", check.notions, [](const Check_Notion &notion) {
        put_span(notion.span);
        output += ',' + std::to_string((int)notion.match) + ',';
        put_flag(notion.exact);
        output += ",[";
        for (std::size_t i = 0; i < notion.matches.size(); i++) output += (i > 0 ? "," : "") + std::to_string(notion.matches[i]);
        output += ']';
    });
    output += "\"analysed\":";
    put_flag(check.analysed);
    output += '}';
}

}  // namespace tlg

// The buffer for a grammar of length bytes.
extern "C" EMSCRIPTEN_KEEPALIVE char *tlgen_check_input(std::size_t length)
{
    tlg::input.resize(length + 1);
    return tlg::input.data();
}

// Checks the grammar of length bytes in the buffer; the JSON text of its records.
extern "C" EMSCRIPTEN_KEEPALIVE const char *tlgen_check_run(std::size_t length)
{
    tlg::Check_Result check;
    tlg::Check_Grammar(tlg::input.data(), length, "grammar", &check);
    tlg::put_result(check);
    return tlg::output.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE std::size_t tlgen_check_output_length()
{
    return tlg::output.size();
}
