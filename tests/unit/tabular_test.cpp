// The table of lengths read through its cursor: the order of each list, the pool's
// growth under lists already built, and the refusal of a missing cursor.
#include <vector>

#include "grammar_fixture.h"

namespace tlg {
namespace {

std::vector<int> lengths(char letter, Mark *position, int primes = 0)
{
    std::vector<int> found;
    int cursor;
    for (int l = First_Length(Metanotion_Mark(letter, primes), position, &cursor); l >= 0;
         l = Next_Length(&cursor))
        found.push_back(l);
    return found;
}

TEST(Tabular, ListsComeNewestFirst)
{
    Mark *notion = Read_Grammar_Text("B :: ; B y.\nL :: L x; x.\n.\ns : B, L.\n.\nxxy.\n");
    Fill_Tables(notion);
    const std::vector<std::vector<int>> b = {{0}, {0}, {1, 0}, {0}};
    const std::vector<std::vector<int>> l = {{2, 1}, {1}, {}, {}};
    for (int pos = 0; pos < 4; pos++) {
        EXPECT_EQ(lengths('B', notion + pos), b[pos]) << "B at " << pos;
        EXPECT_EQ(lengths('L', notion + pos), l[pos]) << "L at " << pos;
        EXPECT_EQ(lengths('L', notion + pos), lengths('L', notion + pos, 2));
    }
    EXPECT_EQ(lengths('Q', notion), std::vector<int>{});
}

TEST(Tabular, ListsSurviveTheGrowthOfThePool)
{
    // N over 60 marks lists 60 to 1 at the first position: 1830 cells in all, so the
    // pool of 1000 cells grows while the lists are being built.
    Mark *notion = Read_Grammar_Text("N :: i; N i.\n.\ns : N.\n.\n" + std::string(60, 'i') + ".\n");
    Fill_Tables(notion);
    for (int pos = 0; pos < 60; pos++) {
        std::vector<int> expected;
        for (int l = 60 - pos; l >= 1; l--) expected.push_back(l);
        ASSERT_EQ(lengths('N', notion + pos), expected) << "N at " << pos;
    }
}

TEST(Tabular, AMissingCursorAborts)
{
    Mark *notion = Read_Grammar_Text("X :: x.\n.\ns : X.\n.\nx.\n");
    Fill_Tables(notion);
    // The message goes to standard output; the child sends it where the check reads.
    EXPECT_DEATH((dup2(2, 1), First_Length(Metanotion_Mark('X', 0), notion, nullptr)),
                 "First_Length\\(\\) abort");
    EXPECT_DEATH((dup2(2, 1), Next_Length(nullptr)), "Next_Length\\(\\) abort");
}

}  // namespace
}  // namespace tlg
