// The clock's on/off discipline and the time format, and report levels the reader never
// uses: none of these can be reached from the command line.
#include <ctime>

#include "grammar_fixture.h"

namespace tlg {
namespace {

TEST(Clock, SwitchingToTheSameStateAborts)
{
    Init_Clock();
    Clock(ON);
    EXPECT_DEATH(Clock(ON), "clock_status.val != tg.val, module clock, line 26");
}

TEST(Clock, TimeIsOnlyReadWhileStopped)
{
    Init_Clock();
    Clock(ON);
    EXPECT_DEATH(Time_Used(), "clock_status.val == OFF.val, module clock, line 33");
    EXPECT_DEATH(Print_Time(0), "clock_status.val == OFF.val, module clock, line 39");
}

TEST(Clock, AccumulatesOnlyThePeriodsItRuns)
{
    Init_Clock();
    EXPECT_EQ(Time_Used(), 0);
    // Spin in the program itself for ms milliseconds of this thread's processor time; the
    // spinning reads the clock so cheaply that almost all of it is the program's own.
    auto burn = [](int ms) {
        auto used = [] {
            timespec t;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
        };
        double start = used();
        volatile unsigned spin = 0;
        while (used() - start < ms)
            for (int i = 0; i < 100000; i++) spin = spin + 1;
    };
    Clock(ON);
    burn(50);
    Clock(OFF);
    burn(100);   // not counted
    Clock(ON);
    burn(30);
    Clock(OFF);
    // 80 ms were counted; counting the 100 ms while stopped would give 180.
    EXPECT_GE(Time_Used(), 60);
    EXPECT_LE(Time_Used(), 140);
}

TEST(Clock, PrintsSecondsInEightColumns)
{
    Init_Clock();
    EXPECT_EQ(Captured([] { Print_Time(1234); }), "    1.23 sec");
    EXPECT_EQ(Captured([] { Print_Time(0); }), "    0.00 sec");
    EXPECT_EQ(Captured([] { Print_Time(98765432); }), "98765.43 sec");
}

TEST(Report, LevelsAboveFatalAreUnknownAndReturn)
{
    Input_Name = "g";
    Line_Count = 3;
    Report_Level = NOTE;
    EXPECT_EQ(Captured([] { Report("odd", 4); }), "g:3: odd (unknown level)\n");
    EXPECT_EQ(Captured([] { Report("fine", NOTE); }), "g:3: fine (note)\n");
    Report_Level = ERROR;
    EXPECT_EQ(Captured([] { Report("hidden", WARNING); }), "");
    Report_Level = WARNING;
}

TEST(Report, MetanotionMessagesStayInsideTheBuffer)
{
    static char long_phrase[1000];
    std::memset(long_phrase, 'p', sizeof long_phrase - 1);
    Compose_Metanotion_Message(Metanotion_Mark('Z', MAX_PRIMES), long_phrase);
    EXPECT_EQ(std::strlen(Report_Message), (std::size_t)REPORT_MESSAGE_SIZE - 1);
    EXPECT_EQ(std::string(Report_Message, 13), "metanotion Z'");
}

}  // namespace
}  // namespace tlg
