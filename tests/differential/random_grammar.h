// random_grammar.h — the random grammars of the differential check: small metarules with
// left and right recursion, empty and ambiguous alternatives, hyperrules whose left-hand
// sides bind metanotions, and startwords made from derivations of those left-hand sides.
// The differential check runs them through tlgen; the unit tests read them directly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace random_grammar {

// ---- Marks --------------------------------------------------------------------------
// Marks as tlgen holds them: a character stands for itself; a metanotion is its capital
// letter with bit 7 set and its number of primes in bits 8 to 14.

using Mark = std::uint16_t;
constexpr int LETTERS = 26;
constexpr Mark META_BIT = 0x80;
constexpr char MARKER = 'z';        // begins every right-hand-side notion
constexpr char SEPARATOR = '|';     // stands before every bound stretch copied there

inline bool is_meta(Mark m) { return (m & META_BIT) != 0; }
inline int letter_of(Mark m) { return (m & 0x7F) - 'A'; }
inline int primes_of(Mark m) { return (m >> 8) & 0x7F; }
inline Mark meta_mark(int letter, int primes) { return (Mark)(('A' + letter) | META_BIT | (primes << 8)); }

inline std::string mark_text(Mark m)
{
    std::string text(1, is_meta(m) ? (char)('A' + letter_of(m)) : (char)m);
    if (is_meta(m)) text.append((std::size_t)primes_of(m), '\'');
    return text;
}

using Alternative = std::vector<Mark>;
using Notion = std::string;   // notions of startwords and productions hold characters only

struct Hyperrule {
    std::vector<Mark> lhs;
    std::vector<std::vector<std::vector<Mark>>> rhs;   // alternatives of notions of marks
};

struct Grammar {
    bool defined[LETTERS] = {};
    std::vector<Alternative> metarule[LETTERS];
    std::vector<int> letters;                     // in the order of the metarules
    std::vector<Hyperrule> hyperrules;
    std::vector<std::vector<Mark>> refused;       // left-hand sides of negative symbol rules
    std::vector<std::vector<Notion>> startwords;  // productions of notions
    std::string text;
};

// ---- Random numbers -----------------------------------------------------------------

struct Rng {
    std::uint64_t state;
    explicit Rng(std::uint64_t seed) : state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return (int)(next() % (std::uint64_t)n); }
    bool chance(int percent) { return below(100) < percent; }
};

// ---- Metanotion properties, as the reader computes them -----------------------------

struct Properties {
    bool finite[LETTERS] = {};
    bool nullable[LETTERS] = {};
    bool non_left_recursive[LETTERS] = {};
};

inline Properties compute_properties(const Grammar &g)
{
    Properties p;
    auto fixpoint = [&](bool *bit, auto holds, bool every) {
        for (bool again = true; again;) {
            again = false;
            for (int x : g.letters) {
                if (bit[x]) continue;
                bool result = every;
                for (const Alternative &alt : g.metarule[x])
                    if (holds(alt) != every) { result = !every; break; }
                if (result) bit[x] = again = true;
            }
        }
    };
    fixpoint(p.finite, [&](const Alternative &alt) {
        for (Mark m : alt) if (is_meta(m) && !p.finite[letter_of(m)]) return false;
        return true;
    }, false);
    fixpoint(p.nullable, [&](const Alternative &alt) {
        for (Mark m : alt) if (!is_meta(m) || !p.nullable[letter_of(m)]) return false;
        return true;
    }, false);
    fixpoint(p.non_left_recursive, [&](const Alternative &alt) {
        for (Mark m : alt) {
            if (!is_meta(m)) return true;
            if (!p.non_left_recursive[letter_of(m)]) return false;
            if (!p.nullable[letter_of(m)]) return true;
        }
        return true;
    }, true);
    return p;
}

// ---- Generating a grammar -----------------------------------------------------------

inline Mark random_terminal(Rng &r) { return (Mark)("abc"[r.below(3)]); }

inline Mark random_symbol(Rng &r, const std::vector<int> &letters)
{
    if (r.chance(55)) return random_terminal(r);
    return meta_mark(letters[r.below((int)letters.size())], 0);
}

// Most grammars are small; wide ones have more metanotions, longer alternatives and
// left-hand sides, and more metanotions that can produce nothing in front of others.
struct Profile {
    int letters;          // 2 to 1 + letters metanotions
    int alternatives;     // 1 to this many per metarule
    int symbols;          // at most this many in a free-form alternative
    int empty;            // percent of empty alternatives
    int hyperrules;       // 1 to this many
    int lhs;              // 1 to this many marks in a left-hand side
};
constexpr Profile SMALL{3, 3, 3, 14, 3, 4}, WIDE{5, 4, 5, 25, 5, 6};

inline Alternative random_alternative(Rng &r, const std::vector<int> &letters, int self, const Profile &profile)
{
    Alternative alt;
    Mark me = meta_mark(self, 0);
    auto some = [&](int at_most) {
        for (int i = 1 + r.below(at_most); i > 0; i--) alt.push_back(random_symbol(r, letters));
    };
    if (r.chance(profile.empty)) return alt;
    int shape = r.below(100);
    if (shape < 18) {                        // left recursion
        alt.push_back(me);
        some(2);
    } else if (shape < 32) {                 // right recursion
        some(2);
        alt.push_back(me);
    } else if (shape < 42) {                 // left recursion behind other metanotions
        for (int i = 1 + r.below(profile.symbols > 3 ? 2 : 1); i > 0; i--)
            alt.push_back(meta_mark(letters[r.below((int)letters.size())], 0));
        alt.push_back(me);
        alt.push_back(random_terminal(r));
    } else if (shape < 46) {                 // two of itself: ambiguous
        alt.push_back(me);
        alt.push_back(me);
    } else {
        some(profile.symbols);
    }
    return alt;
}

// The shortest height of a derivation of each letter, to end random derivations.
inline std::vector<int> derivation_heights(const Grammar &g)
{
    std::vector<int> h(LETTERS, 1 << 20);
    for (bool again = true; again;) {
        again = false;
        for (int x : g.letters)
            for (const Alternative &alt : g.metarule[x]) {
                int height = 1;
                for (Mark m : alt) if (is_meta(m)) height = std::max(height, h[letter_of(m)] + 1);
                if (height < h[x]) h[x] = height, again = true;
            }
    }
    return h;
}

// How long random derivations may grow: most startwords are short; some are long enough
// to make the table of lengths and its pool of cells grow.
struct Limits {
    std::size_t length;   // marks of one derivation
    int choose_short;     // depth from which the shortest alternative is taken
    int depth;
    std::size_t notion;   // marks of a startword notion
};
constexpr Limits SHORT{10, 4, 12, 9}, LONG{40, 9, 30, 36};

inline bool derive(const Grammar &g, const std::vector<int> &heights, Rng &r, int x, int depth,
            std::string &out, const Limits &limits)
{
    if (out.size() > limits.length || depth > limits.depth) return false;
    const std::vector<Alternative> &alts = g.metarule[x];
    const Alternative *pick = &alts[r.below((int)alts.size())];
    if (depth >= limits.choose_short) {
        int best = 1 << 30;
        for (const Alternative &alt : alts) {
            int height = 0;
            for (Mark m : alt) if (is_meta(m)) height = std::max(height, heights[letter_of(m)]);
            if (height < best) best = height, pick = &alt;
        }
    }
    for (Mark m : *pick) {
        if (is_meta(m)) {
            if (!derive(g, heights, r, letter_of(m), depth + 1, out, limits)) return false;
        } else {
            out.push_back((char)m);
        }
    }
    return true;
}

// A notion that the left-hand side can match, from random derivations of its metanotions.
inline Notion instance_of(const Grammar &g, const std::vector<int> &heights, Rng &r,
                   const std::vector<Mark> &lhs, const Limits &limits)
{
    std::map<Mark, std::string> bound;
    Notion notion;
    for (Mark m : lhs) {
        if (!is_meta(m)) { notion.push_back((char)m); continue; }
        auto it = bound.find(m);
        if (it == bound.end()) {
            std::string text;
            for (int tries = 0; tries < 4; tries++) {
                text.clear();
                if (derive(g, heights, r, letter_of(m), 0, text, limits)) break;
            }
            it = bound.emplace(m, text).first;
        }
        notion += it->second;
    }
    if (notion.size() > limits.notion) notion.resize(limits.notion);
    return notion;
}

inline Notion random_notion(Rng &r, int at_most)
{
    Notion n;
    for (int i = r.below(at_most + 1); i > 0; i--) n.push_back((char)random_terminal(r));
    return n;
}

inline void mutate(Rng &r, Notion &n)
{
    int kind = r.below(3);
    if (kind == 0 || n.empty()) n.insert(n.begin() + r.below((int)n.size() + 1), (char)random_terminal(r));
    else if (kind == 1) n.erase(n.begin() + r.below((int)n.size()));
    else n[r.below((int)n.size())] = (char)random_terminal(r);
}

inline std::string render(const Grammar &g)
{
    std::string t;
    auto marks = [&](const std::vector<Mark> &ms) {
        for (Mark m : ms) t += mark_text(m);
    };
    for (int x : g.letters) {
        t += mark_text(meta_mark(x, 0)) + " ::";
        for (std::size_t i = 0; i < g.metarule[x].size(); i++) {
            t += i == 0 ? " " : "; ";
            for (std::size_t k = 0; k < g.metarule[x][i].size(); k++) {
                if (k > 0) t += ' ';
                t += mark_text(g.metarule[x][i][k]);
            }
        }
        t += ".\n";
    }
    t += ".\n";
    for (const Hyperrule &h : g.hyperrules) {
        for (std::size_t k = 0; k < h.lhs.size(); k++) {
            if (k > 0) t += ' ';
            t += mark_text(h.lhs[k]);
        }
        t += " :";
        for (std::size_t a = 0; a < h.rhs.size(); a++) {
            t += a == 0 ? " " : "; ";
            for (std::size_t n = 0; n < h.rhs[a].size(); n++) {
                if (n > 0) t += ", ";
                marks(h.rhs[a][n]);
            }
        }
        t += ".\n";
    }
    for (const std::vector<Mark> &lhs : g.refused) {
        for (std::size_t k = 0; k < lhs.size(); k++) {
            if (k > 0 && (is_meta(lhs[k]) || is_meta(lhs[k - 1]))) t += ' ';
            t += mark_text(lhs[k]);
        }
        t += " : -.\n";
    }
    t += ".\n";
    for (std::size_t s = 0; s < g.startwords.size(); s++) {
        if (s > 0) t += "; ";
        for (std::size_t n = 0; n < g.startwords[s].size(); n++) {
            if (n > 0) t += ", ";
            t += g.startwords[s][n];
        }
    }
    t += ".\n";
    return t;
}

inline Grammar generate(std::uint64_t seed, std::uint64_t index)
{
    Rng r(seed * 0x100000001B3ull ^ (index + 1) * 0xC2B2AE3D27D4EB4Full);
    Grammar g;
    std::vector<int> pool(LETTERS);
    for (int i = 0; i < LETTERS; i++) pool[i] = i;
    const Profile &profile = r.chance(25) ? WIDE : SMALL;
    int count = 2 + r.below(profile.letters);
    for (int i = 0; i < count; i++) {
        int at = i + r.below(LETTERS - i);
        std::swap(pool[i], pool[at]);
        g.letters.push_back(pool[i]);
    }
    for (int x : g.letters) {
        g.defined[x] = true;
        for (int a = 1 + r.below(profile.alternatives); a > 0; a--)
            g.metarule[x].push_back(random_alternative(r, g.letters, x, profile));
    }
    // Every metanotion needs a finite production, or the grammar is refused.
    for (;;) {
        Properties p = compute_properties(g);
        int missing = -1;
        for (int x : g.letters) if (!p.finite[x]) { missing = x; break; }
        if (missing < 0) break;
        Alternative alt{random_terminal(r)};
        if (r.chance(40)) alt.push_back(random_terminal(r));
        g.metarule[missing].push_back(alt);
    }
    // Grammars with long startwords get metanotions for every string, grown at either end,
    // so that their tables hold many lengths.
    const Limits &limits = r.chance(10) ? LONG : SHORT;
    if (&limits == &LONG && r.chance(70)) {
        int fresh[3], found = 0;
        for (int x = r.below(LETTERS); found < 3; x = (x + 7) % LETTERS)
            if (!g.defined[x] && std::find(fresh, fresh + found, x) == fresh + found) fresh[found++] = x;
        Mark any = meta_mark(fresh[0], 0), left = meta_mark(fresh[1], 0), right = meta_mark(fresh[2], 0);
        g.metarule[fresh[0]] = {{'a'}, {'b'}, {'c'}};
        g.metarule[fresh[1]] = {{}, {left, any}};
        g.metarule[fresh[2]] = {{}, {any, right}};
        for (int x : fresh) g.defined[x] = true, g.letters.push_back(x);
    }

    for (int h = 1 + r.below(profile.hyperrules); h > 0; h--) {
        Hyperrule rule;
        int length = 1 + r.below(profile.lhs);
        for (int k = 0; k < length; k++) {
            if (!rule.lhs.empty() && r.chance(15)) {       // the same metanotion again
                std::vector<Mark> metas;
                for (Mark m : rule.lhs) if (is_meta(m)) metas.push_back(m);
                if (!metas.empty()) { rule.lhs.push_back(metas[r.below((int)metas.size())]); continue; }
            }
            if (r.chance(30)) rule.lhs.push_back(random_terminal(r));
            else {
                int primes = r.chance(70) ? 0 : r.chance(65) ? 1 : 2;
                rule.lhs.push_back(meta_mark(g.letters[r.below((int)g.letters.size())], primes));
            }
        }
        std::vector<Mark> metas;
        for (Mark m : rule.lhs)
            if (is_meta(m) && std::find(metas.begin(), metas.end(), m) == metas.end()) metas.push_back(m);
        int rule_number = (int)g.hyperrules.size() + 1;
        for (int a = r.chance(75) ? 1 : 2; a > 0; a--) {
            std::vector<std::vector<Mark>> alt;
            int notions = r.chance(80) ? 1 : 2;
            for (int n = 0; n < notions; n++) {
                std::vector<Mark> notion{(Mark)MARKER, (Mark)('0' + rule_number),
                                         (Mark)('a' + (int)rule.rhs.size()), (Mark)('0' + n)};
                for (Mark m : metas) {
                    if (notions > 1 && r.chance(40)) continue;   // some bindings stay unseen
                    if (notions == 1 && r.chance(8)) continue;
                    notion.push_back((Mark)SEPARATOR);
                    notion.push_back(m);
                }
                alt.push_back(notion);
            }
            rule.rhs.push_back(alt);
        }
        g.hyperrules.push_back(rule);
    }

    // Negative symbol rules: some refuse a right-hand-side notion by the stretch bound in
    // it, some refuse a startword notion that no hyperrule rewrote.
    for (int k = r.chance(45) ? 1 + r.below(2) : 0; k > 0; k--) {
        std::vector<Mark> lhs;
        auto some_metanotion = [&](Mark like) {
            int letter = is_meta(like) && r.chance(50) ? letter_of(like) : g.letters[r.below((int)g.letters.size())];
            return meta_mark(letter, r.chance(80) ? 0 : 1);
        };
        if (r.chance(60)) {
            // the shape of a right-hand-side notion, its stretches under other metanotions
            const Hyperrule &h = g.hyperrules[r.below((int)g.hyperrules.size())];
            const auto &alt = h.rhs[r.below((int)h.rhs.size())];
            for (Mark m : alt[r.below((int)alt.size())]) lhs.push_back(is_meta(m) ? some_metanotion(m) : m);
        } else {
            for (int i = 1 + r.below(2); i > 0; i--)
                lhs.push_back(r.chance(30) ? random_terminal(r) : some_metanotion(0));
        }
        g.refused.push_back(lhs);
    }

    std::vector<int> heights = derivation_heights(g);
    for (int s = 1 + r.below(3); s > 0; s--) {
        std::vector<Notion> production;
        for (int n = r.chance(75) ? 1 : 2; n > 0; n--) {
            int kind = r.below(100);
            Notion notion;
            if (kind < 62) {
                notion = instance_of(g, heights, r, g.hyperrules[r.below((int)g.hyperrules.size())].lhs, limits);
            } else if (kind < 82) {
                notion = instance_of(g, heights, r, g.hyperrules[r.below((int)g.hyperrules.size())].lhs, limits);
                mutate(r, notion);
            } else {
                notion = random_notion(r, 4);
            }
            production.push_back(notion);
        }
        g.startwords.push_back(production);
    }
    if (&limits == &LONG) {
        Notion notion;
        for (int i = 20 + r.below(17); i > 0; i--) notion.push_back((char)random_terminal(r));
        g.startwords.push_back({notion});
    }
    g.text = render(g);
    return g;
}

}  // namespace random_grammar
