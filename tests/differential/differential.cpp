// differential.cpp — runs tlgen on many small random grammars twice, once with the table of
// lengths and once with the top-down recognizer (-o), and compares the productions.
//
// Each grammar binds metanotions of its left-hand sides to stretches of short terminal
// startwords; its right-hand sides begin with the mark z, which no metarule and no
// left-hand side holds, so no production is ever rewritten twice and every run is finite.
// The bound stretches are copied into the right-hand sides between | marks, so that the
// productions show every binding. Some grammars have negative symbol rules, which refuse
// notions by the same matching; some have long startwords, for large tables.
//
// The two recognizers are meant to differ in known ways: the table lists each length once,
// the top-down recognizer delivers a stretch once per derivation, does not grow mutually
// left-recursive metanotions, and keeps the left-recursive metanotions it entered at a
// position while an enclosing alternative goes on behind a completed metanotion (so
// Y :: N Y; d. with N :: ; n. does not give nd). So each grammar is classified first:
//   - by its metarules: mutual left recursion, and ambiguity (more than one derivation,
//     cyclic ones counted as endless) of some stretch of a startword notion;
//   - exactly: both recognizers are worked through here, step by step as tlgen runs them,
//     over every notion the run will match, and so are the matching and the production
//     queue, which gives the productions each run should print, in their order. Grammars
//     whose two expected outputs are equal as multisets are comparable. Where a growth
//     of the top-down recognizer would come back to where it began and never end, what
//     tlgen does instead is its own choice: such grammars are neither compared nor checked.
// Then tlgen runs twice per grammar: for every comparable grammar the two multisets of
// productions and the two totals must be equal, and every run must print exactly the
// expected productions, in the expected order, with the expected total.
//
// differential BINARY [--seed N] [--count N] [--first N] [--jobs N] [--timeout S]
//              [--keep DIR] [--show] [--verbose] [--traced]
//   --seed N     the grammars are made from the seed and their number (default seed 1)
//   --count N    grammars to generate (default 1000); --first N: the number of the first
//   --jobs N     grammars checked at once; --timeout S: seconds for one run (default 10)
//   --keep DIR   writes the grammar, both outputs and the report of every fault into DIR
//   --show       prints every grammar with both outputs and both expectations
//   --verbose    prints every grammar with its classification
//   --traced     also runs tlgen -dT, which fills the table in whole passes as it traces

#include <fcntl.h>
#include <sys/poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "random_grammar.h"

namespace {

using namespace random_grammar;

// ---- The table of lengths, worked through as tlgen fills it -------------------------
// Positions from the last to the first, each repeated until a pass adds nothing; a walk
// reads a list once, when it reaches the metanotion; new lengths go in front of a list,
// and lists are read from the front.

struct TableModel {
    const Grammar &g;
    const Properties &p;
    const Notion &w;
    int n;
    std::vector<std::array<std::vector<int>, LETTERS>> lists;   // oldest first
    bool changed = false;
    long steps = 0, step_limit;   // past the limit the walks stop, and the lists are void

    TableModel(const Grammar &g_, const Properties &p_, const Notion &w_, long limit)
        : g(g_), p(p_), w(w_), n((int)w_.size()), lists(w_.size() + 1), step_limit(limit)
    {
        for (int x = 0; x < LETTERS; x++)
            if (g.defined[x] && p.nullable[x])
                for (int pos = 0; pos <= n; pos++) add(pos, x, 0);
        for (int pos = n; pos >= 0; pos--)
            do {
                changed = false;
                for (int x = 0; x < LETTERS; x++)
                    if (g.defined[x])
                        for (const Alternative &alt : g.metarule[x]) walk(x, pos, 0, alt, 0);
            } while (changed);
    }
    void add(int pos, int x, int length)
    {
        std::vector<int> &list = lists[pos][x];
        if (std::find(list.begin(), list.end(), length) != list.end()) return;
        list.push_back(length);
        changed = true;
    }
    void walk(int x, int pos, int length, const Alternative &alt, std::size_t k)
    {
        if (++steps > step_limit) { changed = false; return; }
        if (k == alt.size()) { add(pos, x, length); return; }
        Mark m = alt[k];
        if (is_meta(m)) {
            std::vector<int> &list = lists[pos + length][letter_of(m)];
            for (int cell = (int)list.size() - 1; cell >= 0; cell--)
                walk(x, pos, length + list[cell], alt, k + 1);
        } else if (pos + length < n && (Mark)w[pos + length] == m) {
            walk(x, pos, length + 1, alt, k + 1);
        }
    }
    std::vector<int> ends(Mark m, int pos) const   // newest first
    {
        const std::vector<int> &list = lists[pos][letter_of(m)];
        std::vector<int> e;
        for (int cell = (int)list.size() - 1; cell >= 0; cell--) e.push_back(pos + list[cell]);
        return e;
    }
};

// ---- The top-down recognizer, worked through as option -o runs it --------------------
// A task says what follows the metanotion being recognized; its c_set holds the
// left-recursive metanotions entered along the chain at this place. A growth of a stretch
// that ends where it began would go on without end: that is noted, and the path is cut.

struct Task {
    Task *next = nullptr;
    const Alternative *alt = nullptr;   // inner tasks: the enclosing alternative
    std::size_t at = 0;                 // and where it goes on
    std::array<Mark, 32> c_set{};
    int c_size = 0;
    int grown_from = -1;
};

struct TopDownModel {
    const Grammar &g;
    const Properties &p;
    const Notion &w;
    int n;
    Mark outer = 0;
    std::vector<int> found;
    long steps = 0;
    static constexpr long STEP_LIMIT = 400000;
    bool endless = false;       // a growth came back to where it began
    bool too_long = false;      // the step limit was reached

    TopDownModel(const Grammar &g_, const Properties &p_, const Notion &w_)
        : g(g_), p(p_), w(w_), n((int)w_.size()) {}

    bool may_be_left_recursive(Mark m) const { return !p.non_left_recursive[letter_of(m)]; }
    bool stop() { return ++steps > STEP_LIMIT ? (too_long = true) : too_long; }

    std::vector<int> ends(Mark m, int pos)
    {
        outer = m;
        found.clear();
        Task outermost;
        metanotion(pos, m, outermost);
        return found;
    }
    void metanotion(int pos, Mark m, Task &task)
    {
        if (stop()) return;
        if (may_be_left_recursive(m)) {
            for (int i = 0; i < task.c_size; i++) if (task.c_set[i] == m) return;
            task.c_set[task.c_size++] = m;
        }
        for (const Alternative &alt : g.metarule[letter_of(m)]) alternative(pos, alt, 0, task);
    }
    void alternative(int pos, const Alternative &alt, std::size_t k, Task &task)
    {
        if (stop()) return;
        if (k < alt.size() && is_meta(alt[k])) {
            Task inner;
            inner.next = &task;
            inner.alt = &alt;
            inner.at = k + 1;
            inner.c_set = task.c_set;
            inner.c_size = task.c_size;
            metanotion(pos, alt[k], inner);
        } else if (k == alt.size()) {
            if (task.grown_from == pos) { endless = true; return; }
            Mark recognized;
            if (task.next != nullptr) {
                alternative(pos, *task.alt, task.at, *task.next);
                recognized = (*task.alt)[task.at - 1];
            } else {
                found.push_back(pos);
                recognized = outer;
            }
            if (may_be_left_recursive(recognized)) grow(pos, recognized, task);
        } else if (pos < n && (Mark)w[pos] == alt[k]) {
            Task saved = task;
            task.c_size = 0;
            alternative(pos + 1, alt, k + 1, task);
            task = saved;
        }
    }
    void grow(int pos, Mark m, Task &task)
    {
        int saved = task.grown_from;
        task.grown_from = pos;
        for (const Alternative &alt : g.metarule[letter_of(m)])
            for (std::size_t k = 0; k < alt.size(); k++) {
                if (alt[k] == m) { alternative(pos, alt, k + 1, task); break; }
                if (!is_meta(alt[k]) || !p.nullable[letter_of(alt[k])]) break;
            }
        task.grown_from = saved;
    }
};

// ---- Matching and the production queue, as tlgen runs them --------------------------

struct Expectation {
    std::vector<std::string> productions;   // in the order they are printed
    long total = 0;
    bool too_large = false;
    bool endless = false;      // top-down only: a growth would never end
    bool too_long = false;     // top-down only: too many steps to work through, or for tlgen
                               // to take within the time-out
    double work = 0;           // top-down only: steps of every recognition tlgen will make
    bool lost = false;         // top-down only: some stretch of the table was not delivered
    long refusals = 0;         // notions refused as symbols
    std::size_t cells = 0;     // the most lengths listed for one notion
    bool repeated = false;     // top-down only: some stretch was delivered more than once
};

constexpr std::size_t MAX_PRODUCTIONS = 20000;
constexpr double WORK_LIMIT = 2e7;   // top-down steps that tlgen makes in well under a second
constexpr long TABLE_STEP_LIMIT = 30000000;   // steps of filling the tables of one grammar

// All complete matches of a notion, as the right-hand-side alternatives they give, in
// the order in which tlgen appends them.
using Recognize = std::function<std::vector<int>(Mark, int)>;

void match_lhs(const Hyperrule &h, std::size_t k, int pos, const Notion &w,
               std::map<Mark, std::pair<int, int>> &bound, const Recognize &recognize,
               std::vector<std::vector<Notion>> &out)
{
    int n = (int)w.size();
    for (;;) {
        if (out.size() > MAX_PRODUCTIONS) return;
        if (k == h.lhs.size()) {
            if (pos != n) return;
            for (const auto &alt : h.rhs) {
                std::vector<Notion> notions;
                for (const auto &marks : alt) {
                    Notion text;
                    for (Mark m : marks) {
                        auto it = bound.find(m);
                        if (it != bound.end()) text += w.substr(it->second.first, it->second.second - it->second.first);
                        else text += mark_text(m);
                    }
                    notions.push_back(text);
                }
                out.push_back(notions);
            }
            return;
        }
        Mark m = h.lhs[k];
        if (is_meta(m)) {
            auto it = bound.find(m);
            if (it != bound.end()) {
                int length = it->second.second - it->second.first;
                if (pos + length > n || w.compare(pos, length, w, it->second.first, length) != 0) return;
                match_lhs(h, k + 1, pos + length, w, bound, recognize, out);
                return;
            }
            for (int end : recognize(m, pos)) {
                bound[m] = {pos, end};
                match_lhs(h, k + 1, end, w, bound, recognize, out);
            }
            bound.erase(m);
            return;
        }
        if (pos >= n || (Mark)w[pos] != m) return;
        pos++, k++;
    }
}

Expectation expect(const Grammar &g, const Properties &p, bool top_down)
{
    Expectation e;
    std::map<Notion, std::vector<std::vector<Notion>>> rewrites;
    std::map<Notion, bool> symbols;
    std::map<Notion, double> work;   // steps of matching a notion once, with repetitions
    long table_steps = 0;            // steps of filling all the tables
    auto rewrite = [&](const Notion &w) -> const std::vector<std::vector<Notion>> & {
        auto it = rewrites.find(w);
        if (it != rewrites.end()) {
            e.work += work[w];
            return it->second;
        }
        double &steps = work[w];
        TableModel table(g, p, w, TABLE_STEP_LIMIT - table_steps);
        table_steps += table.steps;
        if (table_steps > TABLE_STEP_LIMIT) e.too_large = true;
        std::size_t cells = 0;
        for (const auto &position : table.lists)
            for (const auto &list : position) cells += list.size();
        e.cells = std::max(e.cells, cells);
        TopDownModel td(g, p, w);
        std::map<std::pair<Mark, int>, std::pair<std::vector<int>, long>> memo;
        Recognize recognize = [&](Mark m, int pos) {
            auto key = std::make_pair(m, pos);
            auto found = memo.find(key);
            if (found != memo.end()) {
                steps += (double)found->second.second;
                return found->second.first;
            }
            std::vector<int> ends = table.ends(m, pos);
            long cost = 0;
            if (top_down) {
                std::vector<int> listed = ends;
                long before = td.steps;
                ends = td.ends(m, pos);
                cost = td.steps - before;
                steps += (double)cost;
                std::vector<int> a = listed, b = ends;
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                if (std::adjacent_find(b.begin(), b.end()) != b.end()) e.repeated = true;
                b.erase(std::unique(b.begin(), b.end()), b.end());
                if (a != b) e.lost = true;
            }
            memo[key] = {ends, cost};
            return ends;
        };
        std::vector<std::vector<Notion>> out;
        for (const Hyperrule &h : g.hyperrules) {
            std::map<Mark, std::pair<int, int>> bound;
            match_lhs(h, 0, 0, w, bound, recognize, out);
        }
        // Not rewritten: a symbol unless a negative symbol rule matches it. A refused
        // notion is written here as no alternative at all and marked in symbols.
        bool symbol = true;
        if (out.empty() && !w.empty())
            for (const std::vector<Mark> &lhs : g.refused) {
                Hyperrule probe{lhs, {{}}};
                std::vector<std::vector<Notion>> matched;
                std::map<Mark, std::pair<int, int>> bound;
                match_lhs(probe, 0, 0, w, bound, recognize, matched);
                if (!matched.empty()) { symbol = false; break; }
            }
        symbols[w] = symbol;
        e.refusals += !symbol;
        e.work += steps;
        if (td.endless) e.endless = true;
        if (td.too_long) e.too_long = true;
        if (out.size() > MAX_PRODUCTIONS) e.too_large = true;
        return rewrites.emplace(w, std::move(out)).first->second;
    };

    struct Production {
        std::vector<Notion> notions;
        std::size_t active = 0;
    };
    std::deque<Production> queue;
    for (const auto &s : g.startwords) queue.push_back(Production{s, 0});
    while (!queue.empty() && !e.too_large) {
        Production head = std::move(queue.front());
        queue.pop_front();
        for (;;) {
            const auto &alts = rewrite(head.notions[head.active]);
            if (!alts.empty()) {
                for (const auto &alt : alts) {
                    Production next;
                    next.notions.assign(head.notions.begin(), head.notions.begin() + (long)head.active);
                    next.notions.insert(next.notions.end(), alt.begin(), alt.end());
                    next.notions.insert(next.notions.end(), head.notions.begin() + (long)head.active + 1,
                                        head.notions.end());
                    next.active = head.active;
                    queue.push_back(std::move(next));
                }
                e.total += (long)alts.size();
                break;
            }
            if (!symbols[head.notions[head.active]]) break;   // dropped
            if (++head.active == head.notions.size()) {
                std::string line;
                for (std::size_t i = 0; i < head.notions.size(); i++) {
                    if (i > 0) line += ' ';
                    line += head.notions[i];
                }
                e.productions.push_back(line + ".");
                break;
            }
        }
        if (e.productions.size() + queue.size() > MAX_PRODUCTIONS) e.too_large = true;
    }
    if (e.work > WORK_LIMIT) e.too_long = true;
    return e;
}

// ---- Structural classification of the metarules -------------------------------------

// Mutual left recursion: a metanotion that is a left corner of itself (behind metanotions
// that can produce nothing) through some other metanotion.
bool has_mutual_left_recursion(const Grammar &g, const Properties &p)
{
    bool reach[LETTERS][LETTERS] = {};
    for (int x : g.letters)
        for (const Alternative &alt : g.metarule[x])
            for (Mark m : alt) {
                if (!is_meta(m)) break;
                reach[x][letter_of(m)] = true;
                if (!p.nullable[letter_of(m)]) break;
            }
    // reach through paths that avoid a direct step back: X reaches itself through Y != X
    bool through[LETTERS][LETTERS] = {};
    for (int i = 0; i < LETTERS; i++)
        for (int j = 0; j < LETTERS; j++) through[i][j] = reach[i][j];
    for (int k = 0; k < LETTERS; k++)
        for (int i = 0; i < LETTERS; i++)
            for (int j = 0; j < LETTERS; j++)
                if (through[i][k] && through[k][j]) through[i][j] = true;
    for (int x : g.letters)
        for (int y : g.letters)
            if (x != y && through[x][y] && through[y][x]) return true;
    return false;
}

// Derivations of every stretch of a notion by every metanotion, counted 0, 1 or "2 or
// more" (endless ones included): the least fixpoint over that saturated count.
bool has_ambiguous_stretch(const Grammar &g, const Notion &w)
{
    int n = (int)w.size();
    auto at = [&](int x, int i, int j) { return (x * (n + 1) + i) * (n + 1) + j; };
    std::vector<int> count(LETTERS * (n + 1) * (n + 1), 0), next = count;
    auto sat = [](long v) { return (int)std::min<long>(v, 2); };
    std::function<int(const Alternative &, std::size_t, int, int)> seq =
        [&](const Alternative &alt, std::size_t k, int i, int j) -> int {
        if (k == alt.size()) return i == j ? 1 : 0;
        Mark m = alt[k];
        if (!is_meta(m)) return (i < j && (Mark)w[i] == m) ? seq(alt, k + 1, i + 1, j) : 0;
        long sum = 0;
        for (int mid = i; mid <= j && sum < 2; mid++) {
            int c = count[at(letter_of(m), i, mid)];
            if (c != 0) sum += (long)c * seq(alt, k + 1, mid, j);
        }
        return sat(sum);
    };
    for (bool again = true; again;) {
        again = false;
        for (int x : g.letters)
            for (int i = 0; i <= n; i++)
                for (int j = i; j <= n; j++) {
                    long sum = 0;
                    for (const Alternative &alt : g.metarule[x]) sum += seq(alt, 0, i, j);
                    next[at(x, i, j)] = sat(sum);
                }
        if (next != count) count = next, again = true;
    }
    for (int v : count) if (v >= 2) return true;
    return false;
}

// ---- The models on known cases ----------------------------------------------------
// Worked examples of both recognizers, with the order in which they deliver stretches; if
// the models drifted, every expectation drawn from them would be worth nothing.

Grammar grammar_of(const std::vector<std::pair<char, std::vector<std::string>>> &rules)
{
    Grammar g;
    for (const auto &rule : rules) {
        int x = rule.first - 'A';
        g.defined[x] = true;
        g.letters.push_back(x);
        for (const std::string &text : rule.second) {
            Alternative alt;
            for (char c : text) alt.push_back(c >= 'A' && c <= 'Z' ? meta_mark(c - 'A', 0) : (Mark)c);
            g.metarule[x].push_back(alt);
        }
    }
    return g;
}

int self_test()
{
    struct Case {
        const char *what;
        std::vector<std::pair<char, std::vector<std::string>>> rules;
        Mark m;
        Notion w;
        std::vector<int> top_down, table;   // ends from position 0, in delivery order
    };
    Mark L = meta_mark('L' - 'A', 0), X = meta_mark('X' - 'A', 0), A = meta_mark(0, 0), Y = meta_mark('Y' - 'A', 0);
    std::vector<Case> cases = {
        {"left recursion grown", {{'L', {"Lx", "x"}}}, L, "xxx", {1, 2, 3}, {3, 2, 1}},
        {"primed: grown one level down", {{'L', {"Lx", "x"}}}, meta_mark('L' - 'A', 1), "xxx", {2, 3, 1}, {3, 2, 1}},
        {"one stretch per derivation", {{'X', {"a", "a"}}}, X, "a", {1, 1}, {1}},
        {"two derivations of ddd", {{'X', {"XX", "d"}}}, X, "ddd", {1, 2, 3, 3}, {2, 3, 1}},
        {"grown behind a nullable prefix", {{'X', {"NXc", "d"}}, {'N', {"", "n"}}}, X, "dcc", {1, 2, 3}, {3, 2, 1}},
        {"mutual left recursion not grown", {{'A', {"Bx", "y"}}, {'B', {"Az", "w"}}}, A, "yzx", {1}, {3, 1}},
        {"mutual left recursion, other start", {{'A', {"Bx", "y"}}, {'B', {"Az", "w"}}}, A, "wxzx", {2}, {4, 2}},
        {"left recursion behind a consumed prefix", {{'Y', {"NY", "d"}}, {'N', {"", "n"}}}, Y, "nd", {}, {2}},
    };
    int failures = 0;
    auto show = [](const std::vector<int> &v) {
        std::string s;
        for (int e : v) {
            s.push_back(' ');
            s.append(std::to_string(e));
        }
        return s;
    };
    for (const Case &c : cases) {
        Grammar g = grammar_of(c.rules);
        Properties p = compute_properties(g);
        TableModel table(g, p, c.w, TABLE_STEP_LIMIT);
        TopDownModel td(g, p, c.w);
        std::vector<int> t = table.ends(c.m, 0), d = td.ends(c.m, 0);
        if (t != c.table || d != c.top_down) {
            std::printf("model self-test failed: %s: table%s, top down%s\n", c.what, show(t).c_str(), show(d).c_str());
            failures++;
        }
    }
    // The table's lists, newest first, for B :: ; B y. and L :: L x; x. over x x y.
    Grammar g = grammar_of({{'B', {"", "By"}}, {'L', {"Lx", "x"}}});
    Properties p = compute_properties(g);
    TableModel table(g, p, "xxy", TABLE_STEP_LIMIT);
    Mark B = meta_mark(1, 0);
    if (table.ends(L, 0) != std::vector<int>{2, 1} || table.ends(B, 0) != std::vector<int>{0} ||
        table.ends(L, 1) != std::vector<int>{2} || table.ends(B, 2) != std::vector<int>{3, 2} ||
        !table.ends(L, 3).empty() || table.ends(B, 3) != std::vector<int>{3}) {
        std::printf("model self-test failed: the lists of the table\n");
        failures++;
    }
    // Two derivations of a stretch are ambiguous, and so is an endless one; mutual left
    // recursion is told from a metanotion that is left-recursive by itself.
    Grammar twice = grammar_of({{'X', {"a", "a"}}}), cycle = grammar_of({{'X', {"X", "d"}}}),
            once = grammar_of({{'X', {"Xa", "a"}}, {'Y', {"Xb"}}});
    Grammar mutual = grammar_of({{'A', {"Bx", "y"}}, {'B', {"Az", "w"}}}), behind = grammar_of({{'A', {"NBx", "y"}}, {'N', {""}}, {'B', {"Az", "w"}}});
    if (!has_ambiguous_stretch(twice, "a") || !has_ambiguous_stretch(cycle, "d") || has_ambiguous_stretch(once, "aab") ||
        !has_mutual_left_recursion(mutual, compute_properties(mutual)) ||
        !has_mutual_left_recursion(behind, compute_properties(behind)) ||
        has_mutual_left_recursion(once, compute_properties(once))) {
        std::printf("model self-test failed: the structural classification\n");
        failures++;
    }
    return failures;
}

// ---- Running tlgen --------------------------------------------------------------------

std::string parse_production(const std::string &line, bool &is_production)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') i++;
    std::size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') i++;
    is_production = i > digits && i + 3 < line.size() && line[i] == '.' && isdigit((unsigned char)line[i + 1]) &&
                    isdigit((unsigned char)line[i + 2]) && line.compare(i + 3, 6, " sec: ") == 0;
    return is_production ? line.substr(i + 9) : std::string();
}
struct Run {

    bool started = false;
    bool timed_out = false;
    int status = -1;             // exit status, or -1 after a signal
    int signal = 0;
    std::string out, err;       // the first megabyte of each (traces can be very long)
    std::string tail;           // the last lines of standard output
    std::vector<std::string> productions;   // in the printed order
    long total = -1;
};

constexpr std::size_t KEPT_OUTPUT = 1 << 20, KEPT_TAIL = 2000;

// Standard output is read line by line as it comes: the productions and the total.
void take_line(Run &run, const std::string &line)
{
    static const std::string total_prefix = "Total number of productions = ";
    bool is_production = false;
    std::string production = parse_production(line, is_production);
    if (is_production) run.productions.push_back(production);
    else if (line.compare(0, total_prefix.size(), total_prefix) == 0) run.total = std::atol(line.c_str() + total_prefix.size());
}

Run run_tlgen(const std::string &binary, const std::vector<std::string> &args, double timeout)
{
    Run run;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return run;
    pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]), close(out_pipe[1]), close(err_pipe[0]), close(err_pipe[1]);
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) dup2(null_in, 0);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(binary.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    run.started = true;
    close(out_pipe[1]), close(err_pipe[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds((long)(timeout * 1000));
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *into[2] = {&run.out, &run.err};
    std::string pending;   // standard output after its last complete line
    int open_fds = 2;
    char buffer[65536];
    while (open_fds > 0) {
        long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) { run.timed_out = true; break; }
        int ready = poll(fds, 2, (int)std::min<long>(left, 1000));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                if (into[i]->size() < KEPT_OUTPUT) into[i]->append(buffer, (std::size_t)got);
                if (i == 0) {
                    pending.append(buffer, (std::size_t)got);
                    std::size_t start = 0;
                    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
                        take_line(run, pending.substr(start, nl - start));
                    pending.erase(0, start);
                    run.tail.append(buffer, (std::size_t)got);
                    if (run.tail.size() > 2 * KEPT_TAIL) run.tail.erase(0, run.tail.size() - KEPT_TAIL);
                }
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
            }
        }
    }
    if (run.timed_out) kill(pid, SIGKILL);
    for (pollfd &f : fds) if (f.fd >= 0) close(f.fd);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);

    if (!pending.empty()) take_line(run, pending);
    if (run.tail.size() > KEPT_TAIL) run.tail.erase(0, run.tail.size() - KEPT_TAIL);
    return run;
}

bool completed(const Run &r) { return r.started && !r.timed_out && r.status == 0 && r.total >= 0; }

std::string describe_end(const Run &r)
{
    if (!r.started) return "could not be started";
    if (r.timed_out) return "timed out";
    if (r.signal != 0) return "ended by signal " + std::to_string(r.signal);
    if (r.status != 0) return "exit status " + std::to_string(r.status);
    if (r.total < 0) return "no total printed";
    return "completed";
}

// ---- Reports --------------------------------------------------------------------------

std::map<std::string, int> multiset(const std::vector<std::string> &v)
{
    std::map<std::string, int> m;
    for (const std::string &s : v) m[s]++;
    return m;
}

void append_lines(std::string &to, const std::string &title, const std::vector<std::string> &lines,
                  std::size_t limit = 30)
{
    to += title + " (" + std::to_string(lines.size()) + " lines)\n";
    for (std::size_t i = 0; i < lines.size() && i < limit; i++) to += "    " + lines[i] + "\n";
    if (lines.size() > limit) to += "    ...\n";
}

void append_run(std::string &to, const std::string &title, const Run &r)
{
    to += "--- " + title + ": " + describe_end(r) + ", " + std::to_string(r.productions.size()) +
          " productions, total " + std::to_string(r.total) + "\n";
    append_lines(to, "  productions as printed", r.productions);
    if (!r.err.empty()) to += "  standard error: " + r.err.substr(0, 500) + "\n";
    if (!completed(r)) to += "  standard output ends:\n" + r.tail + "\n";
}

void append_multiset_difference(std::string &to, const std::string &left_name, const std::vector<std::string> &left,
                                const std::string &right_name, const std::vector<std::string> &right)
{
    std::map<std::string, int> a = multiset(left), b = multiset(right);
    std::set<std::string> keys;
    for (auto &kv : a) keys.insert(kv.first);
    for (auto &kv : b) keys.insert(kv.first);
    int shown = 0;
    to += "--- productions whose counts differ (" + left_name + " / " + right_name + ")\n";
    for (const std::string &k : keys) {
        int x = a.count(k) ? a[k] : 0, y = b.count(k) ? b[k] : 0;
        if (x == y) continue;
        if (++shown > 25) { to += "    ...\n"; break; }
        to += "    " + std::to_string(x) + " / " + std::to_string(y) + "  " + k + "\n";
    }
}

// Differences between a run and what it should print: as multisets, or in the order only.
std::string compare_with_expectation(const Run &r, const Expectation &e)
{
    if (!completed(r)) return "the run did not complete";
    if (multiset(r.productions) != multiset(e.productions)) return "other productions";
    if (r.total != e.total) return "another total";
    if (r.productions != e.productions) return "the same productions in another order";
    return "";
}

// Counters of one worker, added up at the end; kept as one array so that workers can hand
// them over as a line of numbers.
enum Counter {
    GENERATED, TOO_LARGE,
    CLEAN, MUTUAL, AMBIGUOUS,                  // the metarules, on the startwords
    COMPARABLE, COMPARABLE_CLEAN, EXPECTED_DIFFER,
    LOST, LOST_CLEAN, REPEATED, ENDLESS, TOO_LONG,
    REFUSING,                                  // grammars where a symbol rule refuses a notion
    BIG_TABLE,                                 // grammars with a notion of over 1000 lengths
    COMPARED, DISAGREEMENTS,
    TABLE_CHECKED, TABLE_WRONG, TOP_DOWN_CHECKED, TOP_DOWN_WRONG,
    INCONSISTENT, PRODUCTIONS, TRACE_SKIPPED,
    COUNTERS
};

struct Stats {
    std::array<long, COUNTERS> c{};
    long &operator[](Counter k) { return c[k]; }
    long operator[](Counter k) const { return c[k]; }
    void add(const Stats &o)
    {
        for (int k = 0; k < COUNTERS; k++) c[k] += o.c[k];
    }
    std::string line() const
    {
        std::string s;
        for (long v : c) s += std::to_string(v) + " ";
        return s;
    }
    void parse(const std::string &s)
    {
        std::istringstream in(s);
        for (long &v : c) in >> v;
    }
};

struct Options {
    std::string binary;
    std::uint64_t seed = 1;
    long count = 1000;
    long first = 0;
    int jobs = 1;
    double timeout = 10;
    std::string keep;
    bool show = false;
    bool verbose = false;
    bool traced = false;
};

void keep_files(const Options &o, std::uint64_t index, const Grammar &g, const Run &tab, const Run &td,
                const std::string &report)
{
    if (o.keep.empty()) return;
    std::string base = o.keep + "/seed" + std::to_string(o.seed) + "-" + std::to_string(index);
    std::ofstream(base + ".tlg") << g.text;
    std::ofstream(base + ".tabular.out") << tab.out;
    std::ofstream(base + ".top-down.out") << td.out;
    std::ofstream(base + ".report") << report;
}

// One grammar: classify, run twice, compare. Returns the text of every fault found.
std::string check_one(const Options &o, std::uint64_t index, const std::string &file, Stats &st)
{
    Grammar g = generate(o.seed, index);
    Properties p = compute_properties(g);
    st[GENERATED]++;
    std::string header = "seed " + std::to_string(o.seed) + ", grammar " + std::to_string(index);

    bool mutual = has_mutual_left_recursion(g, p);
    bool ambiguous = false;
    for (const auto &s : g.startwords)
        for (const Notion &w : s) ambiguous = ambiguous || has_ambiguous_stretch(g, w);
    bool clean = !mutual && !ambiguous;
    st[CLEAN] += clean, st[MUTUAL] += mutual, st[AMBIGUOUS] += ambiguous;

    Expectation tab_e = expect(g, p, false), td_e = expect(g, p, true);
    if (tab_e.too_large || td_e.too_large) { st[TOO_LARGE]++; return ""; }
    bool td_settled = !td_e.endless && !td_e.too_long;
    bool comparable = td_settled && tab_e.total == td_e.total &&
                      multiset(tab_e.productions) == multiset(td_e.productions);
    st[COMPARABLE] += comparable, st[COMPARABLE_CLEAN] += comparable && clean;
    st[LOST] += td_e.lost, st[LOST_CLEAN] += td_e.lost && clean, st[REPEATED] += td_e.repeated;
    st[ENDLESS] += td_e.endless, st[TOO_LONG] += td_e.too_long;
    st[EXPECTED_DIFFER] += !comparable;
    st[REFUSING] += tab_e.refusals > 0;
    st[BIG_TABLE] += tab_e.cells >= 1000;

    std::string faults;
    // The classification must agree with itself: unambiguous metarules deliver no stretch
    // twice, and metarules without mutual left recursion lose stretches only behind a
    // consumed prefix, which the walk above finds.
    if (clean && td_settled && td_e.repeated) {
        st[INCONSISTENT]++;
        faults += "=== classifier: unambiguous metarules, yet a stretch is expected twice top down (" + header + ")\n" + g.text;
    }

    std::ofstream(file) << g.text;
    Run tab = run_tlgen(o.binary, {file}, o.timeout);
    // Where the top-down recognizer meets too many derivations to work through here, its
    // run would take as long: it is neither compared nor checked, so it is not run.
    Run td;
    if (!td_e.too_long) td = run_tlgen(o.binary, {"-o", file}, o.timeout);
    st[PRODUCTIONS] += (long)tab.productions.size() + (long)td.productions.size();

    std::string classification = std::string(mutual ? "mutual left recursion; " : "") +
                                 (ambiguous ? "ambiguous or cyclic on a startword; " : "") + (clean ? "clean; " : "") +
                                 (comparable ? "comparable" : "not comparable") +
                                 (td_e.lost ? "; top-down loses stretches" : "") +
                                 (td_e.repeated ? "; top-down repeats stretches" : "") +
                                 (td_e.endless ? "; endless growth" : "") + (td_e.too_long ? "; too long" : "");
    auto report = [&](const std::string &what, const Expectation *expected) {
        std::string r = "=== " + what + " (" + header + ")\n--- grammar\n" + g.text;
        r += "--- classification: " + classification + "\n";
        if (expected != nullptr) {
            r += "--- expected: total " + std::to_string(expected->total) + "\n";
            append_lines(r, "  productions in order", expected->productions);
        }
        append_run(r, "tlgen " + file, tab);
        append_run(r, "tlgen -o " + file, td);
        if (expected != nullptr) {
            const Run &actual = expected == &tab_e ? tab : td;
            append_multiset_difference(r, "expected", expected->productions, "printed", actual.productions);
        } else {
            append_multiset_difference(r, "tabular", tab.productions, "top-down", td.productions);
        }
        keep_files(o, index, g, tab, td, r);
        return r;
    };

    if (comparable) {
        st[COMPARED]++;
        if (!completed(tab) || !completed(td) || tab.total != td.total ||
            multiset(tab.productions) != multiset(td.productions)) {
            st[DISAGREEMENTS]++;
            faults += report("disagreement: the two recognizers give different productions", nullptr);
        }
    }
    st[TABLE_CHECKED]++;
    std::string tab_diff = compare_with_expectation(tab, tab_e);
    if (!tab_diff.empty()) {
        st[TABLE_WRONG]++;
        faults += report("tabular run: " + tab_diff + " than expected", &tab_e);
    }
    std::size_t longest = 0;
    for (const auto &production : g.startwords)
        for (const Notion &w : production) longest = std::max(longest, w.size());
    if (o.traced && longest > 12) st[TRACE_SKIPPED]++;   // a trace line for every step: too long
    if (o.traced && longest <= 12) {
        // A traced run fills the table in whole passes, as it traces them; it must print
        // the same productions in the same order.
        Run traced = run_tlgen(o.binary, {"-dT", file}, o.timeout);
        st[TABLE_CHECKED]++;
        std::string traced_diff = compare_with_expectation(traced, tab_e);
        if (!traced_diff.empty()) {
            st[TABLE_WRONG]++;
            std::string r = "=== traced tabular run (-dT): " + traced_diff + " than expected (" + header + ")\n" + g.text;
            append_lines(r, "--- expected", tab_e.productions);
            append_lines(r, "--- printed under -dT", traced.productions);
            faults += r;
        }
    }
    if (td_settled) {
        st[TOP_DOWN_CHECKED]++;
        std::string td_diff = compare_with_expectation(td, td_e);
        if (!td_diff.empty()) {
            st[TOP_DOWN_WRONG]++;
            faults += report("top-down run: " + td_diff + " than expected", &td_e);
        }
    } else if (!td_e.too_long && !completed(td)) {
        // Endless growth is cut somewhere, as the model cuts it: the run must still end.
        st[TOP_DOWN_WRONG]++;
        faults += report("top-down run did not complete", nullptr);
    }
    if (o.verbose || o.show) {
        std::string r = "=== " + header + ": " + classification + "\n" + g.text;
        if (o.show) {
            append_run(r, "tlgen " + file, tab);
            append_run(r, "tlgen -o " + file, td);
            append_lines(r, "--- expected from the table", tab_e.productions);
            append_lines(r, "--- expected top down", td_e.productions);
        }
        std::fputs(r.c_str(), stdout);
    }
    return faults;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: differential BINARY [--seed N] [--count N] [--first N] [--jobs N] [--timeout S]\n"
                 "                    [--keep DIR] [--show] [--verbose] [--traced]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--seed") o.seed = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--count") o.count = std::atol(value().c_str());
        else if (a == "--first") o.first = std::atol(value().c_str());
        else if (a == "--jobs") o.jobs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--timeout") o.timeout = std::atof(value().c_str());
        else if (a == "--keep") o.keep = value();
        else if (a == "--show") o.show = true;
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--traced") o.traced = true;
        else if (!a.empty() && a[0] == '-') usage();
        else if (o.binary.empty()) o.binary = a;
        else usage();
    }
    if (o.binary.empty()) usage();
    if (self_test() != 0) return 2;
    if (access(o.binary.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "differential: cannot run %s\n", o.binary.c_str());
        return 2;
    }
    if (!o.keep.empty()) mkdir(o.keep.c_str(), 0777);
    char dir_template[] = "/tmp/tlgen-differential-XXXXXX";
    char *dir = mkdtemp(dir_template);
    if (dir == nullptr) {
        std::perror("differential: mkdtemp");
        return 2;
    }
    std::string work = dir;
    auto t0 = std::chrono::steady_clock::now();

    Stats total;
    std::string faults;
    int jobs = (int)std::min<long>(o.jobs, std::max<long>(1, o.count));
    if (jobs == 1) {
        for (long i = 0; i < o.count; i++)
            faults += check_one(o, (std::uint64_t)(o.first + i), work + "/grammar.tlg", total);
    } else {
        std::fflush(stdout);
        std::vector<pid_t> workers;
        for (int w = 0; w < jobs; w++) {
            pid_t pid = fork();
            if (pid == 0) {
                Stats st;
                std::string f;
                std::string file = work + "/grammar-" + std::to_string(w) + ".tlg";
                for (long i = w; i < o.count; i += jobs) f += check_one(o, (std::uint64_t)(o.first + i), file, st);
                std::ofstream(work + "/faults-" + std::to_string(w)) << f;
                std::ofstream(work + "/stats-" + std::to_string(w)) << st.line();
                std::fflush(stdout);
                _exit(0);
            }
            workers.push_back(pid);
        }
        for (pid_t pid : workers) {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }
        for (int w = 0; w < jobs; w++) {
            std::ifstream fin(work + "/faults-" + std::to_string(w)), sin(work + "/stats-" + std::to_string(w));
            std::stringstream fs, ss;
            fs << fin.rdbuf();
            ss << sin.rdbuf();
            faults += fs.str();
            Stats st;
            st.parse(ss.str());
            total.add(st);
            std::remove((work + "/faults-" + std::to_string(w)).c_str());
            std::remove((work + "/stats-" + std::to_string(w)).c_str());
            std::remove((work + "/grammar-" + std::to_string(w) + ".tlg").c_str());
        }
    }
    std::remove((work + "/grammar.tlg").c_str());
    rmdir(work.c_str());

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fputs(faults.c_str(), stdout);
    const Stats &s = total;
    std::printf("seed %llu, grammars %ld to %ld, %.1f s\n", (unsigned long long)o.seed, o.first,
                o.first + o.count - 1, seconds);
    std::printf("grammars: %ld generated, %ld too large to work through (skipped)\n", s[GENERATED], s[TOO_LARGE]);
    std::printf("metarules on their startwords: %ld clean, %ld with mutual left recursion, %ld ambiguous or cyclic\n",
                s[CLEAN], s[MUTUAL], s[AMBIGUOUS]);
    std::printf("top down: %ld lose stretches (%ld of them clean: behind a consumed prefix), %ld repeat stretches, "
                "%ld grow endlessly, %ld too long to work through\n",
                s[LOST], s[LOST_CLEAN], s[REPEATED], s[ENDLESS], s[TOO_LONG]);
    std::printf("comparable: %ld (%ld of them clean), %ld expected to differ; %ld refuse a notion as a symbol\n",
                s[COMPARABLE], s[COMPARABLE_CLEAN], s[EXPECTED_DIFFER], s[REFUSING]);
    std::printf("tables of over 1000 lengths: %ld grammars\n", s[BIG_TABLE]);
    std::printf("compared: %ld grammars, %ld disagreements\n", s[COMPARED], s[DISAGREEMENTS]);
    std::printf("expected productions: tabular %ld checked, %ld wrong; top-down %ld checked, %ld wrong\n",
                s[TABLE_CHECKED], s[TABLE_WRONG], s[TOP_DOWN_CHECKED], s[TOP_DOWN_WRONG]);
    if (s[INCONSISTENT]) std::printf("classifier inconsistencies: %ld\n", s[INCONSISTENT]);
    std::printf("productions read: %ld\n", s[PRODUCTIONS]);
    if (o.traced) std::printf("traced runs left out for long startwords: %ld\n", s[TRACE_SKIPPED]);
    long checks = s[COMPARED] + s[TABLE_CHECKED] + s[TOP_DOWN_CHECKED];
    long bad = s[DISAGREEMENTS] + s[TABLE_WRONG] + s[TOP_DOWN_WRONG] + s[INCONSISTENT];
    bool failed = bad > 0;
    std::printf("%ld passed, %ld failed\n", checks - bad, bad);
    return failed ? 1 : 0;
}
