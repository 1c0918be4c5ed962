// The count of productions made in a run goes past the largest int without wrapping: a
// finite grammar can make more productions than that (a run that really does takes
// minutes, so the count starts near the limit here).
#include <climits>

#include "grammar_fixture.h"

namespace tlg {
namespace {

TEST(Produce, TotalGoesPastTheLargestInt)
{
    Read_Grammar_Text(".\ns : a; b.\n.\ns.\n");
    Total_Productions = INT_MAX;
    std::string output = Captured([] { Produce(); });
    EXPECT_EQ(Total_Productions, (long long)INT_MAX + 2);
    EXPECT_NE(output.find(" sec: a.\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" sec: b.\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace tlg
