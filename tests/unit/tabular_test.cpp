// The table of lengths read through its cursor: the order of each list, the pool's
// growth under lists already built, and the refusal of a missing cursor.
#include <vector>

#include "grammar_fixture.h"

namespace tlg {
namespace {

std::vector<int> lengths(char letter, Mark *position, int primes = 0)
{
    std::vector<int> found;
    Length_Cursor cursor;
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
    // N :: i; i N. over 1,200 marks: at r marks from the end, N lists 1 first, then each
    // length of the list one mark further on, one longer, each put in front: the list
    // there turned round, lengthened by 1, then 1. That is two runs at least at every
    // position: the pool of 1,000 runs grows more than once while the lists are built.
    const int marks = 1200;
    Mark *notion = Read_Grammar_Text("N :: i; i N.\n.\ns : N.\n.\n" + std::string(marks, 'i') + ".\n");
    std::vector<std::vector<int>> expected(marks + 1);
    for (int r = 1; r <= marks; r++) {
        for (auto l = expected[r - 1].rbegin(); l != expected[r - 1].rend(); ++l)
            expected[r].push_back(*l + 1);
        expected[r].push_back(1);
    }
    Fill_Tables(notion);
    ASSERT_EQ(lengths('N', notion), expected[marks]);
    for (int pos = 1; pos <= marks; pos++)
        ASSERT_EQ(lengths('N', notion + pos), expected[marks - pos]) << "N at " << pos;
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
