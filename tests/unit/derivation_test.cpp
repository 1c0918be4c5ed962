// The steps of the derivations: those of productions gone are let go, so a run that
// empties its queue keeps none; past their budget the run says so in one line and goes
// on as it would without them, and a production sought is still found, without its
// derivation. (A budget small enough to reach from the command line would take a run of
// millions of productions.)
#include "derivation/derivation.h"
#include "grammar_fixture.h"

namespace tlg {
namespace {

// Rewrites, expansions, drops by the symbol rules (e, and every two letters in one
// notion), accepted notions: 61 productions made, 16 printed.
const char GRAMMAR[] = "L :: a; b; c; d; e.\n"
                       ".\n"
                       "s : L, t; L L'.\n"
                       "t : L.\n"
                       "L : +.\n"
                       "e : -.\n"
                       ".\n"
                       "s.\n";

std::string run_without_recording()
{
    Read_Grammar_Text(GRAMMAR, true);
    return Captured([] { Produce(); });
}

static int lines_of(const std::string &output, const std::string &line)
{
    int n = 0;
    for (std::size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
        n++;
    return n;
}

TEST(Derivations, StepsOfProductionsGoneAreLetGo)
{
    std::string plain = run_without_recording();
    Read_Grammar_Text(GRAMMAR, true);
    Record_Derivations = true;
    std::string recorded = Captured([] { Produce(); });
    EXPECT_EQ(recorded, plain);
    EXPECT_EQ(Steps_Kept(), 0u);
    EXPECT_TRUE(Record_Derivations);
}

TEST(Derivations, PastTheBudgetTheRunGoesOnWithout)
{
    std::string plain = run_without_recording();
    Read_Grammar_Text(GRAMMAR, true);
    Record_Derivations = true;
    Set_Derivation_Budget(600);
    std::string recorded = Captured([] { Produce(); });
    const std::string said = ">>>> Derivations would take more than 0 MB: the run goes on without them\n";
    EXPECT_EQ(lines_of(recorded, said), 1) << recorded;
    std::size_t at = recorded.find(said);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(recorded.erase(at, said.size()), plain);
    EXPECT_TRUE(Derivations_Given_Up());
    EXPECT_FALSE(Record_Derivations);
    EXPECT_EQ(Steps_Kept(), 0u);
}

TEST(Derivations, ASoughtProductionPastTheBudgetIsFoundWithoutItsDerivation)
{
    Read_Grammar_Text(GRAMMAR, true);
    Take_Explain_Text("d d");
    Begin_Explaining();
    Set_Derivation_Budget(600);
    EXPECT_EXIT(Produce(), testing::ExitedWithCode(0),
                "goes on without them\nthe sentence is a production of the grammar, but its "
                "derivation was not kept\n");
}

}  // namespace
}  // namespace tlg
