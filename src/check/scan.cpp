// scan.cpp — the check's tokenizer: the grammar's text, held in memory, into marks with
// their places, by the rules the program's tokenizer follows (store/input.cpp), which
// reads a stream and stops the run at its end. The leading comment lines are passed over
// instead of echoed; the tokenizer's reports are kept with the token they come before, so
// that those behind the startwords' point, which the program never reads, can be left out.
#include <cstdio>

#include "check/check.h"
#include "store/store.h"

namespace tlg {

// Where the next character is read.
struct Scan_Cursor {
    std::size_t offset;
    long line, column;   // the column of the last character read on this line
};

constexpr int END_OF_TEXT = -1;

// The next character and its place. A carriage return right before a newline is dropped,
// as the program drops it.
static int next_char(const Check_Work *work, Scan_Cursor *at, Check_Span *place)
{
    place->line = at->line;
    place->column = at->column + 1;
    place->offset = at->offset;
    if (at->offset >= work->length) {
        place->end_line = place->line, place->end_column = place->column;
        place->end_offset = place->offset;
        return END_OF_TEXT;
    }
    int ch = (unsigned char)work->text[at->offset++];
    if (ch == '\r' && at->offset < work->length && work->text[at->offset] == '\n') ch = '\n', at->offset++;
    at->column++;
    if (ch == '\n') at->line++, at->column = 0;
    place->end_line = at->line;
    place->end_column = at->column + 1;
    place->end_offset = at->offset;
    return ch;
}

static void lexical_report(Check_Work *work, const Check_Span &span, const std::string &message)
{
    work->lexical.push_back(Check_Lexical_Report{work->tokens.size(), Check_Report{span, CHECK_ERROR, message}});
}

static void add_token(Check_Work *work, Mark mark, const Check_Span &from, const Check_Span &to)
{
    work->tokens.push_back(Check_Token{mark, Span_Over(from, to)});
}

// The comment lines at the very top, which the program echoes: up to the first line that
// does not begin with '#'. False when the text ends among them.
static bool pass_leading_comments(const Check_Work *work, Scan_Cursor *at)
{
    Check_Span place;
    Scan_Cursor before = *at;
    int ch = next_char(work, at, &place);
    while (ch == '#') {
        do ch = next_char(work, at, &place);
        while (ch != '\n' && ch != END_OF_TEXT);
        if (ch == END_OF_TEXT) return false;
        before = *at;
        ch = next_char(work, at, &place);
    }
    *at = before;   // the first character after them is read again as the first mark's
    return true;
}

// A capital letter and the apostrophes right behind it: one metanotion mark.
static void scan_metanotion(Check_Work *work, Scan_Cursor *at, int letter, const Check_Span &place)
{
    int primes = 0;
    Check_Span last = place, prime;
    for (;;) {
        Scan_Cursor before = *at;
        if (next_char(work, at, &prime) != '\'') {
            *at = before;
            break;
        }
        primes++, last = prime;
    }
    if (primes > MAX_PRIMES) {
        char message[64];
        std::snprintf(message, sizeof message, TOO_MANY_PRIMES_FORMAT, MAX_PRIMES);
        lexical_report(work, Span_Over(place, last), message);
        primes = MAX_PRIMES;
    }
    add_token(work, Metanotion_Mark(letter, primes), place, last);
}

void Scan_Text(Check_Work *work)
{
    Scan_Cursor at{0, 1, 0};
    Check_Span place;
    work->text_complete = pass_leading_comments(work, &at);
    for (;;) {
        if (!work->text_complete) break;
        int ch = next_char(work, &at, &place);
        if (ch == END_OF_TEXT) break;
        Check_Span first = place;
        switch (ch) {
        case ' ': case '\t': case '\n':
            continue;
        case '#':
            do ch = next_char(work, &at, &place);
            while (ch != '\n' && ch != END_OF_TEXT);
            continue;
        case ',': add_token(work, COMMA, first, first); continue;
        case '.': add_token(work, POINT, first, first); continue;
        case ':': add_token(work, COLON, first, first); continue;
        case ';': add_token(work, SEMICOLON, first, first); continue;
        case '\\':
            ch = next_char(work, &at, &place);
            if (ch == END_OF_TEXT) break;
            if (ch > 127)
                lexical_report(work, Span_Over(first, place), NON_ASCII_MESSAGE);
            else
                add_token(work, (Mark)ch, first, place);
            continue;
        case '\'':
            lexical_report(work, first, STRAY_PRIME_MESSAGE);
            continue;
        default:
            if (ch < ' ' || ch > 127)
                lexical_report(work, first, NON_ASCII_MESSAGE);
            else if (ch >= 'A' && ch <= 'Z')
                scan_metanotion(work, &at, ch, first);
            else
                add_token(work, (Mark)ch, first, first);
            continue;
        }
        break;
    }
    // The end of the text: just past its last byte, on the line being read.
    work->end_of_text = Check_Span{at.line, at.column + 1, at.line, at.column + 1, work->length, work->length};
}

}  // namespace tlg
