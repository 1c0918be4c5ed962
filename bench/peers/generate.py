# generate.py GRAMMAR [DEPTH] — the sentences of the context-free grammar in the file
# GRAMMAR (NLTK's notation; lines that begin with # are comments), each on a line of its
# own, its words joined by blanks and ended by a point, as tlgen prints them. Made with
# NLTK's generate, down to DEPTH where the grammar is not finite.
import sys

from nltk import CFG
from nltk.parse.generate import generate

with open(sys.argv[1]) as file:
    text = ''.join(line for line in file if not line.startswith('#'))
depth = int(sys.argv[2]) if len(sys.argv) > 2 else None
out = sys.stdout
for words in generate(CFG.fromstring(text), depth=depth):
    out.write(' '.join(words) + '.\n')
