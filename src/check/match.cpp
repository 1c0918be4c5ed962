// match.cpp — what the notions of a grammar can match, and what follows from it: which
// hyperrules a notion of a right-hand side or of the startwords may match, which
// hyperrules no notion reachable from the startwords can match, and the notions that
// match none although a notion one letter away would.
//
// Whether a notion with metanotions matches a left-hand side with metanotions is not
// decidable in general, so the question is answered over a sound over-approximation:
// each metanotion stands for any string of the marks it can produce that begins with a
// mark it can begin with and ends with one it can end with (the same metanotion twice is
// not held to the same text). Where the approximation finds no common string, there is
// none: only that is reported. Where it finds one, the notion "may match".
#include <algorithm>
#include <bitset>
#include <cstdio>
#include <unordered_map>

#include "check/check.h"

namespace tlg {

typedef std::bitset<128> Mark_Set;   // plain marks: a metanotion never stands in one

// What the approximation knows of the strings of one letter's metarule.
struct Letter_Strings {
    Mark_Set marks, first, last;
    bool nullable;
    bool some;   // it produces some string at all
};

// A notion or a left-hand side: its marks in order, each plain or a metanotion.
struct Pattern {
    std::vector<Mark> marks;
    bool plain;     // no metanotion
    bool unknown;   // beyond the approximation (a blank, a 0 mark): may match anything
};

// Left-hand sides by their plain marks up to their first metanotion: a tree of those
// beginnings, each node with the left-hand sides whose beginning ends there.
struct Prefix_Node {
    std::vector<int> rules;
    std::vector<std::pair<Mark, int>> children;
};

// An edit of one plain mark of a notion: what is done, where, and with which mark.
enum Edit_Kind { EDIT_DROP, EDIT_SWAP, EDIT_CHANGE, EDIT_ADD };
struct Edit {
    Edit_Kind kind;
    std::size_t at;
    Mark mark;
};

// What was found for a notion that matches nothing: an edit that lets it match, and the
// first hyperrule it then matches, or rule -1.
struct Slip {
    int rule;
    Edit edit;
};

struct Matching {
    Check_Work *work;
    Letter_Strings letters[LETTERS];
    std::vector<Pattern> lhs;        // of each hyperrule; empty for symbol rules
    std::vector<Prefix_Node> nodes;  // nodes[0] is the root
    std::unordered_map<unsigned long long, int> child;   // (node, mark) to node
    std::unordered_map<std::u16string, std::vector<int>> known;   // matches by marks
    Mark_Set lhs_marks;              // the plain marks of the left-hand sides
    std::unordered_map<std::u16string, Slip> slips;   // by the marks of a notion
};

constexpr long PRODUCT_BUDGET = 1 << 20;      // states of one comparison; past it, "may match"
constexpr int SUGGESTION_PLAIN_MARKS = 3;     // a notion this short is not taken for a slip
constexpr int VARIANTS_BUDGET = 20000;        // variants of one notion tried at most

// ---- The strings of the metanotions ---------------------------------------------------

static Mark_Set all_marks() { return Mark_Set().set(); }

// Least fixpoint over the alternatives that produce something: the marks each letter
// can produce, begin and end with, and whether it can produce nothing.
static void summarize_letters(Matching *m)
{
    const Check_Result *result = m->work->result;
    for (int index = 0; index < LETTERS; index++) {
        Letter_Strings &s = m->letters[index];
        s = Letter_Strings{};
        const Check_Metanotion &meta = result->metanotions[index];
        if (meta.metarule < 0) s = Letter_Strings{all_marks(), all_marks(), all_marks(), true, true};
        else s.nullable = meta.nullable, s.some = meta.finite;
    }
    bool changed = true;
    while (changed) {
        changed = false;
        for (const Check_Stored_Rule &rule : m->work->metarule_marks) {
            Letter_Strings &s = m->letters[result->metarules[rule.record].letter];
            if (!s.some) continue;
            Letter_Strings before = s;
            const Mark *marks = m->work->marks.data();
            for (std::size_t alt = rule.first + 3; alt < rule.past;) {
                std::size_t end = alt;
                while (!EOA(marks[end])) end++;
                bool productive = true;
                for (std::size_t at = alt; at < end; at++)
                    if (Is_Metanotion(marks[at]) && !m->letters[Meta_Index(marks[at])].some) productive = false;
                if (productive) {
                    for (std::size_t at = alt; at < end; at++) {
                        if (Is_Metanotion(marks[at])) s.marks |= m->letters[Meta_Index(marks[at])].marks;
                        else s.marks.set(marks[at] & 127);
                    }
                    for (std::size_t at = alt; at < end; at++) {
                        if (!Is_Metanotion(marks[at])) {
                            s.first.set(marks[at] & 127);
                            break;
                        }
                        s.first |= m->letters[Meta_Index(marks[at])].first;
                        if (!m->letters[Meta_Index(marks[at])].nullable) break;
                    }
                    for (std::size_t at = end; at > alt; at--) {
                        if (!Is_Metanotion(marks[at - 1])) {
                            s.last.set(marks[at - 1] & 127);
                            break;
                        }
                        s.last |= m->letters[Meta_Index(marks[at - 1])].last;
                        if (!m->letters[Meta_Index(marks[at - 1])].nullable) break;
                    }
                }
                alt = end + 1;
            }
            if (s.marks != before.marks || s.first != before.first || s.last != before.last) changed = true;
        }
    }
}

static Pattern make_pattern(const Matching *m, const Mark *from, const Mark *to)
{
    Pattern p{std::vector<Mark>(from, to), true, false};
    for (Mark mark : p.marks) {
        if (Is_Metanotion(mark)) {
            p.plain = false;
            const Letter_Strings &s = m->letters[Meta_Index(mark)];
            if (s.marks.test(0) || s.marks.test(BLANK)) p.unknown = true;
        } else if (mark == END_MARK || mark == BLANK) {
            p.unknown = true;
        }
    }
    return p;
}

// ---- One notion against one left-hand side -----------------------------------------------
// Each pattern is read by a small automaton: before its mark i (phase 0), or inside the
// metanotion i with its last mark one it may end with (phase 1) or not (phase 2). The two
// automata run side by side over the marks they can both read.

struct Move {
    Mark_Set marks;
    int to;   // the state reached
};

static int state_of(int i, int phase) { return i * 3 + phase; }

// The states reached from state without reading a mark.
static void closure(const Matching *m, const Pattern &p, int state, std::vector<int> *out)
{
    out->clear();
    out->push_back(state);
    for (std::size_t k = 0; k < out->size(); k++) {
        int s = (*out)[k], i = s / 3, phase = s % 3;
        if (i >= (int)p.marks.size()) continue;
        Mark mark = p.marks[i];
        if (!Is_Metanotion(mark)) continue;
        if ((phase == 0 && m->letters[Meta_Index(mark)].nullable) || phase == 1) {
            int next = state_of(i + 1, 0);
            if (std::find(out->begin(), out->end(), next) == out->end()) out->push_back(next);
        }
    }
}

// The moves from one state over one mark, split by whether the mark may end a metanotion.
static int moves(const Matching *m, const Pattern &p, int state, Move out[2])
{
    int i = state / 3, phase = state % 3;
    if (i >= (int)p.marks.size()) return 0;
    Mark mark = p.marks[i];
    if (!Is_Metanotion(mark)) {
        if (phase != 0) return 0;
        out[0].marks.reset();
        out[0].marks.set(mark & 127);
        out[0].to = state_of(i + 1, 0);
        return 1;
    }
    const Letter_Strings &s = m->letters[Meta_Index(mark)];
    Mark_Set can = phase == 0 ? s.first : s.marks;
    out[0] = Move{can & s.last, state_of(i, 1)};
    out[1] = Move{can & ~s.last, state_of(i, 2)};
    return 2;
}

// Whether some string of a is one of b. Marks of a at the places in pinned (plain marks)
// must be read against plain marks of b.
static bool may_match(const Matching *m, const Pattern &a, const Pattern &b,
                      const std::vector<std::size_t> &pinned = {})
{
    if (a.unknown || b.unknown) return true;
    if (a.plain && b.plain) return a.marks == b.marks;
    long width = 3 * ((long)b.marks.size() + 1);
    long states = 3 * ((long)a.marks.size() + 1) * width;
    if (states > PRODUCT_BUDGET) return true;
    int end_a = state_of((int)a.marks.size(), 0), end_b = state_of((int)b.marks.size(), 0);
    std::vector<char> seen((std::size_t)states, 0);
    std::vector<long> queue{0};
    seen[0] = 1;
    std::vector<int> close_a, close_b;
    for (std::size_t k = 0; k < queue.size(); k++) {
        closure(m, a, (int)(queue[k] / width), &close_a);
        closure(m, b, (int)(queue[k] % width), &close_b);
        for (int sa : close_a)
            for (int sb : close_b) {
                if (sa == end_a && sb == end_b) return true;
                Move move_a[2], move_b[2];
                int na = moves(m, a, sa, move_a), nb = moves(m, b, sb, move_b);
                if (na == 1 && nb == 2 && std::find(pinned.begin(), pinned.end(), (std::size_t)(sa / 3)) != pinned.end())
                    continue;
                for (int x = 0; x < na; x++)
                    for (int y = 0; y < nb; y++) {
                        if ((move_a[x].marks & move_b[y].marks).none()) continue;
                        long next = move_a[x].to * width + move_b[y].to;
                        if (!seen[(std::size_t)next]) seen[(std::size_t)next] = 1, queue.push_back(next);
                    }
            }
    }
    return false;
}

// ---- The left-hand sides by their beginnings --------------------------------------------

static int child_of(const Matching *m, int node, Mark mark)
{
    auto found = m->child.find(((unsigned long long)node << 16) | mark);
    return found == m->child.end() ? -1 : found->second;
}

static void index_lhs(Matching *m, int rule)
{
    int node = 0;
    for (Mark mark : m->lhs[rule].marks) {
        if (Is_Metanotion(mark)) break;
        m->lhs_marks.set(mark & 127);
        int next = child_of(m, node, mark);
        if (next < 0) {
            next = (int)m->nodes.size();
            m->nodes.push_back(Prefix_Node{});
            m->nodes[node].children.push_back({mark, next});
            m->child[((unsigned long long)node << 16) | mark] = next;
        }
        node = next;
    }
    m->nodes[node].rules.push_back(rule);
    for (Mark mark : m->lhs[rule].marks)
        if (Is_Metanotion(mark)) m->lhs_marks |= m->letters[Meta_Index(mark)].marks;
}

static void collect_below(const Matching *m, int node, std::vector<int> *rules)
{
    for (const auto &edge : m->nodes[node].children) {
        const std::vector<int> &here = m->nodes[edge.second].rules;
        rules->insert(rules->end(), here.begin(), here.end());
        collect_below(m, edge.second, rules);
    }
}

// The marks that may come first from the pattern's mark i on, and whether it can end
// there without any.
static Mark_Set first_from(const Matching *m, const Pattern &p, std::size_t i, bool *can_end)
{
    Mark_Set first;
    for (; i < p.marks.size(); i++) {
        Mark mark = p.marks[i];
        if (!Is_Metanotion(mark)) {
            first.set(mark & 127);
            *can_end = false;
            return first;
        }
        first |= m->letters[Meta_Index(mark)].first;
        if (!m->letters[Meta_Index(mark)].nullable) {
            *can_end = false;
            return first;
        }
    }
    *can_end = true;
    return first;
}

// The left-hand sides the notion may match, in the grammar's order; pinned as for
// may_match.
static std::vector<int> matches_of(const Matching *m, const Pattern &notion, const std::vector<std::size_t> &pinned = {})
{
    std::vector<int> candidates, found;
    if (notion.unknown) {
        for (int rule = 0; rule < (int)m->lhs.size(); rule++)
            if (m->work->result->hyperrules[rule].symbol == 0) found.push_back(rule);
        return found;
    }
    int node = 0;
    std::size_t i = 0;
    for (;; i++) {
        const std::vector<int> &here = m->nodes[node].rules;
        candidates.insert(candidates.end(), here.begin(), here.end());
        if (i == notion.marks.size() || Is_Metanotion(notion.marks[i])) break;
        node = child_of(m, node, notion.marks[i]);
        if (node < 0) break;
    }
    if (node >= 0 && i < notion.marks.size()) {
        bool can_end;
        Mark_Set first = first_from(m, notion, i, &can_end);
        for (const auto &edge : m->nodes[node].children)
            if (first.test(edge.first & 127)) {
                const std::vector<int> &here = m->nodes[edge.second].rules;
                candidates.insert(candidates.end(), here.begin(), here.end());
                collect_below(m, edge.second, &candidates);
            }
    }
    std::sort(candidates.begin(), candidates.end());
    for (int rule : candidates)
        if (may_match(m, notion, m->lhs[rule], pinned)) found.push_back(rule);
    return found;
}

static const std::vector<int> &known_matches(Matching *m, const Pattern &notion)
{
    std::u16string key(notion.marks.begin(), notion.marks.end());
    auto found = m->known.find(key);
    if (found != m->known.end()) return found->second;
    return m->known[key] = matches_of(m, notion);
}

// ---- The notes of slips ---------------------------------------------------------------

// The text of a mark written into a suggestion: a character the reader would take for
// something else is escaped.
static std::string written(Mark mark)
{
    char c = (char)mark;
    if ((c >= 'A' && c <= 'Z') || c == ',' || c == '.' || c == ':' || c == ';' || c == '#' || c == '\'' ||
        c == '\\' || c == ' ')
        return std::string("\\") + c;
    return std::string(1, c);
}

// A slip is in the marks a hyperrule spells out, not in what its metanotions stand for:
// the marks the edit makes, or the one before a mark dropped, are read against plain
// marks of the left-hand side.
static std::vector<std::size_t> pinned_by(const Edit &e)
{
    switch (e.kind) {
    case EDIT_DROP: return {e.at > 0 ? e.at - 1 : 0};
    case EDIT_SWAP: return {e.at, e.at + 1};
    default: return {e.at};
    }
}

static Pattern edited(const Matching *m, const Pattern &p, const Edit &e)
{
    std::vector<Mark> marks = p.marks;
    switch (e.kind) {
    case EDIT_DROP: marks.erase(marks.begin() + (long)e.at); break;
    case EDIT_SWAP: std::swap(marks[e.at], marks[e.at + 1]); break;
    case EDIT_CHANGE: marks[e.at] = e.mark; break;
    case EDIT_ADD: marks.insert(marks.begin() + (long)e.at, e.mark); break;
    }
    return make_pattern(m, marks.data(), marks.data() + marks.size());
}

// The notion's text with the edit made, from the text of its marks as written.
static std::string edited_text(const Check_Work *work, const std::vector<long> &tokens, const Edit &e)
{
    std::vector<std::string> pieces;
    std::vector<bool> blank_before;
    for (std::size_t i = 0; i < tokens.size(); i++) {
        const Check_Token &token = work->tokens[tokens[i]];
        pieces.push_back(std::string(work->text + token.offset, token.end_offset - token.offset));
        blank_before.push_back(i > 0 && work->tokens[tokens[i - 1]].end_offset < token.offset);
    }
    switch (e.kind) {
    case EDIT_DROP: pieces[e.at].clear(); break;
    case EDIT_SWAP: std::swap(pieces[e.at], pieces[e.at + 1]); break;
    case EDIT_CHANGE: pieces[e.at] = written(e.mark); break;
    case EDIT_ADD: {
        // A mark added behind a metanotion is set apart from it, as the reader sees it.
        bool apart = e.at > 0 && Is_Metanotion(work->tokens[tokens[e.at - 1]].mark);
        std::string mark = written(e.mark);
        if (apart) mark.insert(mark.begin(), ' ');
        if (e.at < pieces.size()) pieces[e.at] = mark + pieces[e.at];
        else pieces.back() += mark;
        break;
    }
    }
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); i++) {
        if (blank_before[i] && !text.empty() && text.back() != ' ') text += ' ';
        text += pieces[i];
    }
    return text;
}

// The edits worth trying, in order: where the notion's beginning leaves every left-hand
// side behind and no rule begins with a metanotion, only edits up to that mark can help.
static std::vector<Edit> edits_of(const Matching *m, const Pattern &p)
{
    std::size_t reach = p.marks.size();
    int node = 0;
    bool rules_on_the_way = false;
    for (std::size_t i = 0; i < p.marks.size() && !Is_Metanotion(p.marks[i]); i++) {
        rules_on_the_way = rules_on_the_way || !m->nodes[node].rules.empty();
        node = child_of(m, node, p.marks[i]);
        if (node < 0) {
            if (!rules_on_the_way) reach = i + 1;
            break;
        }
    }
    std::vector<Edit> edits;
    for (std::size_t at = 0; at <= p.marks.size() && at <= reach; at++) {
        bool plain = at < p.marks.size() && !Is_Metanotion(p.marks[at]);
        if (plain) edits.push_back(Edit{EDIT_DROP, at, 0});
        if (plain && at + 1 < p.marks.size() && !Is_Metanotion(p.marks[at + 1]) && p.marks[at] != p.marks[at + 1])
            edits.push_back(Edit{EDIT_SWAP, at, 0});
        for (Mark c = 'a'; c <= 'z' || (c > 'z' && c < 128); c++) {
            if (!m->lhs_marks.test(c) || c == BLANK) continue;
            if (plain && c != p.marks[at]) edits.push_back(Edit{EDIT_CHANGE, at, c});
            edits.push_back(Edit{EDIT_ADD, at, c});
        }
        for (Mark c = '!'; c < 'a'; c++) {
            if (!m->lhs_marks.test(c) || (c >= 'A' && c <= 'Z')) continue;
            if (plain && c != p.marks[at]) edits.push_back(Edit{EDIT_CHANGE, at, c});
            edits.push_back(Edit{EDIT_ADD, at, c});
        }
    }
    return edits;
}

// Whether the notion may stand as a symbol for some other reason than the symbol rules:
// a positive rule, or a negative one it may match, decide it.
static bool decided_by_symbol_rules(const Matching *m, const Pattern &notion)
{
    const std::vector<Check_Hyperrule> &rules = m->work->result->hyperrules;
    for (std::size_t rule = 0; rule < rules.size(); rule++) {
        if (rules[rule].symbol == '+') return true;
        if (rules[rule].symbol == '-' && may_match(m, notion, m->lhs[rule])) return true;
    }
    return false;
}

// The slip of a notion that matches nothing, where it is worth looking for one.
static Slip slip_of(const Matching *m, const Pattern &p)
{
    Slip slip{-1, Edit{}};
    int plain = 0;
    for (Mark mark : p.marks) {
        if (Is_Metanotion(mark) && !m->letters[Meta_Index(mark)].some) return slip;
        plain += !Is_Metanotion(mark);
    }
    if (plain < SUGGESTION_PLAIN_MARKS || p.unknown || decided_by_symbol_rules(m, p)) return slip;
    std::vector<Edit> edits = edits_of(m, p);
    int tried = 0;
    for (const Edit &e : edits) {
        if (++tried > VARIANTS_BUDGET) break;
        Pattern variant = edited(m, p, e);
        std::vector<std::size_t> pinned = pinned_by(e);
        if (e.kind == EDIT_DROP && (variant.marks.empty() || Is_Metanotion(variant.marks[pinned[0]]))) continue;
        std::vector<int> found = matches_of(m, variant, pinned);
        if (!found.empty() && (slip.rule < 0 || found[0] < slip.rule)) slip.rule = found[0], slip.edit = e;
    }
    return slip;
}

static void note_slip(Matching *m, const Check_Notion &notion, const Pattern &p, const std::vector<long> &tokens)
{
    std::u16string key(p.marks.begin(), p.marks.end());
    auto known = m->slips.find(key);
    if (known == m->slips.end()) known = m->slips.emplace(key, slip_of(m, p)).first;
    int best_rule = known->second.rule;
    Edit best = known->second.edit;
    if (best_rule < 0) return;
    char line[32];
    std::snprintf(line, sizeof line, "%ld", m->work->result->hyperrules[best_rule].span.line);
    Add_Report(m->work, notion.span, CHECK_NOTE,
               "`" + notion.text + "` matches no hyperrule and will be printed as it stands; did you mean `" +
                   edited_text(m->work, tokens, best) + "` (line " + line + ")?");
}

// ---- The whole grammar ----------------------------------------------------------------

void Analyse_Matches(Check_Work *work)
{
    Matching matching{};
    Matching *m = &matching;
    m->work = work;
    Check_Result *result = work->result;
    summarize_letters(m);
    m->nodes.push_back(Prefix_Node{});
    m->lhs.resize(result->hyperrules.size());
    for (const Check_Stored_Rule &rule : work->hyperrule_marks) {
        const Mark *marks = work->marks.data();
        std::size_t colon = rule.first;
        while (marks[colon] != COLON) colon++;
        m->lhs[rule.record] = make_pattern(m, marks + rule.first, marks + colon);
        if (result->hyperrules[rule.record].symbol == 0) index_lhs(m, rule.record);
    }
    // Each notion, with the marks it was written with.
    std::vector<Pattern> patterns;
    std::vector<std::vector<long>> notion_tokens;
    std::size_t notion = 0;
    auto take_notions = [&](const Check_Stored_Rule &rule, bool rhs) {
        std::size_t first = rule.first;
        if (rhs) {
            while (work->marks[first] != COLON) first++;
            first++;
        }
        std::size_t begin = first;
        for (std::size_t at = first; at < rule.past; at++) {
            Mark mark = work->marks[at];
            if (mark != COMMA && mark != SEMICOLON && mark != POINT) continue;
            patterns.push_back(make_pattern(m, work->marks.data() + begin, work->marks.data() + at));
            notion_tokens.push_back(std::vector<long>(work->mark_token.begin() + (long)begin,
                                                      work->mark_token.begin() + (long)at));
            begin = at + 1;
            notion++;
        }
    };
    for (const Check_Stored_Rule &rule : work->hyperrule_marks)
        if (result->hyperrules[rule.record].symbol == 0) take_notions(rule, true);
    take_notions(work->startword_marks, false);
    for (std::size_t i = 0; i < result->notions.size() && i < patterns.size(); i++) {
        Check_Notion &record = result->notions[i];
        record.matches = known_matches(m, patterns[i]);
        record.match = patterns[i].unknown ? MATCH_UNKNOWN : record.matches.empty() ? MATCH_NONE : MATCH_SOME;
        record.exact = patterns[i].plain;
        for (int rule : record.matches) record.exact = record.exact && m->lhs[rule].plain;
    }
    // The hyperrules that notions reachable from the startwords may match.
    std::vector<std::vector<int>> notions_of(result->hyperrules.size());
    std::vector<int> reached;
    for (std::size_t i = 0; i < result->notions.size(); i++) {
        if (result->notions[i].rule >= 0) notions_of[result->notions[i].rule].push_back((int)i);
        else reached.push_back((int)i);
    }
    for (std::size_t k = 0; k < reached.size(); k++)
        for (int rule : result->notions[reached[k]].matches)
            if (!result->hyperrules[rule].used) {
                result->hyperrules[rule].used = true;
                reached.insert(reached.end(), notions_of[rule].begin(), notions_of[rule].end());
            }
    // A left-hand side that begins with a metanotion is a pattern over the notions other
    // rules make; that none of them comes is left unsaid.
    for (std::size_t i = 0; i < result->hyperrules.size(); i++) {
        Check_Hyperrule &rule = result->hyperrules[i];
        if (rule.symbol == 0 && !rule.used && !m->lhs[i].marks.empty() && !Is_Metanotion(m->lhs[i].marks[0]))
            Add_Report(work, rule.lhs_span, CHECK_WARNING,
                       "hyperrule `" + rule.lhs + "` is never used: no notion reachable from the startwords can match it");
    }
    for (std::size_t i = 0; i < result->notions.size() && i < patterns.size(); i++)
        if (result->notions[i].match == MATCH_NONE) note_slip(m, result->notions[i], patterns[i], notion_tokens[i]);
}

}  // namespace tlg
