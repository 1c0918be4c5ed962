#!/usr/bin/env python3
"""derivation_check.py PROGRAM GRAMMAR... -- what every derivation must be, over many
grammars: for each of the first lines a run prints, with the table of lengths and with
the top-down recognizer, the derivation asked for by the line's number

 - in JSON holds the line without its point as the sentence, and its leaves, joined by
   blanks, are that sentence;
 - as text begins with the line;
 - in dot is a graph Graphviz's dot accepts (where dot is installed);

and the derivation asked for by the line's text is that of the first line with that
text. Where both recognizers print the same lines, they give the same derivations,
perhaps in another order where a sentence has several. A production that holds a
newline is not one line of the output, and is left out.
"""
import json
import re
import shutil
import subprocess
import sys

LINES = 8            # lines of each run explained
LIMIT = 20           # seconds a run may take
PRODUCTION = re.compile(rb"^ *[0-9]+\.[0-9]{2} sec: (.*)$")

program, grammars = sys.argv[1], sys.argv[2:]
dot = shutil.which("dot")
failures = []
checked = 0


def run(*arguments):
    try:
        done = subprocess.run([program, *arguments], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=LIMIT)
        return done.returncode, done.stdout
    except subprocess.TimeoutExpired as stopped:
        return None, stopped.stdout or b""


def printed_lines(options, grammar):
    _, out = run(*options, grammar)
    lines = []
    for line in out.split(b"\n"):
        match = PRODUCTION.match(line)
        if match:
            lines.append(match.group(1))
            if len(lines) == LINES:
                break
    return lines


def leaves(node):
    children = node.get("children")
    if not children:
        return [node["notion"]]
    return [leaf for child in children for leaf in leaves(child)]


def fail(grammar, options, what):
    failures.append(f"{grammar} {' '.join(options)}: {what}")


def check(grammar, options):
    """The derivations of one run's first lines, as text, keyed by line."""
    global checked
    texts = []
    lines = printed_lines(options, grammar)
    for number, line in enumerate(lines, 1):
        texts.append(None)
        if not line.endswith(b"."):
            continue
        checked += 1
        asked = [*options, "--explain-number", str(number)]
        status, text = run(*asked, grammar)
        texts[-1] = text
        if status != 0 or text.split(b"\n")[0] != line:
            fail(grammar, asked, f"the text does not begin with the line {line!r} (status {status})")
            continue
        status, out = run(*asked, "--explain-format", "json", grammar)
        try:
            tree = json.loads(out.decode("ascii"))
            sentence = line[:-1].decode("latin-1")
            if tree["sentence"] != sentence or " ".join(leaves(tree["tree"])) != sentence:
                fail(grammar, asked, f"json sentence {tree['sentence']!r}, leaves "
                     f"{' '.join(leaves(tree['tree']))!r}, line {line!r}")
        except (ValueError, KeyError, UnicodeDecodeError) as error:
            fail(grammar, asked, f"json not read: {error}")
        if dot:
            status, out = run(*asked, "--explain-format", "dot", grammar)
            drawn = subprocess.run([dot, "-Tsvg"], input=out, capture_output=True)
            if drawn.returncode != 0 or drawn.stderr:
                fail(grammar, asked, f"dot refuses the graph: {drawn.stderr[:200]!r}")
        first = lines.index(line)
        if b"\x00" not in line:
            status, by_text = run(*options, "--explain", line.decode("latin-1"), grammar)
            if by_text != texts[first]:
                fail(grammar, options, f"--explain {line!r} is not the derivation of line {first + 1}")
    return lines, texts


for grammar in grammars:
    lines, texts = check(grammar, [])
    top_down_lines, top_down_texts = check(grammar, ["-o"])
    if lines == top_down_lines and sorted(t for t in texts if t) != sorted(
            t for t in top_down_texts if t):
        fail(grammar, ["-o"], "the same lines as the table of lengths, other derivations")

if not dot:
    print("dot not found: the graphs were not drawn")
for failure in failures:
    print(failure)
print(f"{checked} lines explained, {len(failures)} failures")
sys.exit(1 if failures else 0)
