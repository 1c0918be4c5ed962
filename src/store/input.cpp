// input.cpp — the grammar tokenizer: opens the grammar text, echoes its leading comment
// lines, and turns the rest into marks one at a time, appending each to the store so the
// reader finds every rule laid out there as it reads it.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "diagnostics/diagnostics.h"
#include "store/store.h"

namespace tlg {

static FILE *input_file;
// One character read ahead and not yet used. Whether it is there is kept apart from
// the character itself, so a NUL byte read ahead is not lost.
static bool has_pushed_back;
static int pushed_back_char;
// The place of the character input_char returned last: the column counts bytes from 1
// and goes back to 0 at every newline. A character read ahead is always the last one
// read, so its place is still there when it is taken again.
static long char_line, char_column, column_count;

// The input of an earlier grammar is closed: a test that reads many grammars in one
// process must not run out of descriptors.
void Reset_Input()
{
    if (input_file != nullptr && input_file != stdin) std::fclose(input_file);
    input_file = nullptr;
    has_pushed_back = false;
    pushed_back_char = 0;
    char_line = char_column = column_count = 0;
}

// The next byte of the input. A carriage return right before a newline is dropped, so
// a grammar with Windows line ends reads like any other; a lone one stays.
static inline int raw_byte()
{
    int ch = getc_unlocked(input_file);
    if (ch != '\r') return ch;
    int next = getc_unlocked(input_file);
    if (next == '\n') return next;
    if (next != EOF) ungetc(next, input_file);
    return ch;
}

static inline int input_char()
{
    if (has_pushed_back) {
        has_pushed_back = false;
        return pushed_back_char;
    }
    int ch = raw_byte();
    if (I_Flag) Out_Printf("input_char: ch = %c (= %3o)\n", ch & 0x7f, (unsigned)ch);
    if (ch == EOF) Report(PREMATURE_EOF_MESSAGE, FATAL);
    char_line = Line_Count, char_column = ++column_count;
    if (ch == '\n') Line_Count++, column_count = 0;
    return ch;
}

static void push_back(int ch)
{
    has_pushed_back = true;
    pushed_back_char = ch;
}

// A directory opens for reading on some systems but yields nothing a grammar could be
// read from; it is refused like a file that cannot be opened.
static FILE *open_grammar(const char *name)
{
    FILE *file = std::fopen(name, "r");
    struct stat status;
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        file = nullptr;
    }
    return file;
}

void Init_Input(const char *name)
{
    Reset_Input();
    if (name == nullptr || std::strcmp(name, "-") == 0) {
        Input_Name = "standard input";
        input_file = stdin;
    } else {
        Input_Name = name;
        input_file = open_grammar(name);
        if (input_file == nullptr) {
            Err_Printf("Cannot open %s\n", name);
            Exit_Run(1);
        }
    }
    Line_Count = 1;
    // Echo the comment lines at the very top, byte for byte, up to the first line that
    // does not begin with '#' in its first column.
    int ch = input_char();
    while (ch == '#') {
        do {
            Out_Char((char)ch);
            ch = input_char();
        } while (ch != '\n');
        Out_Char('\n');
        ch = input_char();
    }
    push_back(ch);
}

static bool is_capital(int ch) { return ch >= 'A' && ch <= 'Z'; }
static bool is_plain_char(int ch) { return ch >= ' ' && ch <= 127; }

// A capital letter and the apostrophes behind it make one metanotion mark. More primes
// than a mark can hold are reported, and the mark keeps the most it can hold, so that
// no mark with bit 15 set ever comes from the input.
static Mark read_metanotion(int letter)
{
    int primes = 0;
    int ch;
    while ((ch = input_char()) == '\'') primes++;
    push_back(ch);
    if (primes > MAX_PRIMES) {
        std::snprintf(Report_Message, sizeof Report_Message, TOO_MANY_PRIMES_FORMAT, MAX_PRIMES);
        Report(Report_Message, ERROR);
        primes = MAX_PRIMES;
    }
    return Metanotion_Mark(letter, primes);
}

Mark Input_Mark()
{
    Mark mark;
    for (;;) {
        int ch = input_char();
        long line = char_line, column = char_column;
        switch (ch) {
        case ' ': case '\t': case '\n':
            continue;
        case '#':
            while (input_char() != '\n') {}
            continue;
        case ',': mark = COMMA; break;
        case '.': mark = POINT; break;
        case ':': mark = COLON; break;
        case ';': mark = SEMICOLON; break;
        case '\\':
            ch = input_char();
            // A byte above 127 would become a mark with bit 7 set: a metanotion whose
            // index runs past the metanotion tables. It is refused like an unescaped one.
            if (ch > 127) {
                Report(NON_ASCII_MESSAGE, ERROR);
                continue;
            }
            mark = (Mark)ch;
            break;
        case '\'':
            Report(STRAY_PRIME_MESSAGE, ERROR);
            continue;
        default:
            if (!is_plain_char(ch)) {
                Report(NON_ASCII_MESSAGE, ERROR);
                continue;
            }
            mark = is_capital(ch) ? read_metanotion(ch) : (Mark)ch;
        }
        if (Keep_Mark_Places) Note_Mark_Place(_store_ff, line, column);
        Store_Mark(mark);
        return mark;
    }
}

}  // namespace tlg
