# peers.py [RUNS] [TLGEN] [EARLIER] — tlgen beside the programs a user would pick instead,
# on four finite languages written three ways (tlgen/*.tlg, a definite clause grammar in
# SWI-Prolog, *.pl, and a context-free grammar for NLTK's generate, *.cfg; a^n b^n c^n is
# not context-free and has no third way). For each language it first checks that the
# three make the same set of sentences, then runs them as whole processes, output to
# /dev/null, taking turns run by run (RUNS rounds, default 11), and prints the median wall
# time of each and the ratios, and tlgen's user and system time a run, from the kernel's
# accounting of each finished process. The kernel splits a process's time between user
# and system by where its ticks (every 4 ms here) find it, so for runs of a few
# milliseconds only the sums over many runs tell the split: these are what is printed.
# The bench's output-heavy grammar comes last, tlgen alone. With EARLIER, another tlgen
# takes its turn too.
# Run it with a Python that has NLTK (Debian: /usr/bin/python3 with python3-nltk) and with
# swipl on the PATH (Debian: swi-prolog-nox).
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.dirname(os.path.dirname(here))
runs = int(sys.argv[1]) if len(sys.argv) > 1 else 11
tlgen = sys.argv[2] if len(sys.argv) > 2 else os.path.join(top, 'build', 'tlgen')
earlier = sys.argv[3] if len(sys.argv) > 3 else None


def anbncn_grammar():
    """The grammar of sentences-heavy.sh, bounded at 60."""
    path = os.path.join('/tmp', 'tlgen-peers-anbncn-%d.tlg' % os.getpid())
    text = subprocess.run(['sh', os.path.join(top, 'bench', 'sentences-heavy.sh')],
                          capture_output=True, check=True, text=True).stdout
    with open(path, 'w') as file:
        file.write(text.replace('sentences up to ' + 'i' * 300 + '.', 'sentences up to ' + 'i' * 60 + '.'))
    return path


def in_here(name):
    return os.path.join(here, name)


generate = [sys.executable, in_here('generate.py')]
OUTPUT_HEAVY = ('output-heavy (tlgen alone)', [os.path.join(top, 'bench', 'output-heavy.tlg')], None, None)
LANGUAGES = [
    ('a^n b^n c^n, n up to 60', [anbncn_grammar()], ['swipl', os.path.join(top, 'bench', 'sentences.pl'), '60'],
     None),
    ('every binary string up to 13', [in_here('binary.tlg')], ['swipl', in_here('binary.pl')],
     generate + [in_here('binary.cfg'), '15']),
    ('expressions of height up to 6', [in_here('expressions.tlg')], ['swipl', in_here('expressions.pl')],
     generate + [in_here('expressions.cfg')]),
    ('agreement, up to 2 adjectives', [in_here('agreement-2.tlg')], ['swipl', in_here('agreement.pl'), '2'],
     generate + [in_here('agreement-2.cfg')]),
]


def sentences(command, strip_times):
    out = subprocess.run(command, capture_output=True, check=True, text=True).stdout.splitlines()
    if strip_times:
        out = [line.split(' sec: ', 1)[1] for line in out if ' sec: ' in line]
    return sorted(out)


def timed(command):
    """Wall, user and system seconds of one whole process, its output thrown away."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit('%s: status %d' % (' '.join(command), status))
    return wall, usage.ru_utime, usage.ru_stime


def median(figures):
    return statistics.median(figures)


def ratio(a, b):
    return '%.2f' % (a / b) if a is not None and b else '-'


def seconds(figure):
    return '%9.4fs' % figure if figure is not None else '-'


print('%-32s %9s %10s %10s %10s %8s %10s %10s %8s %8s' % (
    'language', 'sentences', 'tlgen', 'user', 'system', 'sys/user', 'Prolog', 'NLTK', 'P/tlgen',
    'N/tlgen') + ('  %10s %8s' % ('earlier', 'sys/user') if earlier else ''))
for name, tlgen_args, prolog, nltk in LANGUAGES + [OUTPUT_HEAVY]:
    made = sentences([tlgen] + tlgen_args, True)
    for other in [prolog, nltk] + ([[earlier] + tlgen_args] if earlier else []):
        if other is not None and sentences(other, other[0] == earlier) != made:
            sys.exit('%s: %s makes other sentences than tlgen' % (name, ' '.join(other)))
    figures = {'tlgen': [], 'prolog': [], 'nltk': [], 'earlier': []}
    for _ in range(runs):
        figures['tlgen'].append(timed([tlgen] + tlgen_args))
        if prolog is not None:
            figures['prolog'].append(timed(prolog))
        if nltk is not None:
            figures['nltk'].append(timed(nltk))
        if earlier:
            figures['earlier'].append(timed([earlier] + tlgen_args))
    wall = {key: median([f[0] for f in value]) if value else None for key, value in figures.items()}
    user = sum(f[1] for f in figures['tlgen'])
    system = sum(f[2] for f in figures['tlgen'])
    line = '%-32s %9d %10s %10s %10s %8s %10s %10s %8s %8s' % (
        name, len(made), seconds(wall['tlgen']), seconds(user / runs), seconds(system / runs),
        ratio(system, user), seconds(wall['prolog']), seconds(wall['nltk']),
        ratio(wall['prolog'], wall['tlgen']), ratio(wall['nltk'], wall['tlgen']))
    if earlier:
        line += '  %10s %8s' % (seconds(wall['earlier']), ratio(sum(f[2] for f in figures['earlier']),
                                                                sum(f[1] for f in figures['earlier'])))
    print(line, flush=True)
