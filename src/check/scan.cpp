// scan.cpp — the check's tokenizer: the grammar's text, held in memory, into marks with
// the bytes they were written with, by the rules the program's tokenizer follows
// (store/input.cpp), which reads a stream and stops the run at its end. The leading
// comment lines are passed over instead of echoed; the tokenizer's reports are kept with
// the token they come before, so that those behind the startwords' point, which the
// program never reads, can be left out.
#include <cstdio>

#include "check/check.h"
#include "store/store.h"

namespace tlg {

constexpr int END_OF_TEXT = -1;

// The next character, from at; at moves past it. A carriage return right before a
// newline is dropped, as the program drops it.
static int next_char(Check_Work *work, std::size_t *at)
{
    if (*at >= work->length) return END_OF_TEXT;
    int ch = (unsigned char)work->text[(*at)++];
    if (ch == '\r' && *at < work->length && work->text[*at] == '\n') ch = '\n', (*at)++;
    if (ch == '\n') work->line_starts.push_back(*at);
    return ch;
}

static void lexical_report(Check_Work *work, std::size_t offset, std::size_t end_offset, const char *message)
{
    work->lexical.push_back(Check_Lexical_Report{
        work->tokens.size(), Check_Report{Span_Of(work, offset, end_offset), CHECK_ERROR, message}});
}

static void add_token(Check_Work *work, Mark mark, std::size_t offset, std::size_t end_offset)
{
    work->tokens.push_back(Check_Token{mark, (std::uint32_t)offset, (std::uint32_t)end_offset});
}

// The comment lines at the very top, which the program echoes: up to the first line that
// does not begin with '#'. False when the text ends among them.
static bool pass_leading_comments(Check_Work *work, std::size_t *at)
{
    while (*at < work->length && work->text[*at] == '#') {
        int ch;
        do ch = next_char(work, at);
        while (ch != '\n' && ch != END_OF_TEXT);
        if (ch == END_OF_TEXT) return false;
    }
    return *at < work->length;
}

// A capital letter and the apostrophes right behind it: one metanotion mark.
static void scan_metanotion(Check_Work *work, std::size_t *at, int letter, std::size_t offset)
{
    int primes = 0;
    while (*at < work->length && work->text[*at] == '\'') (*at)++, primes++;
    if (primes > MAX_PRIMES) {
        char message[64];
        std::snprintf(message, sizeof message, TOO_MANY_PRIMES_FORMAT, MAX_PRIMES);
        lexical_report(work, offset, *at, message);
        primes = MAX_PRIMES;
    }
    add_token(work, Metanotion_Mark(letter, primes), offset, *at);
}

void Scan_Text(Check_Work *work)
{
    std::size_t at = 0;
    work->line_starts.assign(1, 0);
    work->text_complete = pass_leading_comments(work, &at);
    while (work->text_complete) {
        std::size_t first = at;
        int ch = next_char(work, &at);
        if (ch == END_OF_TEXT) break;
        switch (ch) {
        case ' ': case '\t': case '\n':
            continue;
        case '#':
            do ch = next_char(work, &at);
            while (ch != '\n' && ch != END_OF_TEXT);
            continue;
        case ',': add_token(work, COMMA, first, at); continue;
        case '.': add_token(work, POINT, first, at); continue;
        case ':': add_token(work, COLON, first, at); continue;
        case ';': add_token(work, SEMICOLON, first, at); continue;
        case '\\':
            ch = next_char(work, &at);
            if (ch == END_OF_TEXT) break;
            if (ch > 127)
                lexical_report(work, first, at, NON_ASCII_MESSAGE);
            else
                add_token(work, (Mark)ch, first, at);
            continue;
        case '\'':
            lexical_report(work, first, at, STRAY_PRIME_MESSAGE);
            continue;
        default:
            if (ch < ' ' || ch > 127)
                lexical_report(work, first, at, NON_ASCII_MESSAGE);
            else if (ch >= 'A' && ch <= 'Z')
                scan_metanotion(work, &at, ch, first);
            else
                add_token(work, (Mark)ch, first, at);
            continue;
        }
        break;
    }
    // The rest of the text is taken in too: its lines count, but it holds no mark.
    while (at < work->length) next_char(work, &at);
    work->end_of_text = Span_Of(work, work->length, work->length);
}

}  // namespace tlg
