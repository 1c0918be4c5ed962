// The table filled on demand (a position when a length there is first asked for, the
// later positions its walks read first, nested, or from the notion's end down where the
// nesting is deep or the stack runs low) holds exactly the lists of the whole table
// filled pass after pass, as a traced run fills it: the same lengths in the same order at
// every position, however the positions are asked for. Checked on the random grammars
// of the differential check and on the fill-order grammars, for every notion of their
// startwords.
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "../differential/random_grammar.h"
#include "grammar_fixture.h"

namespace tlg {
namespace {

using Lists = std::vector<std::vector<int>>;   // element position * 26 + letter index

std::vector<int> list_at(int position, int index, Mark *notion)
{
    std::vector<int> found;
    Length_Cursor cursor;
    for (int l = First_Length(Metanotion_Mark('A' + index, 0), notion + position, &cursor);
         l >= 0; l = Next_Length(&cursor))
        found.push_back(l);
    return found;
}

int width_of(Mark *notion) { return (int)(Next_Notion(notion) - notion); }

Lists whole_table(Mark *notion)
{
    // The trace of every step is not needed here; the clock runs, as while production does.
    int out = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    T_Flag = 1;
    Clock(ON);
    Fill_Tables(notion);
    Clock(OFF);
    T_Flag = 0;
    Out_Flush();
    dup2(out, 1);
    close(out), close(null);
    Lists lists;
    for (int pos = 0; pos < width_of(notion); pos++)
        for (int index = 0; index < LETTERS; index++) lists.push_back(list_at(pos, index, notion));
    return lists;
}

// The lists on demand, the positions and letters asked for in the order given.
Lists on_demand(Mark *notion, const std::vector<int> &order)
{
    Fill_Tables(notion);
    Lists lists(order.size());
    for (int element : order)
        lists[element] = list_at(element / LETTERS, element % LETTERS, notion);
    return lists;
}

// The same for the grammar read last.
bool same_lists_for_every_notion_read(const std::string &text, std::mt19937 &random)
{
    for (Mark *notion = End_Of_Hyperrules; notion < _store_ff; notion = Next_Notion(notion)) {
        Lists whole = whole_table(notion);
        std::vector<int> order(whole.size());
        for (int i = 0; i < (int)order.size(); i++) order[i] = i;
        std::vector<std::vector<int>> orders = {order, order};
        std::reverse(orders[1].begin(), orders[1].end());   // the last position first
        for (int k = 0; k < 3; k++) {
            std::shuffle(order.begin(), order.end(), random);
            orders.push_back(order);
        }
        for (const std::vector<int> &asked : orders) {
            Lists lists = on_demand(notion, asked);
            for (std::size_t e = 0; e < whole.size(); e++) {
                if (lists[e] == whole[e]) continue;
                ADD_FAILURE() << "the list of " << (char)('A' + e % LETTERS) << " at position "
                              << e / LETTERS << " of notion " << notion - End_Of_Hyperrules
                              << " differs from the whole table's, in the grammar\n" << text;
                return false;
            }
        }
    }
    return true;
}

// Every notion of the startwords, filled both ways; false (with the grammar reported)
// at the first difference.
bool same_lists_for_every_notion(const std::string &text, std::mt19937 &random)
{
    Read_Grammar_Text(text);
    return same_lists_for_every_notion_read(text, random);
}

TEST(TableFill, OnDemandListsAreTheWholeTablesOnRandomGrammars)
{
    std::mt19937 random(7);
    for (std::uint64_t index = 0; index < 1000; index++)
        if (!same_lists_for_every_notion(random_grammar::generate(11, index).text, random)) return;
}

// With the stack's floor just below, every fill that would nest fills the positions from
// the notion's end down instead (the floor stays far enough below for the few frames
// these small grammars need).
TEST(TableFill, ListsAreTheSameWhenTheStackRunsLow)
{
    std::mt19937 random(7);
    Stack_Floor = (std::uintptr_t)__builtin_frame_address(0) - (64 << 10);
    for (std::uint64_t index = 0; index < 300; index++)
        if (!same_lists_for_every_notion(random_grammar::generate(13, index).text, random)) break;
    Stack_Floor = 0;
}

TEST(TableFill, OnDemandListsAreTheWholeTablesOnTheFillOrderGrammars)
{
    std::mt19937 random(7);
    DIR *folder = opendir(FILL_ORDER_GRAMMARS);
    ASSERT_NE(folder, nullptr) << FILL_ORDER_GRAMMARS;
    int grammars = 0;
    while (dirent *entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name.size() < 4 || name.substr(name.size() - 4) != ".tlg") continue;
        std::ifstream in(std::string(FILL_ORDER_GRAMMARS) + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        grammars++;
        if (!same_lists_for_every_notion(text.str(), random)) break;
    }
    closedir(folder);
    EXPECT_GT(grammars, 0);
}

// Metarules whose lists are long runs (right and left recursion), whose walks meet the
// same place again and again (ambiguous and nullable metarules), whose lists are many
// runs (lengths kept in length_seen), and whose fills would nest deeper than their
// budget. Each notion comes twice and with a suffix of it, so that lists are copied back
// from notions met before. (The whole table of an ambiguous metarule tries every
// combination, so its notion is kept short.)
struct Long_Lists {
    const char *metarules;
    int marks;
};
const Long_Lists LONG_LISTS[] = {
    {"T :: i; i T.", 120},
    {"L :: i; L i.", 120},
    {"A :: ; A A A A A A i.", 16},
    {"N :: ; i; N N.\nM :: N j; M M N.", 40},
    {"T :: i; i T; i i T; T i.\nB :: ; j B; T j.", 60},
    {"L :: i; i L i; L i.", 60},
    {"L :: i; L L.", 40},
    {"A :: B B B B B B B B B B B B B B B B B B B B i A; i.\nB :: ; j.", 120},
    // Every alternative that begins with a metanotion begins with its own letter and
    // ends in plain marks, two of them a letter, one letter nullable.
    {"A :: ; A i; A i j.\nB :: j; B i; B j j.", 60},
    {"A :: ; A i i; A i.\nB :: j; B j i; B i.", 60},
};

std::string long_list_grammar(const Long_Lists &lists, int marks)
{
    std::string notion((std::size_t)marks, 'i');
    notion[(std::size_t)marks / 3] = 'j', notion[(std::size_t)marks / 2] = 'j';
    std::string suffix = notion.substr((std::size_t)marks / 4) + "j";
    return std::string(lists.metarules) + "\n.\ns : s.\n.\n" + notion + ", " + notion + ", " +
           suffix + ", " + suffix + ".\n";
}

TEST(TableFill, RunsSkippedWalksAndKeptListsGiveTheWholeTablesLists)
{
    std::mt19937 random(7);
    Table_Counts before = Tabular_Counts();
    for (const Long_Lists &lists : LONG_LISTS)
        if (!same_lists_for_every_notion(long_list_grammar(lists, lists.marks), random)) return;
    Table_Counts after = Tabular_Counts();
    EXPECT_GT(after.kept_found, before.kept_found);
    EXPECT_GT(after.walks_skipped, before.walks_skipped);
}

// A keep too small for more than a few positions is let go again and again; the lists
// copied back stay right.
TEST(TableFill, KeptListsStayRightWhenTheKeepIsLetGo)
{
    std::mt19937 random(7);
    Set_Kept_Lists_Budget(4096);
    Table_Counts before = Tabular_Counts();
    for (const Long_Lists &lists : LONG_LISTS)
        if (!same_lists_for_every_notion(long_list_grammar(lists, lists.marks / 2), random)) break;
    Table_Counts after = Tabular_Counts();
    Set_Kept_Lists_Budget(std::size_t(32) << 20);
    EXPECT_GT(after.kept_let_go, before.kept_let_go);
    EXPECT_GT(after.kept_found, before.kept_found);
}

}  // namespace
}  // namespace tlg
