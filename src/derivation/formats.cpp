// formats.cpp — a derivation written out, into a buffer of its own: as indented text, one
// notion a line; as a Graphviz graph, bindings on the edges; or as one JSON object. The
// tree is walked without recursion, since a derivation is as deep as its longest chain
// of steps.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "derivation/derivation.h"
#include "diagnostics/diagnostics.h"
#include "store/store.h"

namespace tlg {

// ---- The module's state, and its reset ----------------------------------------------

static char *out;
static std::size_t out_used, out_room;

// The walk: the nodes entered and not yet left, each with the next of its children.
struct Walk_Frame {
    std::size_t node, next_child;
};
static Walk_Frame *frames;
static std::size_t frame_room;

void Reset_Formats()
{
    std::free(out), std::free(frames);
    out = nullptr, frames = nullptr;
    out_used = out_room = frame_room = 0;
}

static void put_bytes(const char *text, std::size_t n)
{
    if (n == 0) return;
    if (out_used + n > out_room) {
        out_room = 2 * out_room > out_used + n ? 2 * out_room : out_used + n + 4096;
        out = (char *)Grow_Heap_Block(out, out_room, 1);
    }
    std::memcpy(out + out_used, text, n);
    out_used += n;
}

static void put(const char *text) { put_bytes(text, std::strlen(text)); }

static void put_number(long n)
{
    char digits[24];
    put_bytes(digits, (std::size_t)std::snprintf(digits, sizeof digits, "%ld", n));
}

static void put_indent(std::size_t depth)
{
    for (std::size_t i = 0; i < depth; i++) put("  ");
}

// ---- Texts ----------------------------------------------------------------------------

enum Quoting { RAW, DOT_STRING, JSON_STRING };

constexpr char EMPTY_TEXT[] = "(empty)";   // an empty notion or binding, where it would not show

// Marks as the program prints them, quoted for where they go: in a dot string a backslash
// and a quote are escaped and a control character is written as a backslash and three
// octal digits (shown as such); in a JSON string as JSON escapes them.
static void put_marks(const Derivation *d, std::size_t text, std::size_t length, Quoting quoting)
{
    for (std::size_t i = 0; i < length; i++) {
        const char *rendered = temp_Mark_To_String(d->marks[text + i]);
        for (const char *c = rendered; *c; c++) {
            unsigned char ch = (unsigned char)*c;
            char escaped[8];
            if (quoting == RAW || (ch >= ' ' && ch != '"' && ch != '\\')) {
                put_bytes(c, 1);
            } else if (quoting == DOT_STRING && ch >= ' ') {
                put_bytes("\\", 1), put_bytes(c, 1);
            } else if (quoting == DOT_STRING) {
                put_bytes(escaped, (std::size_t)std::snprintf(escaped, sizeof escaped, "\\\\%03o", ch));
            } else if (ch >= ' ') {
                put_bytes("\\", 1), put_bytes(c, 1);
            } else {
                put_bytes(escaped, (std::size_t)std::snprintf(escaped, sizeof escaped, "\\u%04x", ch));
            }
        }
    }
}

// A notion or a binding's text: where it is empty, a word says so, but in JSON.
static void put_text(const Derivation *d, std::size_t text, std::size_t length, Quoting quoting)
{
    if (length == 0 && quoting != JSON_STRING)
        put(EMPTY_TEXT);
    else
        put_marks(d, text, length, quoting);
}

static void put_sentence(const Derivation *d, Quoting quoting)
{
    put_marks(d, d->sentence, d->sentence_length, quoting);
}

// "N = plural, N' = x", or with another separator.
static void put_bindings(const Derivation *d, const Derivation_Node *node, const char *between,
                         Quoting quoting)
{
    for (std::size_t b = 0; b < node->binding_count; b++) {
        const Derivation_Binding *binding = &d->bindings[node->bindings + b];
        if (b > 0) put(between);
        put(temp_Mark_To_String(binding->metanotion));
        put(" = ");
        put_text(d, binding->text, binding->length, quoting);
    }
}

static const char *kind_name(Node_Kind kind)
{
    switch (kind) {
    case HYPERRULE_NODE: return "hyperrule";
    case EXPANSION_NODE: return "metarule";
    case STARTWORD_NODE: return "startword";
    case SYMBOL_NODE: break;
    }
    return "symbol";
}

// "hyperrule line 5", for a node that is not a leaf.
static void put_rule(const Derivation_Node *node)
{
    put(kind_name(node->kind));
    if (node->line > 0) put(" line "), put_number(node->line);
}

// ---- The walk -------------------------------------------------------------------------

// The nodes in the order of the sentence, each before its children: enter is called on
// each node as the walk comes to it, leave on each node with children once the last is
// done, with the depth of the node.
static void walk(const Derivation *d, void (*enter)(const Derivation *, std::size_t, std::size_t),
                 void (*leave)(const Derivation *, std::size_t, std::size_t))
{
    std::size_t depth = 0;
    frames = (Walk_Frame *)Grow_Heap_Block(frames, frame_room = frame_room ? frame_room : 64, sizeof *frames);
    frames[0] = Walk_Frame{d->root, 0};
    enter(d, d->root, 0);
    for (;;) {
        Walk_Frame *top = &frames[depth];
        const Derivation_Node *node = &d->nodes[top->node];
        if (top->next_child < node->child_count) {
            std::size_t child = node->children + top->next_child++;
            if (++depth == frame_room)
                frames = (Walk_Frame *)Grow_Heap_Block(frames, frame_room *= 2, sizeof *frames);
            frames[depth] = Walk_Frame{child, 0};
            enter(d, child, depth);
            continue;
        }
        if (node->child_count > 0 && leave) leave(d, top->node, depth);
        if (depth == 0) return;
        depth--;
    }
}

// ---- Text: the sentence, then one notion a line, children indented under it ---------

static void enter_text(const Derivation *d, std::size_t at, std::size_t depth)
{
    const Derivation_Node *node = &d->nodes[at];
    put_indent(depth + 1);
    put_text(d, node->text, node->length, RAW);
    if (node->kind != SYMBOL_NODE) {
        put("  [");
        put_rule(node);
        if (node->binding_count > 0) put(": "), put_bindings(d, node, ", ", RAW);
        put("]");
    }
    put("\n");
}

// ---- Graphviz: a box for each rewritten notion, the leaves as plain text in one row --

static void enter_dot(const Derivation *d, std::size_t at, std::size_t)
{
    const Derivation_Node *node = &d->nodes[at];
    put("  n"), put_number((long)at), put(" [label=\"");
    put_text(d, node->text, node->length, DOT_STRING);
    if (node->kind == SYMBOL_NODE) {
        put("\", shape=plaintext];\n");
        return;
    }
    put("\\n"), put_rule(node), put("\"];\n");
    for (std::size_t c = 0; c < node->child_count; c++) {
        put("  n"), put_number((long)at), put(" -> n"), put_number((long)(node->children + c));
        if (node->binding_count > 0) {
            put(" [label=\"");
            put_bindings(d, node, "\\n", DOT_STRING);
            put("\"]");
        }
        put(";\n");
    }
}

static void enter_leaf_rank(const Derivation *d, std::size_t at, std::size_t)
{
    if (d->nodes[at].kind == SYMBOL_NODE) put(" n"), put_number((long)at), put(";");
}

// ---- JSON: one object, one node a line ------------------------------------------------

static void enter_json(const Derivation *d, std::size_t at, std::size_t depth)
{
    const Derivation_Node *node = &d->nodes[at];
    bool first_child = depth == 0 || frames[depth - 1].next_child == 1;
    if (!first_child) put(",\n");
    put_indent(depth + 1);
    put("{\"notion\": \"");
    put_marks(d, node->text, node->length, JSON_STRING);
    put("\"");
    if (node->kind == SYMBOL_NODE) {
        put("}");
        return;
    }
    put(", \"step\": \""), put(node->kind == EXPANSION_NODE ? "expansion" : kind_name(node->kind));
    put("\", \"line\": "), put_number(node->line);
    put(", \"bindings\": {");
    for (std::size_t b = 0; b < node->binding_count; b++) {
        const Derivation_Binding *binding = &d->bindings[node->bindings + b];
        if (b > 0) put(", ");
        put("\""), put(temp_Mark_To_String(binding->metanotion)), put("\": \"");
        put_marks(d, binding->text, binding->length, JSON_STRING);
        put("\"");
    }
    put("}, \"children\": [\n");
}

static void leave_json(const Derivation *, std::size_t, std::size_t) { put("]}"); }

const char *Format_Derivation(const Derivation *d, Derivation_Format format, std::size_t *length)
{
    out_used = 0;
    switch (format) {
    case TEXT_FORMAT:
        put_sentence(d, RAW), put(".\n");
        walk(d, enter_text, nullptr);
        break;
    case DOT_FORMAT:
        put("digraph derivation {\n  label=\"");
        put_sentence(d, DOT_STRING);
        put(".\";\n  labelloc=t;\n  ordering=out;\n  node [shape=box];\n");
        walk(d, enter_dot, nullptr);
        put("  {rank=same;");
        walk(d, enter_leaf_rank, nullptr);
        put("}\n}\n");
        break;
    case JSON_FORMAT:
        put("{\"sentence\": \"");
        put_sentence(d, JSON_STRING);
        put("\", \"tree\":\n");
        walk(d, enter_json, leave_json);
        put("}\n");
        break;
    }
    *length = out_used;
    return out;
}

}  // namespace tlg
