// clock.cpp — the processor time spent by the production phase. The production lines and
// the longer traces switch the clock off around their output, so the times printed
// beside the productions leave out that printing; the short trace lines ("At: ...") and
// the queue shown after a substitution print with it running.
//
// The time is the program's own processor time: what the system spends writing the
// output is not in it.
#include <cstdio>
#include <sys/resource.h>

#include "platform.h"
#include "tlgen.h"

namespace tlg {

const Clock_Status ON = {1};
const Clock_Status OFF = {0};

static Clock_Status clock_status;
// While off: the time accumulated over all periods on. While on: the reading at the
// start of this period minus that total.
static int utime_used;
static int last_reading;   // the last reading the system gave

// Processor time spent in the program itself, in milliseconds. A reading the system
// refuses counts as no time spent since the last one, so the times never jump.
static int read_processor_clock()
{
#if TLGEN_WEB
    return last_reading = Web_Clock_Ms();
#else
    // The production phase runs on a thread of its own, and only while it works is the
    // clock on; the thread's own usage is cheaper to read than the process's.
    struct rusage usage;
    if (getrusage(RUSAGE_THREAD, &usage) == 0)
        last_reading = (int)(usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000);
    return last_reading;
#endif
}

void Init_Clock()
{
    clock_status = OFF;
    utime_used = 0;
    last_reading = 0;
}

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
    // Many lines in a row carry the same time: format it once.
    static int formatted_time = -1;
    static char text[32];
    static int length;
    if (t != formatted_time) {
        length = std::snprintf(text, sizeof text, "%8.2f sec", t / 1000.0);
        formatted_time = t;
    }
    Out_Bytes(text, (std::size_t)length);
}

}  // namespace tlg
