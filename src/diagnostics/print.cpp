// print.cpp — marks back into text, and the writing of standard output. One rendering of
// a mark serves the productions, the messages that name metanotions and every dump of
// rules, areas and the queue. Output is collected a line at a time and written with one
// system call per line; nothing is held back past the end of a line.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "platform.h"
#include "store/store.h"

namespace tlg {

// ---- Writing standard output --------------------------------------------------------

constexpr std::size_t OUT_BUFFER_SIZE = 1 << 16;
static char out_buffer[OUT_BUFFER_SIZE];
static std::size_t out_used;
static bool out_broken;   // standard output could not be written; nothing more is tried
static int out_fd = STDOUT_FILENO;   // where the lines go: standard error while diverted

void Reset_Output() { out_used = 0, out_broken = false, out_fd = STDOUT_FILENO; }

void Divert_Output(bool to_error)
{
    Out_Flush();
    out_fd = to_error ? STDERR_FILENO : STDOUT_FILENO;
}

// Write all of it, or end the run: a closed pipe ends it quietly, any other failure
// with a message, so the run never goes on writing into the void.
static void write_all(int fd, const char *text, std::size_t n)
{
    while (n > 0) {
        long written = Write_Bytes(fd, text, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            // A descriptor left non-blocking refuses a write while its reader is behind.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                Wait_Until_Writable(fd);
                continue;
            }
            if (fd != STDOUT_FILENO || out_broken) _exit(1);
            out_broken = true;
            if (errno != EPIPE)
                Err_Printf("tlgen: cannot write standard output: %s\n", std::strerror(errno));
            _exit(1);
        }
        text += written, n -= (std::size_t)written;
    }
}

void Out_Flush()
{
    if (out_used == 0) return;
    std::size_t n = out_used;
    out_used = 0;
    write_all(out_fd, out_buffer, n);
}

void Out_Bytes(const char *text, std::size_t n)
{
    if (n == 0) return;
    if (n > OUT_BUFFER_SIZE - out_used) {
        Out_Flush();
        if (n > OUT_BUFFER_SIZE) {
            write_all(out_fd, text, n);
            return;
        }
    }
    std::memcpy(out_buffer + out_used, text, n);
    out_used += n;
    if (text[n - 1] == '\n') Out_Flush();
}

void Out_Str(const char *text) { Out_Bytes(text, std::strlen(text)); }

void Out_Char(char c) { Out_Bytes(&c, 1); }

// Format into the buffer's free room; what does not fit there is formatted again into
// room of its own. The length returned by the formatting, not a terminator, says how
// much was written: a rendered NUL byte is output like any other.
static void out_vprintf(const char *format, va_list args)
{
    va_list again;
    va_copy(again, args);
    std::size_t room = OUT_BUFFER_SIZE - out_used;
    int n = std::vsnprintf(out_buffer + out_used, room, format, args);
    if (n >= 0 && (std::size_t)n < room) {
        out_used += (std::size_t)n;
        if (n > 0 && out_buffer[out_used - 1] == '\n') Out_Flush();
    } else if (n >= 0) {
        char *text = (char *)std::malloc((std::size_t)n + 1);
        if (text == nullptr) std::abort();
        std::vsnprintf(text, (std::size_t)n + 1, format, again);
        Out_Bytes(text, (std::size_t)n);
        std::free(text);
    }
    va_end(again);
}

void Out_Printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    out_vprintf(format, args);
    va_end(args);
}

void Err_Printf(const char *format, ...)
{
    Out_Flush();
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    if (n > 0) {
        char *text = (char *)std::malloc((std::size_t)n + 1);
        if (text != nullptr) {
            std::vsnprintf(text, (std::size_t)n + 1, format, again);
            write_all(STDERR_FILENO, text, (std::size_t)n);
            std::free(text);
        }
    }
    va_end(again);
    va_end(args);
}

void Exit_Run(int status)
{
    Out_Flush();
    std::exit(status);
}

// ---- Rendering marks ----------------------------------------------------------------

// Room for the longest rendering: a letter, 127 primes and the terminator.
static char string[1 + MAX_PRIMES + 1];

static const char *const separator_text[] = {"", ",", ".", ":", ";"};

static void refuse_negative_primes()
{
    Out_Str("\n\n>>>> negative number of primes\n");
    Exit_Run(1);
}

const char *temp_Mark_To_String(Mark m)
{
    if (m >= COMMA && m <= SEMICOLON) return separator_text[m];
    if (!Is_Metanotion(m)) {
        string[0] = (char)m;
        string[1] = '\0';
        return string;
    }
    if (m & NEGATIVE_PRIMES) refuse_negative_primes();
    int primes = Primes_Of(m);
    string[0] = (char)(m & 0x7f);
    std::memset(string + 1, '\'', (std::size_t)primes);
    string[1 + primes] = '\0';
    return string;
}

void Print_Mark(Mark m) { Out_Str(temp_Mark_To_String(m)); }

static bool ends_rule(Mark m) { return m == END_MARK || m == POINT; }

// One character straight into the line.
static inline void render_character(char c)
{
    if (out_used == OUT_BUFFER_SIZE) Out_Flush();
    out_buffer[out_used++] = c;
}

// A run of characters, each mark its byte. A long run that fits the line's room goes in
// at once; a short one costs less a character at a time.
static void render_characters(const Mark *from, const Mark *to)
{
    constexpr std::ptrdiff_t LONG_RUN = 16;
    if (to - from >= LONG_RUN && (std::size_t)(to - from) <= OUT_BUFFER_SIZE - out_used) {
        char *at = out_buffer + out_used;
        for (const Mark *p = from; p < to; p++) *at++ = (char)*p;
        out_used += (std::size_t)(to - from);
        return;
    }
    for (; from < to; from++) render_character((char)*from);
}

// Productions are printed here: their characters and separators go straight into the
// line, the runs of characters between separators and metanotions at once.
void Print_Rule(const Mark *p)
{
    for (;; p++) {
        const Mark *run = p;
        while (*p > SEMICOLON && *p < META_BIT) p++;
        render_characters(run, p);
        if (Is_Metanotion(*p))
            Print_Mark(*p);
        else if (*p != END_MARK)
            render_character(separator_text[*p][0]);
        if (ends_rule(*p)) return;
    }
}

static void print_label(const char *label)
{
    Out_Str(label);
    Out_Str(": ");
}

constexpr int DUMP_RULE_LIMIT = 1000;

void Dump_Rule(const char *label, const Mark *p)
{
    print_label(label);
    for (int printed = 1;; p++, printed++) {
        Print_Mark(*p);
        if (ends_rule(*p)) {
            Out_Char('\n');
            return;
        }
        if (printed > DUMP_RULE_LIMIT) {
            Out_Printf("\n\n>>>> More than %d 'mark's\n\n", DUMP_RULE_LIMIT);
            Exit_Run(1);
        }
    }
}

void Dump_Area(const char *label, const Mark *p)
{
    print_label(label);
    for (; p < _store_ff; p++) {
        if (*p == POINT)
            Out_Str(".\n");
        else
            Print_Mark(*p);
    }
    Out_Char('\n');
}

void Dump_Active_Production() { Dump_Rule("Active Production", Active_Production); }

void Trace_Mark_Not_Fitting(const char *line, Mark m)
{
    Out_Str(line);
    Out_Str("\nmark = ");
    Print_Mark(m);
    Out_Char('\n');
}

void Dump_Queue(const char *label) { Dump_Area(label, Active_Production); }

// The area that holds p, and the whole rule in it: the rule starts just after the last
// point before p. A point at p itself belongs to the rule it ends.
void Print_Rule_Identification(const Mark *p)
{
    if (p >= _store_ff) {
        Out_Printf("high pointer nptr = %lo", (unsigned long)p);
        return;
    }
    const Mark *area;
    const char *label;
    if (Active_Production != nullptr && Active_Production <= p)
        area = Active_Production, label = "production";
    else if (Begin_Of_Hyperrules != nullptr && Begin_Of_Hyperrules <= p)
        area = Begin_Of_Hyperrules, label = "hyperrule";
    else if (Begin_Of_Metarules != nullptr && Begin_Of_Metarules <= p)
        area = Begin_Of_Metarules, label = "metarule";
    else {
        Out_Printf("low pointer nptr = %lo", (unsigned long)p);
        return;
    }
    Out_Str(label);
    Out_Char(' ');
    const Mark *rule = area;
    for (const Mark *q = area; q < p; q++)
        if (*q == POINT) rule = q + 1;
    Print_Rule(rule);
}

}  // namespace tlg
