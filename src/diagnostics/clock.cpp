// clock.cpp — the processor time spent by the production phase. The production lines and
// the longer traces switch the clock off around their output, so the times printed
// beside the productions leave out that printing; the short trace lines ("At: ...") and
// the queue shown after a substitution print with it running.
//
// The time is the program's own processor time: what the system spends writing the
// output is not in it.
#include <cstdio>

#include "diagnostics/diagnostics.h"
#include "platform.h"

namespace tlg {

const Clock_Status ON = {1};
const Clock_Status OFF = {0};

static Clock_Status clock_status;
// While off: the time accumulated over all periods on. While on: the reading at the
// start of this period minus that total.
static int utime_used;
static int last_reading;   // the last reading the system gave
// Many lines in a row carry the same time: it is formatted once for all of them.
static int formatted_time;
static char formatted[32];
static int formatted_length;

void Reset_Clock()
{
    clock_status = OFF;
    utime_used = last_reading = 0;
    formatted_time = -1;
    formatted_length = 0;
}

// Processor time spent in the program itself, in milliseconds. A reading the system
// refuses counts as no time spent since the last one, so the times never jump.
static int read_processor_clock()
{
    int ms;
    if (Read_Processor_Ms(&ms)) last_reading = ms;
    return last_reading;
}

void Init_Clock() { Reset_Clock(); }

void Clock(Clock_Status tg)
{
    check(clock_status.val != tg.val, "clock_status.val != tg.val", "clock", 26);
    utime_used = read_processor_clock() - utime_used;
    clock_status = tg;
}

int Time_Used()
{
    check(clock_status.val == OFF.val, "clock_status.val == OFF.val", "clock", 33);
    return utime_used;
}

void Print_Time(int t)
{
    check(clock_status.val == OFF.val, "clock_status.val == OFF.val", "clock", 39);
    if (t != formatted_time) {
        formatted_length = std::snprintf(formatted, sizeof formatted, "%8.2f sec", t / 1000.0);
        formatted_time = t;
    }
    Out_Bytes(formatted, (std::size_t)formatted_length);
}

}  // namespace tlg
