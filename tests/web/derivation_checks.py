# derivation_checks.py — derivations and the store's size in the playground, in headless
# Chromium, against the native program:
#  - a production line clicked (or Enter on it) opens the derivation that
#    `tlgen --explain-number N --explain-format json` gives with the run's own options,
#    byte for byte, and its tree shows every node of it; a line of the run compared with
#    is explained with that run's options;
#  - a rule's line leads to that line in the editor, where each metanotion bound is
#    marked with what it stood for, one colour per metanotion throughout the rule, the
#    colour of its binding in the tree; nothing is marked once the grammar was edited;
#  - the tree folds; a large one is put on the page without blocking it;
#  - the box "Is this a production?": a production, a pasted line, a sentence that is not
#    one, the store's end, and Stop, while a run, the output's tools and the check go on;
#  - the store's size: its field and the options edit each other, it is kept and shared;
#    the agreement language with 3 adjectives completes with a store large enough and
#    stops at the store's end without it; refused sizes get the program's messages.
import json
import os
import re
import subprocess
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import page_checks
import playground
from checks import fail, first_difference, mask, native, production_lines, shown_count

STEP_NAMES = {'hyperrule': 'hyperrule', 'expansion': 'metarule', 'startword': 'startword'}


def read_example(examples, name):
    with open(os.path.join(examples, name), encoding='latin-1') as file:
        return file.read()


def native_explain(tlgen, grammar, args):
    """What the native program writes for a derivation: standard output (the JSON), the
    last line of standard error, and the status."""
    done = subprocess.run([tlgen] + args, input=grammar, capture_output=True, timeout=120)
    errors = done.stderr.decode('latin-1').strip().split('\n')
    return done.stdout.decode('latin-1'), errors[-1], done.returncode


def expected_rows(text):
    """The rows the page should show for a derivation in JSON: in the order of the text
    format, each [level, notion, its rule's line, its bindings]."""
    rows = []
    pending = [(json.loads(text)['tree'], 1)]
    while pending:
        node, level = pending.pop()
        rule = '%s line %d' % (STEP_NAMES[node['step']], node['line']) if 'step' in node else ''
        bindings = ['%s = %s' % (name, value or '(empty)') for name, value in node.get('bindings', {}).items()]
        rows.append([level, node['notion'] or '(empty)', rule, bindings])
        pending += [(child, level + 1) for child in reversed(node.get('children', []))]
    return rows


def shown_rows(driver):
    """The rows of the tree on the page: [level, notion, rule's line, bindings, bindings of
    free metanotions expanded below], with whether each is hidden."""
    return driver.execute_script("""
        return [...document.querySelectorAll('#derivation-tree .node')].map((row) => {
          const text = (selector) => [...row.querySelectorAll(selector)].map((e) => e.textContent);
          return [Number(row.getAttribute('aria-level')), row.querySelector('.notion').textContent,
                  (text('.rule')[0] || ''), text('.binding:not(.free)'), text('.binding.free'), row.hidden];
        })""")


def settled(driver):
    driver.set_script_timeout(120)
    driver.execute_async_script('window.playground.derivationSettled().then(arguments[arguments.length - 1])')


def derivation_state(driver):
    return driver.find_element(By.ID, 'derivation-state').text


def production_row(driver, pane, number, sentence=None):
    """The production line with that number among the run's production lines (which must
    be the line of sentence, if given), or None."""
    rows = driver.find_elements(By.CSS_SELECTOR, '#%s [data-production="%d"]' % (pane, number))
    if not rows or (sentence is not None and not rows[0].text.endswith(' sec: ' + sentence)):
        fail('the production line %d is a link to its derivation' % number, rows[0].text if rows else 'not found')
        return None
    return rows[0]


def same_derivation(driver, what, wanted):
    """The derivation shown is wanted (native standard output), in its text and its tree."""
    got = driver.execute_script('return window.playground.derivation()')
    if got is None or got['status'] != 0 or got['text'] != wanted:
        fail('%s: the derivation is the native one' % what,
             repr(got) if got is None or got['text'] == '' else first_difference(wanted, got['text']))
        return
    rows = [row[:4] for row in shown_rows(driver)]
    if rows != expected_rows(wanted):
        fail('%s: the tree shows every node' % what, '%r\nwanted %r' % (rows, expected_rows(wanted)))


def sentence_number(output, sentence):
    """The number among the production lines of output of the line of sentence."""
    made = [line.split(' sec: ', 1)[1] for line in output.split('\n') if re.match(r' *\d+\.\d\d sec: ', line)]
    return made.index(sentence) + 1


# Production lines explained: the example, the run's options, the production, and whether
# the line is chosen with Enter rather than a click.
LINES = [
    ('agreement.tlg', '', 'the cats run.', False),
    ('anbncn.tlg', '', 'a a b b c c.', True),
    ('consistent.tlg', '', 'one versus two.', False),      # free N and N'
    ('lhs-metanotions.tlg', '-o', 'ii plus i.', False),     # bound N N', the run's -o
    ('symbols.tlg', '', 'a c.', False),                      # a symbol rule
]


def check_lines(driver, tlgen, examples):
    for name, args, sentence, by_key in LINES:
        grammar = read_example(examples, name)
        output, _ = playground.run_grammar(driver, grammar, args)
        number = sentence_number(output, sentence)
        row = production_row(driver, 'output', number, sentence)
        if row is None:
            continue
        if by_key:
            driver.execute_script('arguments[0].focus()', row)
            row.send_keys(Keys.ENTER)
        else:
            row.click()
        settled(driver)
        wanted, _, _ = native_explain(tlgen, grammar.encode('latin-1'),
                                      ['--explain-number', str(number), '--explain-format', 'json'] + args.split())
        same_derivation(driver, '%s %s line %d' % (name, args, number), wanted)
    # A line of the run compared with is explained with that run's options: with -o the
    # first line of left-recursion.tlg is another production.
    grammar = read_example(examples, 'left-recursion.tlg')
    page_checks.set_tools(driver)
    driver.execute_script("document.getElementById('compare').click();"
                          "document.getElementById('compare-args').value = '-o';"
                          "document.getElementById('compare-args').dispatchEvent(new Event('input'))")
    playground.run_grammar(driver, grammar, '')
    production_row(driver, 'output-b', 1, playground.output_text(driver, 'second').split(' sec: ')[1].split('\n')[0]).click()
    settled(driver)
    wanted, _, _ = native_explain(tlgen, grammar.encode('latin-1'), ['--explain-number', '1', '--explain-format',
                                                                    'json', '-o'])
    same_derivation(driver, 'the first line of the run with -o beside one without', wanted)
    driver.find_element(By.ID, 'compare').click()


def bound_marks(driver):
    """The metanotions marked in the editor: [text, colour class, title, computed colour],
    and the texts shown behind them, in the order of the text."""
    return driver.execute_script("""
        const colour = (e) => [...e.classList].find((name) => /^tlg-bound-\\d$/.test(name));
        return [[...document.querySelectorAll('#grammar .tlg-bound')].map((e) =>
                  [e.textContent, colour(e), e.title, getComputedStyle(e).color]),
                [...document.querySelectorAll('#grammar .tlg-bound-text')].map((e) => [e.textContent, colour(e)])]""")


def chip_colours(driver, row):
    """The bindings of a row of the tree: {text: colour class}."""
    return driver.execute_script("""
        const row = document.querySelectorAll('#derivation-tree .node')[arguments[0]];
        return Object.fromEntries([...row.querySelectorAll('.binding')].map((e) =>
          [e.textContent, [...e.classList].find((name) => /^tlg-bound-\\d$/.test(name))]))""", row)


def follow_rule(driver, row, marks=True):
    """Clicks the rule's line of the row, and waits for its marks if there are to be any."""
    driver.find_elements(By.CSS_SELECTOR, '#derivation-tree .node')[row].find_element(By.CSS_SELECTOR, '.rule').click()
    deadline = time.monotonic() + (5 if marks else 0.5)
    while time.monotonic() < deadline and not (marks and bound_marks(driver)[0]):
        time.sleep(0.05)


# Rules followed from a derivation: the example, the production, the notion of the row
# whose rule is followed, its line, and the metanotions marked there in the order of the
# text, each with what it stood for.
RULES = [
    # A hyperrule that binds N and L in its left-hand side: N i of L : N of L, L.
    ('anbncn.tlg', 'a a b b c c.', 'iiofa', 9, [('N', 'i'), ('L', 'a'), ('N', 'i'), ('L', 'a'), ('L', 'a')]),
    # The free N of its right-hand side, expanded below: abc : N of a, N of b, N of c.
    ('anbncn.tlg', 'a a b b c c.', 'abc', 8, [('N', 'ii')] * 3),
    # The expansion itself, at the metarule's letter.
    ('anbncn.tlg', 'a a b b c c.', 'Nofa', 5, [('N', 'ii')]),
    # N and N', two metanotions of one metarule: pair : N, versus, N'.
    ('consistent.tlg', 'one versus two.', 'pair', 8, [('N', 'one'), ("N'", 'two')]),
]


def check_rules(driver, examples):
    for name, sentence, notion, line, marked in RULES:
        what = '%s, %s: the rule of %s' % (name, sentence, notion)
        grammar = read_example(examples, name)
        page_checks.pick(driver, 'example:' + name)
        output, _ = playground.run_grammar(driver, grammar, '')
        production_row(driver, 'output', sentence_number(output, sentence)).click()
        settled(driver)
        row = [shown[1] for shown in shown_rows(driver)].index(notion)
        follow_rule(driver, row)
        marks, texts = bound_marks(driver)
        if playground.cursor_line(driver) != line or \
                [(text, title) for text, _, title, _ in marks] != [(m, '%s = %s' % (m, t)) for m, t in marked] or \
                [text for text, _ in texts] != [t for _, t in marked]:
            fail('%s leads to line %d and marks what each metanotion stood for' % (what, line),
                 'line %d: %r %r' % (playground.cursor_line(driver), marks, texts))
            continue
        # One colour per metanotion throughout the rule, each another, as in the tree.
        colours = {}
        for (text, colour, title, computed), (_, shown_colour) in zip(marks, texts):
            colours.setdefault(text, set()).add((colour, computed, shown_colour))
        chips = chip_colours(driver, row)
        if any(len(seen) != 1 for seen in colours.values()) or \
                len({next(iter(seen))[1] for seen in colours.values()}) != len(colours) or \
                any(chips.get(title) != next(iter(colours[text]))[0] for text, _, title, _ in marks):
            fail('%s: one colour per metanotion, as in the tree' % what, '%r\nchips %r' % (marks, chips))
    # Once the grammar is edited (here at its end, away from the marks) the link still
    # leads to the line, but marks nothing.
    content = driver.find_element(By.CSS_SELECTOR, '#grammar .cm-content')
    content.send_keys(Keys.CONTROL, Keys.END)
    content.send_keys('#')
    if bound_marks(driver)[0]:
        fail('an edit clears the marks of a rule', repr(bound_marks(driver)))
    follow_rule(driver, 0, marks=False)
    message = driver.find_element(By.ID, 'message-text').text
    if bound_marks(driver)[0] or playground.cursor_line(driver) != 8 or 'not the one' not in message:
        fail('a rule of an edited grammar is shown without marks, and the page says why',
             '%r line %d %r' % (bound_marks(driver), playground.cursor_line(driver), message))
    driver.execute_script("document.getElementById('message').hidden = true")


def check_folding(driver, examples):
    """A row folded hides what is under it and nothing else; unfolded, it shows it again."""
    grammar = read_example(examples, 'anbncn.tlg')
    output, _ = playground.run_grammar(driver, grammar, '')
    production_row(driver, 'output', 2).click()
    settled(driver)
    notions = [row[1] for row in shown_rows(driver)]
    at = notions.index('iiofa')
    fold = driver.find_elements(By.CSS_SELECTOR, '#derivation-tree .node')[at].find_element(By.CSS_SELECTOR, '.fold')
    fold.click()
    hidden = [row[1] for row in shown_rows(driver) if row[5]]
    fold.click()
    if hidden != ['iofa', 'a', 'a'] or any(row[5] for row in shown_rows(driver)):
        fail('folding a row hides its descendants only', '%r, then %r' % (hidden, shown_rows(driver)))


def wide_grammar(width):
    """A derivation of 2 * width + 1 nodes: s becomes width notions a, each an x."""
    return '.\ns : %s.\na : x.\n.\ns.\n' % ', '.join(['a'] * width)


def check_large_tree(driver, tlgen):
    """A derivation of thousands of nodes is put on the page without blocking it."""
    grammar = wide_grammar(6000)
    playground.run_grammar(driver, grammar, '')
    driver.execute_script(playground.WATCH_THREAD + 'window.tlgenWatch = stopWatching;')
    production_row(driver, 'output', 1).click()
    settled(driver)
    seen = driver.execute_script('return window.tlgenWatch()')
    count = len(shown_rows(driver))
    longest = max(seen['longestGap'], seen['longestTask'])
    if count != 12001 or longest > 250:
        fail('a large derivation is shown whole without blocking the page',
             '%d rows of 12,001, blocked for %.0f ms' % (count, longest))


def ask(driver, sentence, args=None):
    if args is not None:
        page_checks.set_args(driver, args)
    field = driver.find_element(By.ID, 'ask-text')
    field.clear()
    field.send_keys(sentence)
    field.send_keys(Keys.ENTER)


def check_box(driver, tlgen, examples):
    grammar = read_example(examples, 'agreement.tlg')
    driver.execute_script('window.playground.setGrammar(arguments[0])', grammar)
    # A production, and a line pasted from the output, time and all.
    for typed, sentence in (('the cats run', 'the cats run'), ('    0.00 sec: the dogs run.', 'the dogs run.')):
        ask(driver, typed, '')
        settled(driver)
        wanted, _, _ = native_explain(tlgen, grammar.encode('latin-1'), ['--explain', sentence, '--explain-format', 'json'])
        same_derivation(driver, 'the box asked about %r' % typed, wanted)
    # Not a production, and a store that ends first: the program's answer and status.
    infinite = read_example(examples, 'infinite.tlg')
    for text, args, sentence in ((grammar, '', 'the cat run'), (infinite, '--store 64K', 'x')):
        driver.execute_script('window.playground.setGrammar(arguments[0])', text)
        ask(driver, sentence, args)
        settled(driver)
        _, said, status = native_explain(tlgen, text.encode('latin-1'), args.split() + ['--explain', sentence])
        got = driver.execute_script('return window.playground.derivation()')
        if not derivation_state(driver).startswith(said + ' (exit status %d' % status) or got['status'] != status or \
                got['text'] != '' or shown_rows(driver):
            fail('the box: %r %s' % (sentence, args), '%r, native %r %d' % (derivation_state(driver), said, status))
    page_checks.set_args(driver, '')


def check_stop(driver, tlgen, examples):
    """A derivation that goes on for long is stopped at once, and neither it nor its Stop
    disturbs a run, the output's tools or the check of the grammar."""
    infinite = read_example(examples, 'infinite.tlg')
    playground.start_run(driver, infinite, '')
    time.sleep(0.5)
    ask(driver, 'x')
    time.sleep(1)
    working = derivation_state(driver)
    # The tools and the check answer meanwhile.
    page_checks.set_tools(driver, productions=True)
    only_productions = playground.output_text(driver).split('\n')[0]
    driver.execute_script('window.playground.setGrammar(arguments[0])', 'N :: i; N i.\n.\ns N : N\n.\ns.\n')
    driver.set_script_timeout(30)
    driver.execute_async_script('window.playground.checked().then(arguments[arguments.length - 1])')
    problems = driver.execute_script('return window.playground.problems()')
    page_checks.set_tools(driver)
    started = time.monotonic()
    driver.find_element(By.ID, 'derivation-stop').click()
    while time.monotonic() - started < 2 and derivation_state(driver) != 'stopped':
        time.sleep(0.02)
    stopped_after = time.monotonic() - started
    count = shown_count(driver)
    time.sleep(0.6)
    if not working.startswith('working') or derivation_state(driver) != 'stopped' or stopped_after > 0.5:
        fail('Stop ends a derivation at once', '%r, then %r after %.2f s' % (working, derivation_state(driver),
                                                                              stopped_after))
    if playground.status_text(driver) != 'running' or not shown_count(driver) > count:
        fail('a derivation and its Stop leave the run going', playground.status_text(driver))
    if only_productions != 'i' or not problems:
        fail('the tools and the check answer while a derivation works', '%r %r' % (only_productions, problems))
    driver.find_element(By.ID, 'stop').click()
    # Escape, in the box, stops the derivation.
    driver.execute_script('window.playground.setGrammar(arguments[0])', infinite)
    ask(driver, 'x')
    time.sleep(0.5)
    driver.find_element(By.ID, 'ask-text').send_keys(Keys.ESCAPE)
    time.sleep(0.3)
    if derivation_state(driver) != 'stopped':
        fail('Escape in the box stops the derivation', derivation_state(driver))
    page_checks.set_args(driver, '')


def check_address(driver, url, tlgen, examples):
    """An address can ask for a derivation, as the tutorial's link does."""
    driver.execute_script('localStorage.clear()')
    page_checks.opened(driver, url + '#example=agreement.tlg&run&explain=the+cats+run')
    settled(driver)
    grammar = read_example(examples, 'agreement.tlg')
    wanted, _, _ = native_explain(tlgen, grammar.encode('latin-1'), ['--explain', 'the cats run', '--explain-format', 'json'])
    same_derivation(driver, 'an address with explain', wanted)
    playground.wait_for_output(driver, 60)


# ---- The store's size ------------------------------------------------------------------

def args_value(driver):
    return driver.find_element(By.ID, 'args').get_property('value')


def store_value(driver):
    return driver.find_element(By.ID, 'store').get_property('value')


def type_store(driver, size):
    field = driver.find_element(By.ID, 'store')
    field.clear()
    if size:
        field.send_keys(size)
    else:
        driver.execute_script("arguments[0].dispatchEvent(new Event('input'))", field)


def trace_box(driver, letter):
    driver.find_element(By.CSS_SELECTOR, '#switches input[data-trace="%s"]' % letter).click()


def check_store_field(driver, url):
    """The field of the store's size and the options edit each other, the check boxes
    put their letters among the options, never between --store and its size, and the size
    is kept over a reload and shared in an address."""
    page_checks.set_args(driver, '-dT')
    type_store(driver, '24M')
    first = args_value(driver)
    page_checks.set_args(driver, '--store 24M')
    trace_box(driver, 'T')
    second = args_value(driver)
    page_checks.set_args(driver, '--store=1M -lE')
    third = store_value(driver)
    type_store(driver, '')
    fourth = args_value(driver)
    if (first, second, third, fourth) != ('-dT --store 24M', '--store 24M -dT', '1M', '-lE'):
        fail('the store field and the options edit each other', repr((first, second, third, fourth)))
    page_checks.set_args(driver, '--store 24M')
    driver.get(url)
    kept = store_value(driver)
    page_checks.opened(driver, url + page_checks.fragment({'grammar': 'x.\n.\n.\nx.\n', 'args': '--store 64K'}))
    if kept != '24M' or store_value(driver) != '64K':
        fail('the store size is kept and shared', '%r, shared %r' % (kept, store_value(driver)))
    page_checks.set_args(driver, '')


def check_large_language(driver, tlgen, bench):
    """The agreement language with 3 adjectives completes with a store large enough, and
    stops at the store's end without it, after as many lines as natively."""
    with open(os.path.join(bench, 'peers', 'agreement-3.tlg'), 'rb') as file:
        grammar = file.read()
    for args in ('--store 24M', ''):
        done = subprocess.run([tlgen] + args.split(), input=grammar, capture_output=True, timeout=120)
        lines, errors = production_lines(done.stdout.decode('latin-1')), done.stderr.decode('latin-1')
        got, status = playground.run_grammar(driver, grammar.decode('latin-1'), args, timeout=300)
        # The page keeps the first 100,000 lines; standard error is shown after them.
        if status != 'exit status %d' % done.returncode or shown_count(driver) != lines or not got.endswith(errors):
            fail('agreement-3 %s: as natively' % args, '%r, %d lines; native %d, %d lines\n%r' % (
                status, shown_count(driver), done.returncode, lines, got[-300:]))
    if done.returncode != 1 or 'Out of fixed memory' not in errors:
        fail('agreement-3 needs more than the usual store', errors)


# The largest store in a message that refuses a size.
LARGEST = re.compile(r"(from 2048 bytes to )(\w+)(, not)")


def check_refused_sizes(driver, tlgen, small_url, url, examples):
    """A size out of range gets the program's message, as natively but for the largest
    size, which the page names as its own; the largest the page takes can be had; one that
    the page's memory cannot give is refused at the start."""
    grammar = read_example(examples, 'first.tlg').encode('latin-1')
    for args in ('--store 1000', '--store 12X', '--store=4K', '--store 5G'):
        wanted, wanted_status = native(tlgen, grammar, args)
        got, status = playground.run_grammar(driver, grammar.decode('latin-1'), args)
        if (status, mask(LARGEST.sub(r'\1SIZE\3', got))) != (wanted_status, mask(LARGEST.sub(r'\1SIZE\3', wanted))):
            fail('the page refuses %s as natively' % args, '%r %r, native %r %r' % (status, got, wanted_status, wanted))
    got, _ = playground.run_grammar(driver, grammar.decode('latin-1'), '--store 9999G')
    largest = LARGEST.search(got)
    output, status = playground.run_grammar(driver, grammar.decode('latin-1'), '--store %s' % (largest and largest.group(2)))
    if not largest or status != 'exit status 0' or ' sec: ' not in output:
        fail('the largest store the page takes can be had', '%r: %r %r' % (got, status, output[-200:]))
    driver.get(small_url)
    got, status = playground.run_grammar(driver, grammar.decode('latin-1'), '--store 200M')
    if status != 'exit status 1' or not got.startswith('tlgen: cannot have a store of 209715200 bytes: '):
        fail('a store the page cannot have is refused at the start', '%r %r' % (status, got))
    driver.get(url)


def check_all(driver, url, small_url, tlgen, examples, bench):
    driver.get(url)
    check_lines(driver, tlgen, examples)
    check_rules(driver, examples)
    check_folding(driver, examples)
    check_large_tree(driver, tlgen)
    check_box(driver, tlgen, examples)
    check_stop(driver, tlgen, examples)
    check_address(driver, url, tlgen, examples)
    check_store_field(driver, url)
    check_large_language(driver, tlgen, bench)
    check_refused_sizes(driver, tlgen, small_url, url, examples)
