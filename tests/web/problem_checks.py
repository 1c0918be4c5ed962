# problem_checks.py — the check of the grammar as it is typed, in headless Chromium: the
# problems the page shows against those `tlgen --check` gives on the same bytes (every
# example, the faulty grammars of the check's cases, characters beyond one byte); a slip
# typed into the editor underlined within a second, and the list of problems leading to
# it; hover on a metanotion and on a notion; Ctrl+click going to the hyperrule or the
# metarule; and the editor kept responsive while a grammar of 10,000 rules is checked.
import os
import re
import subprocess
import time

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

import playground
from checks import fail

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, '..', 'cases')
BENCH = os.path.join(HERE, '..', '..', 'bench')

# The grammar, correct, and the two slips typed into it.
AGREEMENT = ('N :: sing; plur.\n'
             '.\n'
             'sentence : subject N, verb N.\n'
             'subject sing : the, cat.\n'
             'subject plur : the, cats.\n'
             'verb sing : sleeps.\n'
             'verb plur : sleep.\n'
             '.\n'
             'sentence.\n')
SLIP_NOTE = ('`subjet N` matches no hyperrule and will be printed as it stands; '
             'did you mean `subject N` (line 4)?')

TYPING_MS = 1000   # a slip typed is underlined within this time
LISTED = 200       # the problems the list shows at most


def grammar_bytes(text):
    """The bytes the page gives the program, and its check, for text."""
    return b''.join(bytes([ord(ch)]) if ord(ch) <= 0xff else ch.encode('utf-8') for ch in text)


def character_column(line, byte_column):
    """The column, in characters, of the character that holds the byte at byte_column
    (both from 1) of line, as the page encodes it; past the end, the end."""
    at = 0
    for number, character in enumerate(line, 1):
        at += len(grammar_bytes(character))
        if at >= byte_column:
            return number
    return len(line) + 1


REPORT = re.compile(r'^standard input:(\d+):(\d+): (note|warning|error): (.*)$')


def native_problems(tlgen, text):
    """What `tlgen --check` reports for text on standard input, as the page's records:
    columns in characters, messages one character per byte."""
    done = subprocess.run([tlgen, '--check'], input=grammar_bytes(text), capture_output=True, timeout=60)
    lines = text.split('\n')
    found = []
    for report in done.stdout.decode('latin-1').splitlines():
        match = REPORT.match(report)
        if not match:
            raise AssertionError('not a report of --check: %r' % report)
        line, column = int(match.group(1)), int(match.group(2))
        found.append({'line': line, 'column': character_column(lines[line - 1], column),
                      'level': match.group(3), 'message': match.group(4)})
    return found


def checked_problems(driver):
    """The problems the page shows once it has checked the text in its editor."""
    driver.set_script_timeout(60)
    driver.execute_async_script('window.playground.checked().then(arguments[arguments.length - 1])')
    return driver.execute_script('return window.playground.problems()')


def shows_native(driver, tlgen, what, text):
    """The page, given text, shows the problems `tlgen --check` reports for it."""
    driver.execute_script('window.playground.setGrammar(arguments[0])', text)
    got, wanted = checked_problems(driver), native_problems(tlgen, text)
    if got != wanted:
        fail('the problems of %s are those of --check' % what, 'page %r\nnative %r' % (got, wanted))
    return got


def check_same_problems(driver, tlgen, examples):
    """Every example and every faulty grammar of the check's cases shows the problems of
    --check; so does a grammar with characters of two and three bytes before its slips.
    A correct example shows none, and says so."""
    Select(driver.find_element(By.ID, 'examples')).select_by_value('mine')
    for name in sorted(os.listdir(examples)):
        if name.endswith('.tlg'):
            with open(os.path.join(examples, name), encoding='latin-1') as file:
                shows_native(driver, tlgen, name, file.read())
    for name in sorted(os.listdir(CASES)):
        if name.startswith('check-'):
            with open(os.path.join(CASES, name, 'grammar.tlg'), encoding='latin-1') as file:
                shows_native(driver, tlgen, name, file.read())
    wide = '# caf\u00e9 \u03bb \u2200\nN :: sing; plur.\n.\ns \u03bb : subjet N, x\u2200 y.\nsubject N : a.\n.\ns \u03bb.\n'
    if not shows_native(driver, tlgen, 'a grammar with characters beyond one byte', wide):
        fail('a grammar with characters beyond one byte has problems to show')
    with open(os.path.join(examples, 'agreement.tlg'), encoding='latin-1') as file:
        shown = shows_native(driver, tlgen, 'agreement.tlg', file.read())
    state = driver.execute_script("return [document.getElementById('check-state').textContent,"
                                  " document.getElementById('problems').hidden]")
    if shown != [] or state != ['no problems', True]:
        fail('a correct example shows no problem', '%r %r' % (shown, state))


# The middle of the character at a line and a column (from 1) of the editor, on the screen.
CHARACTER_AT = """
const [line, column] = arguments;
const element = document.querySelectorAll('#grammar .cm-line')[line - 1];
const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
let left = column - 1;
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  if (left < node.length) {
    const range = document.createRange();
    range.setStart(node, left);
    range.setEnd(node, left + 1);
    const box = range.getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  }
  left -= node.length;
}
return null;
"""


def pointer_to(driver, line, column, control=False):
    """Moves the pointer onto the character at line and column; with control, Ctrl+clicks
    it. (The keys and the pointer take their steps side by side: each waits while the
    other takes one.)"""
    x, y = driver.execute_script(CHARACTER_AT, line, column)
    actions = ActionBuilder(driver)
    keys, pointer = actions.key_action, actions.pointer_action
    if control:
        keys.key_down(Keys.CONTROL)
        pointer.pause(0)
    pointer.move_to_location(x, y)
    keys.pause(0)
    if control:
        for step in (pointer.pointer_down, pointer.pointer_up):
            step()
            keys.pause(0)
        keys.key_up(Keys.CONTROL)
        pointer.pause(0)
    actions.perform()


def cursor_place(driver):
    place = driver.execute_script('return window.playground.cursorPlace()')
    return place['line'], place['column']


# Typed into the page: watches, from the keystroke on, for a problem's mark to appear on
# a line, and says how long it took (ms), or null after five seconds.
WATCH_MARK = """
const [line, selector, text, done] = arguments;
const content = document.querySelector('#grammar .cm-content');
let typed = null;
content.addEventListener('keydown', () => { typed = performance.now(); }, {once: true, capture: true});
const started = performance.now();
window.tlgenMarkSeen = null;
function look() {
  const lineElement = document.querySelectorAll('#grammar .cm-line')[line - 1];
  const marks = lineElement ? [...lineElement.querySelectorAll(selector)] : [];
  if (typed !== null && marks.length > 0 && (text === null || marks.map((e) => e.textContent).join('') === text)) {
    window.tlgenMarkSeen = performance.now() - typed;
    return;
  }
  if (performance.now() - started < 5000) requestAnimationFrame(look);
}
requestAnimationFrame(look);
done();
"""


def type_and_watch(driver, line, selector, text, keys):
    """Types keys into the editor and returns how long (ms) it took until a mark of the
    selector, holding text (or any, for None), shows on line; None if none did."""
    driver.execute_async_script(WATCH_MARK, line, selector, text)
    content = driver.find_element(By.CSS_SELECTOR, '#grammar .cm-content')
    content.send_keys(*keys)
    deadline = time.monotonic() + 6
    while time.monotonic() < deadline:
        seen = driver.execute_script('return window.tlgenMarkSeen')
        if seen is not None:
            return seen
        time.sleep(0.05)
    return None


def to_place(driver, line, column):
    """Puts the cursor at line and column with the keys, as a user would."""
    content = driver.find_element(By.CSS_SELECTOR, '#grammar .cm-content')
    content.click()
    content.send_keys(Keys.CONTROL, Keys.HOME)
    content.send_keys(*([Keys.ARROW_DOWN] * (line - 1) + [Keys.HOME] + [Keys.ARROW_RIGHT] * (column - 1)))


def check_typed_slips(driver, tlgen):
    """The issue's misspelt notion and a missing point, typed into the correct grammar,
    are underlined within a second, and the problems are those of --check."""
    Select(driver.find_element(By.ID, 'examples')).select_by_value('mine')
    driver.execute_script('window.playground.setGrammar(arguments[0])', AGREEMENT)
    if checked_problems(driver) != []:
        fail('the correct grammar has no problem', repr(checked_problems(driver)))
    # 'subject' of line 3 loses its 'c'.
    to_place(driver, 3, 17)
    seen = type_and_watch(driver, 3, '.tlg-problem-note', 'subjet N', [Keys.DELETE])
    if seen is None or seen > TYPING_MS:
        fail('a misspelt notion is underlined within a second', 'after %r ms' % seen)
    text = playground.grammar_text(driver)
    problems = checked_problems(driver)
    if problems != native_problems(tlgen, text) or problems[:1] != [
            {'line': 3, 'column': 12, 'level': 'note', 'message': SLIP_NOTE}]:
        fail('the misspelt notion: the problems of --check', repr(problems))
    # The point at the end of line 3 is taken away: the rule is left open there.
    driver.find_element(By.CSS_SELECTOR, '#grammar .cm-content').send_keys(Keys.END)
    seen = type_and_watch(driver, 3, '.tlg-problem-place.tlg-problem-error', None, [Keys.BACKSPACE])
    if seen is None or seen > TYPING_MS:
        fail('a missing point is marked within a second', 'after %r ms' % seen)
    text = playground.grammar_text(driver)
    problems = checked_problems(driver)
    opened = {'line': 3, 'column': 28, 'level': 'error', 'message': 'the rule that begins on line 3 is not ended by a point'}
    if problems != native_problems(tlgen, text) or opened not in problems:
        fail('the missing point: the problems of --check', repr(problems))


def list_entries(driver):
    return driver.find_elements(By.CSS_SELECTOR, '#problems button.problem')


def check_list_leads(driver):
    """Each problem of the list leads to its place: a click, or Enter on it (which types
    nothing into the editor); the arrow keys go from one to the next."""
    problems = checked_problems(driver)
    entries = list_entries(driver)
    shown = [entry.find_element(By.CSS_SELECTOR, '.place').text for entry in entries]
    if shown != ['%d:%d' % (p['line'], p['column']) for p in problems] or len(problems) < 3:
        fail('the list shows every problem with its place', '%r for %r' % (shown, problems))
        return
    text = playground.grammar_text(driver)
    entries[-1].click()
    if cursor_place(driver) != (problems[-1]['line'], problems[-1]['column']):
        fail('a click on a problem puts the cursor at its place', repr(cursor_place(driver)))
    driver.execute_script('arguments[0].focus()', entries[0])
    entries[0].send_keys(Keys.ARROW_DOWN)
    driver.switch_to.active_element.send_keys(Keys.ENTER)
    focused_editor = driver.execute_script(
        "return document.activeElement === document.querySelector('#grammar .cm-content')")
    if cursor_place(driver) != (problems[1]['line'], problems[1]['column']) or not focused_editor:
        fail('Enter on a problem puts the cursor at its place, in the editor', repr(cursor_place(driver)))
    if playground.grammar_text(driver) != text:
        fail('Enter on a problem types nothing into the editor')


def hover_text(driver, line, column):
    """What the hover shows for the character at line and column, or None."""
    driver.execute_script("document.querySelectorAll('.cm-tooltip-hover').forEach((e) => e.remove())")
    pointer_to(driver, 1, 1)   # away first, so that the next move is a hover of its own
    pointer_to(driver, line, column)
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        shown = driver.execute_script(
            "const tip = document.querySelector('.cm-tooltip-hover .tlg-hover'); return tip && tip.innerText")
        if shown:
            return shown
        time.sleep(0.05)
    return None


# A grammar, a place in it, and the lines its hover must hold.
HOVERS = [
    (AGREEMENT, 3, 20, ['metanotion N', 'N :: sing; plur.', 'line 1: finite, not nullable, not left-recursive']),
    ('X :: ; X a.\n.\ns X : ok.\n.\ns a.\n', 3, 3,
     ['metanotion X', 'X :: ; X a.', 'line 1: finite, nullable, left-recursive']),
    ('Y :: Y b.\n.\ns Y : ok.\n.\ns b.\n', 3, 3, ['line 1: no finite production, not nullable, left-recursive']),
    (AGREEMENT, 3, 24, ['notion verb N', 'may match', 'verb sing (line 6)', 'verb plur (line 7)']),
    (AGREEMENT.replace('subject N', 'subjet N'), 3, 13,
     ['notion subjet N', 'no hyperrule matches it: a terminal symbol, printed as it stands']),
]


def check_hover(driver):
    """Hover on a metanotion shows its metarule and its properties; on a notion, the
    hyperrules it may match, or that it is a terminal symbol."""
    for grammar, line, column, wanted in HOVERS:
        driver.execute_script('window.playground.setGrammar(arguments[0])', grammar)
        checked_problems(driver)
        shown = hover_text(driver, line, column)
        if shown is None or not all(part in shown.split('\n') for part in wanted):
            fail('hover at %d:%d of %r' % (line, column, grammar[:20]), '%r, not %r' % (shown, wanted))


def click_place(driver, line, column, control):
    """The cursor's place once a click (a Ctrl+click, with control) on the character at
    line and column has had its effect."""
    if control:
        pointer_to(driver, line, column, control=True)
    else:
        x, y = driver.execute_script(CHARACTER_AT, line, column)
        actions = ActionBuilder(driver)
        actions.pointer_action.move_to_location(x, y).click()
        actions.perform()
    time.sleep(0.5)
    return cursor_place(driver)


def check_go_to(driver):
    """Ctrl+click on a notion goes to the first hyperrule it may match, on a metanotion to
    its metarule; on a notion that matches none, and without Ctrl, the cursor stays where
    it was put (on either side of the character clicked)."""
    driver.execute_script('window.playground.setGrammar(arguments[0])', AGREEMENT.replace('subject N', 'subjet N'))
    checked_problems(driver)
    cases = [((3, 24), True, {(6, 1)}), ((3, 19), True, {(1, 1)}), ((3, 24), False, {(3, 24), (3, 25)}),
             ((3, 14), True, {(3, 14), (3, 15)})]
    for (line, column), control, wanted in cases:
        place = click_place(driver, line, column, control)
        if place not in wanted:
            fail('%s at %d:%d goes to %r' % ('Ctrl+click' if control else 'a click', line, column, sorted(wanted)),
                 'cursor at %r' % (place,))


# The most the page's main thread may be blocked while a large grammar is checked and
# typed into, in ms (the check itself runs for about 300 ms on it).
LONGEST_BLOCK_MS = 150

# The watch of the main thread, kept until window.tlgenWatch() ends it.
WATCH_THREAD = playground.WATCH_THREAD + 'window.tlgenWatch = stopWatching;\n'


def check_large_grammar(driver, tlgen):
    """On a grammar of 10,000 rules, each keystroke of a user typing slowly enough that
    the check runs between them leaves the editor responsive; the problems are in the end
    those of --check."""
    grammar = subprocess.run(['sh', os.path.join(BENCH, 'check-grammar.sh'), '10000'], capture_output=True,
                             check=True, text=True).stdout
    driver.execute_script('window.playground.setGrammar(arguments[0])', grammar)
    checked_problems(driver)
    # To the start of the startwords, the last line.
    content = driver.find_element(By.CSS_SELECTOR, '#grammar .cm-content')
    content.click()
    content.send_keys(Keys.CONTROL, Keys.END)
    content.send_keys(Keys.ARROW_UP, Keys.HOME)
    time.sleep(1)   # the editor colours the lines it shows there
    driver.execute_script(WATCH_THREAD)
    for key in 'strat':
        content.send_keys(key)
        time.sleep(0.35)   # longer than the pause after which the text is checked
    seen = driver.execute_script('return window.tlgenWatch()')
    longest = max(seen['longestGap'], seen['longestTask'])
    if longest > LONGEST_BLOCK_MS:
        fail('the editor stays responsive while a grammar of 10,000 rules is checked',
             'blocked for %.0f ms' % longest)
    text = playground.grammar_text(driver)
    problems = checked_problems(driver)
    if problems != native_problems(tlgen, text) or len(problems) <= LISTED:
        fail('a grammar of 10,000 rules: the problems of --check', repr(problems[:3]))
        return
    more = driver.find_element(By.CSS_SELECTOR, '#problems .more').text
    if len(list_entries(driver)) != LISTED or not more.startswith('… and %s more' % format(len(problems) - LISTED, ',')):
        fail('the list shows the first %d problems and says how many more there are' % LISTED,
             '%d listed, %r' % (len(list_entries(driver)), more))


def check_all(driver, url, tlgen, examples):
    driver.get(url)
    check_same_problems(driver, tlgen, examples)
    check_typed_slips(driver, tlgen)
    check_list_leads(driver)
    check_hover(driver)
    check_go_to(driver)
    check_large_grammar(driver, tlgen)
    driver.execute_script('window.playground.setGrammar(arguments[0])', '')
