// Where the grammar's marks stood: the line and column of each mark's first character,
// through comments, escapes, primes read ahead over a line's end and Windows line ends,
// and still right for the hyperrules behind a symbol rule once it is taken out.
#include "grammar_fixture.h"

namespace tlg {
namespace {

struct Expected_Place {
    const char *what;
    Mark *mark;
    long line, column;
};

static void expect_places(const std::vector<Expected_Place> &expected)
{
    for (const Expected_Place &e : expected) {
        const Mark_Place *place = Place_Of_Mark(e.mark);
        ASSERT_NE(place, nullptr) << e.what;
        EXPECT_EQ(place->line, e.line) << e.what;
        EXPECT_EQ(place->column, e.column) << e.what;
    }
}

TEST(Places, EachMarkWhereItsTextBegins)
{
    Read_Grammar_Text("# echoed\n"
                      "N :: i; N i.   # a comment\n"
                      ".\n"
                      "\tx N'\n"
                      "  : \\,y;\r\n"
                      "z.\n"
                      ".\n"
                      "x N;i.\n",
                      true);
    Mark *n = Begin_Of_Metarules, *hyper = Begin_Of_Hyperrules;
    expect_places({
        {"the metanotion of the metarule", n, 2, 1},
        {"its first colon", n + 1, 2, 3},
        {"the second colon", n + 2, 2, 4},
        {"i", n + 3, 2, 6},
        {"the point of the metarule", n + 7, 2, 12},
        {"the lone point", n + 8, 3, 1},
        {"x, behind a tab", hyper, 4, 2},
        {"N', primes and all", hyper + 1, 4, 4},
        {"the colon behind the look-ahead over the line's end", hyper + 2, 5, 3},
        {"the escaped comma, at its backslash", hyper + 3, 5, 5},
        {"y", hyper + 4, 5, 7},
        {"the semicolon before a carriage return", hyper + 5, 5, 8},
        {"z, after a Windows line end", hyper + 6, 6, 1},
        {"the first startword", End_Of_Hyperrules, 8, 1},
        {"the semicolon right behind a metanotion", End_Of_Hyperrules + 2, 8, 4},
    });
}

TEST(Places, FollowTheHyperrulesWhenSymbolRulesAreTakenOut)
{
    Read_Grammar_Text(".\nx : +.\ns : t.\nq - : -.\nu : v.\n.\ns.\n", true);
    Init_Symbol_Rules();
    Mark *s = Begin_Of_Hyperrules;
    Mark *u = Next_Rule(s);
    ASSERT_EQ(*s, 's');
    ASSERT_EQ(*u, 'u');
    expect_places({{"s", s, 3, 1}, {"u", u, 5, 1}, {"its point", u + 3, 5, 6},
                   {"the startword", End_Of_Hyperrules, 7, 1}});
}

TEST(Places, NoneUnlessAsked)
{
    Read_Grammar_Text(".\ns : t.\n.\ns.\n");
    EXPECT_EQ(Place_Of_Mark(Begin_Of_Hyperrules), nullptr);
}

}  // namespace
}  // namespace tlg
