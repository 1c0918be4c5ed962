// The time beside a production line is read from the processor clock only where the
// monotonic clock's bound leaves its figure open. Under scripted clocks, a long run of
// lines, writes and traces must print exactly the figures that reading the processor
// clock at every switch and every line prints, while the lines themselves read it rarely.
#include <random>

#include "grammar_fixture.h"

namespace tlg {
namespace {

// The scripted machine: the processor time of the thread and the monotonic time, in
// nanoseconds; the first never grows faster than the second.
long long processor_ns, monotonic_ns;
int processor_reads;

bool scripted_processor(long long *ns, long long *wall)
{
    processor_reads++;
    *wall = monotonic_ns;
    *ns = processor_ns;
    return true;
}

long long scripted_monotonic() { return monotonic_ns; }

// The clock as it was before: the processor clock read at every switch and every line.
int reference_used;
std::string expected;
int line_reads, lines;

int ms() { return (int)(processor_ns / 1000000); }

void switch_reference() { reference_used = ms() - reference_used; }

// Time passes: up to the given monotonic time, of which the thread gets a share.
std::mt19937 chance(26);

void pass(long long most_ns)
{
    long long wall = std::uniform_int_distribution<long long>(0, most_ns)(chance);
    long long share;
    switch (chance() % 4) {
    case 0: share = wall; break;        // the thread ran all the time
    case 1: share = 0; break;           // it waited
    default: share = std::uniform_int_distribution<long long>(0, wall)(chance);
    }
    monotonic_ns += wall;
    processor_ns += share;
}

void run_script()
{
    Clock(ON);
    switch_reference();
    for (int step = 0; step < 40000; step++) {
        // Mostly lines a few microseconds apart, now and then a long stretch of work.
        pass(step % 97 == 0 ? 30000000 : 40000);
        switch (chance() % 10) {
        case 0:   // a write of the output, around which the clock stops
            Clock_Write_Begins();
            switch_reference();
            pass(200000);
            Clock_Write_Ends();
            switch_reference();
            break;
        case 1:   // a trace, which stops the clock around its printing
            Clock(OFF);
            switch_reference();
            pass(200000);
            Clock(ON);
            switch_reference();
            break;
        default: {
            char figure[32];
            std::snprintf(figure, sizeof figure, "%8.2f sec", (ms() - reference_used) / 1000.0);
            expected += figure;
            int before = processor_reads;
            Print_Running_Time();
            line_reads += processor_reads - before;
            lines++;
        }
        }
    }
    Clock(OFF);
}

TEST(RunningClock, PrintsWhatReadingEveryTimePrints)
{
    Reset_Run();
    Init_Clock();
    Use_Clocks(scripted_processor, scripted_monotonic);
    processor_ns = 5000000000, monotonic_ns = 7000000000;
    std::string printed = Captured(run_script);
    ASSERT_EQ(printed.size(), expected.size());
    // The first line that differs, rather than all of them.
    for (std::size_t at = 0; at < printed.size(); at += 12)
        ASSERT_EQ(printed.substr(at, 12), expected.substr(at, 12)) << "line " << at / 12;
    EXPECT_LT(line_reads, lines / 5) << line_reads << " reads for " << lines << " lines";
}

}  // namespace
}  // namespace tlg
