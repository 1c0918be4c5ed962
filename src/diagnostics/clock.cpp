// clock.cpp — the processor time spent by the production phase. The time beside a
// production is the processor time used up to the making of its line, less the writes of
// output, around which the clock stops; formatting a line is the run's own work. The
// longer traces switch the clock off around their printing, as before.
//
// Reading the processor clock is a system call, reading the monotonic clock is not.
// Between two readings, the one thread that produces cannot use more processor time than
// passes on the monotonic clock: a line whose figure at that bound and at the last
// reading print the same shows that figure, and only the others read the processor clock.
// Each line so shows what a reading at its making would have shown.
#include <cstdio>
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "platform.h"

namespace tlg {

const Clock_Status ON = {1};
const Clock_Status OFF = {0};

static Clock_Status clock_status;
// While off: the time accumulated over all periods on, in milliseconds. While on: the
// reading at the start of this period minus that total.
static int utime_used;
static bool stopped_for_write;   // on, but stopped around a write of output
// The last reading the system gave, in nanoseconds, and the monotonic time taken just
// before it; anchored is false until a reading has been given since the clock started.
static long long last_reading_ns;
static long long anchor_wall_ns;
static bool anchored;
// The figure last formatted, and the range of times in milliseconds that print it.
static char formatted[32];
static int formatted_length;
static int figure_first, figure_last;
// The clocks read: the system's, or a test's.
static bool (*read_processor_ns)(long long *processor_ns, long long *monotonic_ns);
static long long (*read_monotonic_ns)();

void Reset_Clock()
{
    clock_status = OFF;
    utime_used = 0;
    stopped_for_write = false;
    last_reading_ns = anchor_wall_ns = 0;
    anchored = false;
    formatted_length = 0;
    figure_first = 1, figure_last = 0;   // no time prints the empty figure
    read_processor_ns = Read_Processor_Ns;
    read_monotonic_ns = Read_Monotonic_Ns;
}

void Use_Clocks(bool (*processor_ns)(long long *processor_ns, long long *monotonic_ns),
                long long (*monotonic_ns)())
{
    read_processor_ns = processor_ns;
    read_monotonic_ns = monotonic_ns;
}

constexpr long long NS_PER_MS = 1000000;

// Processor time spent in the program itself, in milliseconds. A reading the system
// refuses counts as no time spent since the last one, so the times never jump; it bounds
// nothing, so the next line reads again.
static int read_processor_clock()
{
    long long ns, wall;
    anchored = read_processor_ns(&ns, &wall);
    if (anchored) last_reading_ns = ns, anchor_wall_ns = wall;
    return (int)(last_reading_ns / NS_PER_MS);
}

// The processor time at most used since the last reading, by the monotonic time since
// then: the two clocks' rates may differ by the corrections of the system's time (at most
// 500 parts in a million), and their readings by a few microseconds.
constexpr long long RATE_MARGIN = 1024;   // a part in 1,024 of the time passed
constexpr long long READING_MARGIN_NS = 2000;

static long long most_processor_ns()
{
    long long passed = read_monotonic_ns() - anchor_wall_ns;
    if (passed < 0) return -1;   // a clock that went back bounds nothing
    return last_reading_ns + passed + passed / RATE_MARGIN + READING_MARGIN_NS;
}

void Init_Clock() { Reset_Clock(); }

// The clock's state changes while the output is held off, so that no write of a tick
// comes between its reading and its change.
void Clock(Clock_Status tg)
{
    Hold_Output();
    check(clock_status.val != tg.val, "clock_status.val != tg.val", "clock", 26);
    utime_used = read_processor_clock() - utime_used;
    clock_status = tg;
    Release_Output();
}

void Clock_Write_Begins()
{
    if (clock_status.val != ON.val || stopped_for_write) return;
    utime_used = read_processor_clock() - utime_used;
    stopped_for_write = true;
}

void Clock_Write_Ends()
{
    if (!stopped_for_write) return;
    utime_used = read_processor_clock() - utime_used;
    stopped_for_write = false;
}

int Time_Used()
{
    check(clock_status.val == OFF.val, "clock_status.val == OFF.val", "clock", 33);
    return utime_used;
}

static void format_figure(int t, char *into)
{
    std::snprintf(into, 32, "%8.2f sec", t / 1000.0);
}

// The figure of t, and the times that print the same: a run of about ten around t, since
// the figure shows hundredths of what counts thousandths.
constexpr int FIGURE_SPAN = 12;   // more than the times of one figure

static void take_figure(int t)
{
    format_figure(t, formatted);
    formatted_length = (int)std::strlen(formatted);
    char other[32];
    figure_first = figure_last = t;
    for (int i = 0; i < FIGURE_SPAN; i++) {
        format_figure(figure_first - 1, other);
        if (std::strcmp(other, formatted) != 0) break;
        figure_first--;
    }
    for (int i = 0; i < FIGURE_SPAN; i++) {
        format_figure(figure_last + 1, other);
        if (std::strcmp(other, formatted) != 0) break;
        figure_last++;
    }
}

static void print_figure(int t)
{
    if (t < figure_first || t > figure_last) take_figure(t);
    Out_Bytes(formatted, (std::size_t)formatted_length);
}

void Print_Time(int t)
{
    check(clock_status.val == OFF.val, "clock_status.val == OFF.val", "clock", 39);
    print_figure(t);
}

// The time used so far, read where the bound does not settle the figure. The figure
// grows with the time, so the times between the last reading and the bound print the same
// when those two do.
static int running_time()
{
    if (anchored) {
        long long most = most_processor_ns();
        int least_ms = (int)(last_reading_ns / NS_PER_MS) - utime_used;
        if (most >= 0) {
            int most_ms = (int)(most / NS_PER_MS) - utime_used;
            if (least_ms < figure_first || least_ms > figure_last) take_figure(least_ms);
            if (most_ms <= figure_last) return least_ms;
        }
    }
    return read_processor_clock() - utime_used;
}

const char *Running_Figure(std::size_t *length)
{
    int t = clock_status.val == ON.val ? running_time() : utime_used;
    if (t < figure_first || t > figure_last) take_figure(t);
    *length = (std::size_t)formatted_length;
    return formatted;
}

void Print_Running_Time()
{
    Hold_Output();
    std::size_t length;
    const char *figure = Running_Figure(&length);
    Out_Bytes(figure, length);
    Release_Output();
}

}  // namespace tlg
