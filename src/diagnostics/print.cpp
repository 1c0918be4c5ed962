// print.cpp — marks back into text, and the writing of standard output. One rendering of
// a mark serves the productions, the messages that name metanotions and every dump of
// rules, areas and the queue. On a terminal each line is written as it ends; into a pipe
// or a file the output is gathered in a buffer and written in blocks, and at the latest
// at the next tick of a timer, so that no line waits long.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "platform.h"
#include "store/store.h"

namespace tlg {

// ---- Writing standard output --------------------------------------------------------
// Where no one watches line by line, the buffer is written when it is full, before
// anything goes to standard error, before every exit and abort, when SIGINT or SIGTERM
// ends the process, and at every tick of the timer that finds it holding something: a
// reader of a pipe sees each line at most a tick (50 ms) after its making, or after the
// call that makes it, where that takes longer.
//
// The tick and the signals come on the thread that makes the output, anywhere in its
// work. Each call here holds them off while it changes the buffer (out_busy), and attends
// to what came in the meantime when it lets go. While a write is under way only the
// write itself knows how much of the buffer it has taken, so a signal that ends the
// process then waits for the write to return.

constexpr std::size_t OUT_BUFFER_SIZE = 1 << 16;
constexpr long TICK_US = 50000;        // the timer's period: half the longest wait of a line
constexpr int ENDING_WAIT_MS = 1000;   // how long the end of the process waits for a reader

static char out_buffer[OUT_BUFFER_SIZE];
static std::size_t out_used;   // bytes held, from the start of the buffer
static std::size_t out_sent;   // of those, the bytes the write under way has written
static bool line_at_a_time;    // the lines go to a terminal: each line at once
static int out_fd = STDOUT_FILENO;   // where the lines go: standard error while diverted
static volatile std::sig_atomic_t out_busy;       // calls of this module under way
static volatile std::sig_atomic_t out_writing;    // a write of the buffer is under way
static volatile std::sig_atomic_t flush_due;      // a tick came while a call was under way
static volatile std::sig_atomic_t ending_signal;  // a signal that ends the process came so

void Reset_Output()
{
    out_used = out_sent = 0;
    out_fd = STDOUT_FILENO;
    line_at_a_time = Is_Terminal(out_fd);
    out_busy = 0;
    out_writing = 0;
    flush_due = 0;
    ending_signal = 0;
}

static void attend_to_signals();

// The tick and the signals must see the buffer as these calls leave it, never half
// changed: the fences keep the compiler from moving its changes past them.
static inline void hold_output()
{
    out_busy = out_busy + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

static inline void release_output()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    out_busy = out_busy - 1;
    if ((flush_due | ending_signal) != 0 && out_busy == 0) attend_to_signals();
}

void Hold_Output() { hold_output(); }
void Release_Output() { release_output(); }

// Standard output cannot be written: a closed pipe ends the run quietly, any other failure
// with a message, so the run never goes on writing into the void. Composed without the
// heap, since a tick may be writing.
[[noreturn]] static void output_failed(int err)
{
    // Lines diverted to standard error that cannot be written leave nowhere to say so.
    if (err != EPIPE && out_fd == STDOUT_FILENO) {
        static const char prefix[] = "tlgen: cannot write standard output: ";
        char message[256];
        const char *text = Error_Text(err);
        std::size_t n = std::strlen(text);
        if (n > sizeof message - sizeof prefix - 1) n = sizeof message - sizeof prefix - 1;
        std::memcpy(message, prefix, sizeof prefix - 1);
        std::memcpy(message + sizeof prefix - 1, text, n);
        std::memcpy(message + sizeof prefix - 1 + n, "\n", 2);
        Write_Error_Text(message);
    }
    _exit(1);
}

// The held bytes that have not been written yet, as far as a reader takes them without
// keeping the process waiting long; for the very end of the process.
static void write_rest_briefly()
{
    while (out_sent < out_used && Wait_Writable_For(out_fd, ENDING_WAIT_MS)) {
        std::size_t n = out_used - out_sent;
        long written = Write_Bytes(out_fd, out_buffer + out_sent,
                                   n < SMALL_WRITE_BYTES ? n : SMALL_WRITE_BYTES);
        if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (written <= 0) return;
        out_sent += (std::size_t)written;
    }
}

// A signal that ends the process: what is held is written first.
[[noreturn]] static void end_by_signal(int sig)
{
    write_rest_briefly();
    End_By_Signal(sig);
}

// Write what is held; only while the output is held off. The processor clock stops
// around the write. Once a signal has come to end the process, the rest goes out as far
// as a reader takes it soon, and the process ends when the call that holds the output
// lets go, so that a production line is whole; or at once, where no reader takes it.
static void write_held()
{
    if (out_used == 0) return;
    Clock_Write_Begins();
    out_writing = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    while (out_sent < out_used) {
        if (ending_signal != 0) {
            write_rest_briefly();
            if (out_sent < out_used) End_By_Signal(ending_signal);
            break;
        }
        long written = Write_Bytes(out_fd, out_buffer + out_sent, out_used - out_sent);
        if (written >= 0) {
            out_sent += (std::size_t)written;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor left non-blocking refuses a write while its reader is behind.
            Wait_Until_Writable(out_fd);
        } else if (errno != EINTR) {
            output_failed(errno);
        }
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    out_writing = 0;
    out_used = out_sent = 0;
    Clock_Write_Ends();
}

static void attend_to_signals()
{
    while (out_busy == 0 && (flush_due | ending_signal) != 0) {
        out_busy = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (ending_signal != 0) end_by_signal(ending_signal);
        flush_due = 0;
        write_held();
        std::atomic_signal_fence(std::memory_order_seq_cst);
        out_busy = 0;
    }
}

static void on_tick(int)
{
    int saved = errno;
    if (out_busy != 0) {
        flush_due = 1;
    } else if (out_used > 0) {
        out_busy = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        write_held();
        std::atomic_signal_fence(std::memory_order_seq_cst);
        out_busy = 0;
    }
    errno = saved;
}

static void on_ending(int sig)
{
    if (out_busy != 0) {
        ending_signal = sig;
        return;
    }
    out_busy = 1;
    end_by_signal(sig);
}

// An abort goes on to end the process once this returns; the bytes a write under way
// has not yet taken cannot be told apart.
static void on_abort(int)
{
    if (out_writing == 0) write_rest_briefly();
}

void Begin_Output()
{
    if (line_at_a_time) return;
    Catch_Signals(on_ending, on_abort);
    Start_Timer(on_tick, TICK_US);
}

// Into the buffer, written whenever it is full; only while the output is held off.
static void put_bytes(const char *text, std::size_t n)
{
    while (n > OUT_BUFFER_SIZE - out_used) {
        std::size_t room = OUT_BUFFER_SIZE - out_used;
        std::memcpy(out_buffer + out_used, text, room);
        out_used += room, text += room, n -= room;
        write_held();
    }
    std::memcpy(out_buffer + out_used, text, n);
    out_used += n;
}

// On a terminal a line is written when it ends.
static inline void end_of_text(char last)
{
    if (line_at_a_time && last == '\n') write_held();
}

void Divert_Output(bool to_error)
{
    hold_output();
    write_held();
    out_fd = to_error ? STDERR_FILENO : STDOUT_FILENO;
    line_at_a_time = Is_Terminal(out_fd);
    release_output();
}

void Out_Flush()
{
    hold_output();
    write_held();
    release_output();
}

void Out_Bytes(const char *text, std::size_t n)
{
    if (n == 0) return;
    hold_output();
    put_bytes(text, n);
    end_of_text(text[n - 1]);
    release_output();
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
        if (n > 0) end_of_text(out_buffer[out_used - 1]);
    } else if (n >= 0) {
        char *text = (char *)std::malloc((std::size_t)n + 1);
        if (text == nullptr) std::abort();
        std::vsnprintf(text, (std::size_t)n + 1, format, again);
        if (n > 0) {
            put_bytes(text, (std::size_t)n);
            end_of_text(text[n - 1]);
        }
        std::free(text);
    }
    va_end(again);
}

void Out_Printf(const char *format, ...)
{
    hold_output();
    va_list args;
    va_start(args, format);
    out_vprintf(format, args);
    va_end(args);
    release_output();
}

// Standard error is written only once what standard output holds is out, so that under
// 2>&1 the two come in the order they were made. A failure there ends the run quietly:
// nothing is left to say it on.
static void write_error(const char *text, std::size_t n)
{
    while (n > 0) {
        long written = Write_Bytes(STDERR_FILENO, text, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                Wait_Until_Writable(STDERR_FILENO);
                continue;
            }
            _exit(1);
        }
        text += written, n -= (std::size_t)written;
    }
}

void Err_Printf(const char *format, ...)
{
    hold_output();
    write_held();
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    if (n > 0) {
        char *text = (char *)std::malloc((std::size_t)n + 1);
        if (text != nullptr) {
            std::vsnprintf(text, (std::size_t)n + 1, format, again);
            write_error(text, (std::size_t)n);
            std::free(text);
        }
    }
    va_end(again);
    va_end(args);
    release_output();
}

// The output stays held off to the end, so that no tick comes into the exit.
void Exit_Run(int status)
{
    hold_output();
    write_held();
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

// One character straight into the buffer; only while the output is held off.
static inline void render_character(char c)
{
    if (out_used == OUT_BUFFER_SIZE) write_held();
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
// buffer, the runs of characters between separators and metanotions at once.
void Print_Rule(const Mark *p)
{
    hold_output();
    for (;; p++) {
        const Mark *run = p;
        while (*p > SEMICOLON && *p < META_BIT) p++;
        render_characters(run, p);
        if (Is_Metanotion(*p))
            Print_Mark(*p);
        else if (*p != END_MARK)
            render_character(separator_text[*p][0]);
        if (ends_rule(*p)) break;
    }
    release_output();
}

#if defined(__SSE2__)
// Eight marks, each as its byte; other gains bits in the lanes of marks above the
// characters or below them.
static inline void narrow_eight(const Mark *from, char *at, __m128i above, __m128i first, __m128i *other)
{
    __m128i marks = _mm_loadu_si128((const __m128i *)from);
    *other = _mm_or_si128(*other, _mm_or_si128(_mm_and_si128(marks, above), _mm_subs_epu16(first, marks)));
    _mm_storel_epi64((__m128i *)at, _mm_packus_epi16(marks, marks));
}
#endif

// Whether the marks are all characters, each rendered as its byte into at (which has
// room for them all). Eight at a time where the machine handles eight at once, the last
// eight overlapping the ones before; one at a time otherwise.
static inline bool narrow_characters(const Mark *from, std::size_t n, char *at)
{
    constexpr unsigned FIRST_CHARACTER = SEMICOLON + 1, CHARACTERS = META_BIT - FIRST_CHARACTER;
#if defined(__SSE2__)
    constexpr std::size_t WIDE = 8;
    if (n >= WIDE) {
        const __m128i above = _mm_set1_epi16((short)(0xffff & ~(META_BIT - 1)));
        const __m128i first = _mm_set1_epi16(FIRST_CHARACTER);
        __m128i other = _mm_setzero_si128();
        std::size_t i = 0;
        for (; i + 2 * WIDE <= n; i += 2 * WIDE) {
            narrow_eight(from + i, at + i, above, first, &other);
            narrow_eight(from + i + WIDE, at + i + WIDE, above, first, &other);
        }
        if (i + WIDE <= n) narrow_eight(from + i, at + i, above, first, &other), i += WIDE;
        if (i < n) narrow_eight(from + n - WIDE, at + n - WIDE, above, first, &other);
        return _mm_movemask_epi8(_mm_cmpeq_epi16(other, _mm_setzero_si128())) == 0xffff;
    }
#endif
    unsigned other = 0;
    for (std::size_t i = 0; i < n; i++) {
        unsigned m = from[i];
        other |= m - FIRST_CHARACTER >= CHARACTERS;
        at[i] = (char)m;
    }
    return other == 0;
}

// n marks that are all characters, each its byte, rendered at once. False, with nothing
// rendered, where one of them is not a character (a metanotion or a separator) or the
// buffer cannot hold them.
static inline bool render_plain_marks(const Mark *from, std::size_t n)
{
    if (n > OUT_BUFFER_SIZE) return false;
    if (n > OUT_BUFFER_SIZE - out_used) write_held();
    if (!narrow_characters(from, n, out_buffer + out_used)) return false;
    out_used += n;
    return true;
}

static inline void render_text(const char *text, std::size_t n)
{
    if (n > OUT_BUFFER_SIZE - out_used) write_held();
    std::memcpy(out_buffer + out_used, text, n);
    out_used += n;
}

// A line into the buffer whose front and marks before the point are all characters, made
// at once in the room it needs: false, with nothing made, for any other line.
static inline bool make_plain_line(const char *figure, std::size_t length, const Mark *front,
                                   std::size_t front_marks, const Mark *p, std::size_t marks)
{
    std::size_t need = length + 2 + front_marks + marks + 1;
    if (marks == 0 || need > OUT_BUFFER_SIZE) return false;
    if (need > OUT_BUFFER_SIZE - out_used) write_held();
    char *at = out_buffer + out_used;
    std::memcpy(at, figure, length);
    at += length;
    at[0] = ':', at[1] = ' ';
    at += 2;
    if (front != nullptr && !narrow_characters(front, front_marks, at)) return false;
    at += front != nullptr ? front_marks : 0;
    if (!narrow_characters(p, marks - 1, at)) return false;
    at += marks - 1;
    at[0] = '.', at[1] = '\n';
    out_used = (std::size_t)(at + 2 - out_buffer);
    return true;
}

// A production line is made in one piece, so that neither a tick nor the end of the
// process comes between its time and its end. On a terminal, and on the page, the line is
// written as soon as it is made, and the clock stops around the whole of it, as it does
// around a trace: two readings of the clock a line, as the write needs anyway. Into the
// buffer, formatting the line is the run's own work, and only the writes stop the clock.
// The front and the marks before the point are characters in all but rare productions,
// and are rendered at once.
void Print_Production(const Mark *front, std::size_t front_marks, const Mark *p, std::size_t marks)
{
    hold_output();
    if (line_at_a_time) {
        Clock(OFF);
        Print_Time(Time_Used());
    } else {
        std::size_t length;
        const char *figure = Running_Figure(&length);
        if (make_plain_line(figure, length, front, front_marks, p, marks)) {
            release_output();
            return;
        }
        render_text(figure, length);
    }
    render_text(": ", 2);
    if (front != nullptr && !render_plain_marks(front, front_marks)) Print_Rule(front);
    if (marks > 0 && render_plain_marks(p, marks - 1))
        render_text(".\n", 2);
    else {
        Print_Rule(p);
        render_text("\n", 1);
    }
    end_of_text('\n');
    if (line_at_a_time) Clock(ON);
    release_output();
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
