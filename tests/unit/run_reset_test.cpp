// One reset of the run sets every module back: a grammar read after a run with the
// top-down recognizer, the growth trace, a queue closed up after every removal and a
// warning starts as the first grammar of a process does, and produces the same.
#include "grammar_fixture.h"

namespace tlg {
namespace {

const char GRAMMAR[] = "A :: a; A a.\n.\ns A : A, A.\n.\ns aa; s a.\n";

// Its output with the times masked: the digits in front of " sec".
std::string produce_first_grammar()
{
    Read_Grammar_Text(GRAMMAR);
    std::string output = Captured([] { Produce(); });
    for (std::size_t at = output.find(" sec"); at != std::string::npos; at = output.find(" sec", at + 1))
        for (std::size_t digit = at; digit > 0 && output[digit - 1] != ' ' && output[digit - 1] != '\n';)
            output[--digit] = 'T';
    return output;
}

TEST(RunReset, ARunLeavesNothingToTheNext)
{
    std::string first = produce_first_grammar();
    Mark *store_start = _store_begin;

    // A run that changes what it can: options, the top-down recognizer, a queue closed
    // up after every removal, a warning.
    Read_Grammar_Text("B :: b.\nD :: d.\n.\ns B : B, B.\n.\ns b; s bb.\n");
    o_Flag = 1, M_Flag = 1;
    Captured([] { Produce(); });
    EXPECT_EQ(Parser_Type, 1);

    std::string again = produce_first_grammar();
    EXPECT_EQ(_store_begin, store_start);
    EXPECT_EQ(Parser_Type, 0);
    EXPECT_EQ(o_Flag, 0);
    EXPECT_EQ(again, first);
}

}  // namespace
}  // namespace tlg
