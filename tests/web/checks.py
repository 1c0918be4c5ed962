# checks.py — what the browser test's checks share: the failures found so far, the masks of
# the end-to-end cases, and a run through the page compared with the native program.
import re
import subprocess

import playground

KEEP_LINES = 100000      # the lines the page keeps at most (web/limits.js)...
KEEP_BYTES = 16 << 20    # ...and the bytes

failures = []


def fail(what, detail=''):
    failures.append(what)
    print('FAIL: %s\n%s' % (what, detail))


# The masks of tests/case_lib.sh: processor times and printed addresses.
def mask(text):
    text = re.sub(r' *[0-9]+\.[0-9][0-9] sec', ' <T> sec', text)
    return re.sub(r'(_store_begin = |_store_ff = |_store_end = |nptr = |task at |; next at )[0-7]+',
                  r'\1<ADDR>', text)


def native(tlgen, grammar, args):
    """What the native program writes for grammar (bytes) on standard input: standard
    output, then standard error (it writes standard error only as it ends), as Latin-1."""
    done = subprocess.run([tlgen] + args.split(), input=grammar, capture_output=True, timeout=120)
    text = (done.stdout + done.stderr).decode('latin-1')
    return text, 'exit status %d' % done.returncode


# A production line (README, "Recipes"), and the lines of the trace of substitutions,
# which begin the same way.
PRODUCTION_LINE = re.compile(r'^ *[0-9]+\.[0-9]{2} sec: (?!Copy and substitute metabindings from )', re.M)


def production_lines(text):
    return len(PRODUCTION_LINE.findall(text))


def first_difference(wanted, got):
    for number, (a, b) in enumerate(zip(wanted.splitlines(), got.splitlines()), 1):
        if a != b:
            return 'line %d:\n  native: %r\n  page:   %r' % (number, a, b)
    return 'lengths %d (native) and %d (page) lines' % (len(wanted.splitlines()), len(got.splitlines()))


def shown_count(driver):
    """The count of production lines beside the status, as a number."""
    text = driver.execute_script("return document.getElementById('productions').textContent")
    return int(re.sub(r'\D', '', text.split(' production')[0]) or -1)


def compare(driver, tlgen, name, grammar, args):
    """Runs grammar (bytes) with args through the page and through the native program:
    the status, the output and the count of production lines must agree."""
    wanted, wanted_status = native(tlgen, grammar, args)
    got, got_status = playground.run_grammar(driver, grammar.decode('latin-1'), args)
    if got_status != wanted_status:
        fail('%s %s: status' % (name, args), 'native %r, page %r\n%s' % (wanted_status, got_status, got[-500:]))
    elif mask(got) != mask(wanted):
        fail('%s %s: output' % (name, args), first_difference(mask(wanted), mask(got)))
    elif shown_count(driver) != production_lines(wanted):
        fail('%s %s: the count of production lines' % (name, args),
             'shown %d, native %d' % (shown_count(driver), production_lines(wanted)))
    return got
