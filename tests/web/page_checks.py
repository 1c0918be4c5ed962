# page_checks.py — the playground as people use it, in headless Chromium: typing and
# Ctrl+Enter, reports that lead to their line, the notation's colours, grammars kept over
# reloads and example picks, shared addresses (in a fresh profile, broken, oversized,
# holding markup), the layout on a phone, and the tutorial.
import base64
import json
import os
import re
import time
import zlib

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

import playground
from checks import fail, first_difference, mask, native

GRAMMARS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'grammars')


def grammar_bytes(text):
    """The bytes the page gives the program for text: a character up to U+00FF is one
    byte, any other its UTF-8."""
    return b''.join(bytes([ord(ch)]) if ord(ch) <= 0xff else ch.encode('utf-8') for ch in text)


def pick(driver, key):
    Select(driver.find_element(By.ID, 'examples')).select_by_value(key)


def set_args(driver, args):
    driver.execute_script("const field = document.getElementById('args'); field.value = arguments[0];"
                          "field.dispatchEvent(new Event('input'))", args)


def compare_shown(driver, tlgen, what, grammar, args):
    """The output on the page, once its run has ended, against the native program's."""
    status = playground.wait_for_output(driver, 60)
    wanted, wanted_status = native(tlgen, grammar_bytes(grammar), args)
    got = playground.output_text(driver)
    if status != wanted_status or mask(got) != mask(wanted):
        fail(what, '%r, native %r\n%s' % (status, wanted_status, first_difference(mask(wanted), mask(got))))
    return got


TYPED = "N :: i; N i.\n.\ncount N i : count N, i.\ncount i : one.\n.\ncount iii.\n"


def check_typing(driver, tlgen):
    """What is typed into the editor is what Ctrl+Enter runs."""
    pick(driver, 'mine')
    set_args(driver, '')
    content = driver.find_element(By.CSS_SELECTOR, '#grammar .cm-content')
    content.click()
    ActionChains(driver).key_down(Keys.CONTROL).send_keys('a').key_up(Keys.CONTROL).send_keys(Keys.DELETE).perform()
    content.send_keys(TYPED)
    if playground.grammar_text(driver) != TYPED:
        fail('typing into the editor', repr(playground.grammar_text(driver)))
    ActionChains(driver).key_down(Keys.CONTROL).send_keys(Keys.ENTER).key_up(Keys.CONTROL).perform()
    compare_shown(driver, tlgen, 'Ctrl+Enter runs what was typed', TYPED, '')


def marked_lines(driver):
    """The numbers of the editor's lines in sight that are marked as having drawn reports:
    the line and its number."""
    return driver.execute_script(
        "const numbers = [...document.querySelectorAll('#grammar .cm-lineNumbers .tlg-reported-number')];"
        "const lines = document.querySelectorAll('#grammar .cm-line.tlg-reported');"
        "return lines.length === numbers.length ? numbers.map((number) => Number(number.textContent)) : 'lines '"
        " + lines.length + ', numbers ' + numbers.length")


def cursor_line_shown(driver):
    """Whether the line with the cursor is inside the editor's visible part."""
    return driver.execute_script(
        "const line = document.querySelector('#grammar .cm-activeLine');"
        "const box = document.querySelector('#grammar .cm-scroller').getBoundingClientRect();"
        "if (!line) return false; const at = line.getBoundingClientRect();"
        "return at.top >= box.top && at.bottom <= box.bottom")


def follow_report(driver, line, by_key=False):
    report = driver.find_element(By.CSS_SELECTOR, '#output [data-line="%d"]' % line)
    if by_key:
        driver.execute_script('arguments[0].focus()', report)
        report.send_keys(Keys.ENTER)
    else:
        report.click()
    # The editor scrolls the line into sight in a frame of its own: give it a moment on a
    # busy machine.
    deadline = time.time() + 2
    while time.time() < deadline and (playground.cursor_line(driver) != line or
                                      not cursor_line_shown(driver)):
        time.sleep(0.05)
    if playground.cursor_line(driver) != line or not cursor_line_shown(driver):
        fail('report of line %d leads there%s' % (line, ' by Enter' if by_key else ''),
             'cursor on line %d, shown: %s' % (playground.cursor_line(driver), cursor_line_shown(driver)))


def check_reports(driver, tlgen):
    """Each report that names a line is an element with that line; clicking it (or Enter
    on it) puts the cursor there, in sight; the editor marks the lines that drew reports."""
    with open(os.path.join(GRAMMARS, 'reports.tlg'), encoding='latin-1') as file:
        grammar = file.read()
    playground.start_run(driver, grammar, '-lN')
    output = compare_shown(driver, tlgen, 'reports: output', grammar, '-lN')
    wanted = [int(line) for line in re.findall(r'^standard input:(\d+): ', output, re.M)]
    reports = driver.execute_script(
        "return [...document.querySelectorAll('#output [data-line]')].map((e) => [Number(e.dataset.line), e.textContent])")
    if [line for line, _ in reports] != wanted or len(wanted) < 3 or \
            not all(text.startswith('standard input:%d: ' % line) and text.endswith(')\n') for line, text in reports):
        fail('each report is an element with its line', '%r, not %r' % (reports, wanted))
        return
    if marked_lines(driver) != sorted(set(wanted)):
        fail('the editor marks the lines that drew reports', '%r, not %r' % (marked_lines(driver), sorted(set(wanted))))
    follow_report(driver, wanted[-1])
    follow_report(driver, wanted[0])
    follow_report(driver, wanted[1], by_key=True)
    # Far down a long grammar, the line is scrolled into sight.
    long_grammar = 'A :: a.\n' + '# a line of comment\n' * 300 + '.\ns : B.\n.\ns.\n'
    playground.run_grammar(driver, long_grammar, '')
    follow_report(driver, 303)
    if marked_lines(driver) != [303]:
        fail('a report far down marks its line', repr(marked_lines(driver)))


# Each line of a grammar, and (text, role) pairs of marks that line shows: the role is the
# class tlg-ROLE of the element that holds the text.
COLOURED = [
    ('# echoed, as the top comment lines are', [('# echoed, as the top comment lines are', 'echoed')]),
    ("A :: a A; \\B.", [('A', 'defined'), ('::', 'colons'), ('A', 'metanotion'), (';', 'semicolon'),
                        ('\\B', 'escape'), ('.', 'point')]),
    ("B :: x'y, z\u00e9.", [("'", 'invalid'), (',', 'invalid'), ('\u00e9', 'invalid')]),
    ('.', [('.', 'sectionPoint')]),
    ("s A' : A', x; y.   # a comment", [('s', 'lhs'), ('A', 'metanotion'), ("'", 'prime'), (':', 'colons'),
                                         (',', 'comma'), (';', 'semicolon'), ('# a comment', 'comment')]),
    ("x A '' : +.", [("''", 'invalid'), ('+', 'sign')]),
    ('y, z : w.', [(',', 'invalid')]),
    ('.', [('.', 'sectionPoint')]),
    ('s a, s b : c.', [('s', 'startword'), (',', 'comma'), (':', 'invalid')]),
    ('after the point: never read', [('after the point: never read', 'unread')]),
]


def check_colours(driver):
    """The marks of the notation get the classes of their roles."""
    pick(driver, 'mine')
    driver.execute_script('window.playground.setGrammar(arguments[0])', '\n'.join(line for line, _ in COLOURED) + '\n')
    # The editor colours the text once it has parsed it, after the edit is shown.
    deadline = time.monotonic() + 5
    while True:
        shown = driver.execute_script(
            "return [...document.querySelectorAll('#grammar .cm-line')].map((line) =>"
            " [...line.querySelectorAll('span')].map((span) => [span.textContent, span.className]))")
        if len(shown) > len(COLOURED) and shown[len(COLOURED) - 1] or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    for number, (line, marks) in enumerate(COLOURED):
        for text, role in marks:
            if [text, 'tlg-' + role] not in shown[number]:
                fail('the colours of %r: %r as %s' % (line, text, role), repr(shown[number]))


MINE = "# my own grammar\nA :: a; b.\n.\ns A : A, A.\n.\ns a; s b.\n"


def label_of(driver, key):
    return driver.execute_script(
        "return document.querySelector('#examples option[value=\"' + arguments[0] + '\"]').textContent", key)


def check_kept(driver, url, examples):
    """Picking an example and reloading keeps the user's grammar retrievable; an edited
    example keeps its edits beside the original, until Revert."""
    pick(driver, 'mine')
    driver.execute_script('window.playground.setGrammar(arguments[0])', MINE)
    pick(driver, 'example:nesting.tlg')
    driver.get(url)
    with open(os.path.join(examples, 'nesting.tlg'), encoding='latin-1') as file:
        nesting = file.read()
    if playground.grammar_text(driver) != nesting:
        fail('the example picked is shown after a reload')
    pick(driver, 'mine')
    if playground.grammar_text(driver) != MINE:
        fail("the user's grammar is kept over an example pick and a reload", repr(playground.grammar_text(driver)))
    pick(driver, 'example:nesting.tlg')
    driver.execute_script('window.playground.setGrammar(arguments[0])', nesting + '# edited\n')
    pick(driver, 'mine')
    pick(driver, 'example:nesting.tlg')
    if playground.grammar_text(driver) != nesting + '# edited\n' or label_of(driver, 'example:nesting.tlg') != 'nesting.tlg (edited)':
        fail('an edited example keeps its edits', label_of(driver, 'example:nesting.tlg'))
    driver.find_element(By.ID, 'revert').click()
    if playground.grammar_text(driver) != nesting or label_of(driver, 'example:nesting.tlg') != 'nesting.tlg':
        fail('Revert brings back the example', label_of(driver, 'example:nesting.tlg'))


def fragment(shared):
    """A shared address's fragment for the record shared, made as the page makes it."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(json.dumps(shared).encode()) + packer.flush()
    return '#share=v1.' + base64.urlsafe_b64encode(packed).decode().rstrip('=')


def opened(driver, address):
    """Opens address as a new page and waits until the page has read it."""
    driver.get('about:blank')
    driver.get(address)
    driver.execute_async_script('window.playground.ready.then(arguments[arguments.length - 1])')


SHARED = "# Shared: caf\u00e9, \u03bb\nN :: i; N i.\n.\nn N : N, N.\n.\nn iii.\n"
SHARED_ARGS = '-lN -o'


def check_share(driver, url, tlgen):
    """Share puts the grammar and the options into the address; opened in a fresh profile
    it gives the same grammar, options and output, and the user's own grammar is kept."""
    pick(driver, 'mine')
    driver.execute_script('window.playground.setGrammar(arguments[0])', SHARED)
    set_args(driver, SHARED_ARGS)
    driver.find_element(By.ID, 'share').click()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and '#share=' not in driver.current_url:
        time.sleep(0.05)
    address = driver.current_url
    driver.find_element(By.ID, 'run').click()
    here = compare_shown(driver, tlgen, 'the grammar shared: output', SHARED, SHARED_ARGS)
    other = playground.start_browser()
    try:
        opened(other, address)
        args = other.find_element(By.ID, 'args').get_property('value')
        if playground.grammar_text(other) != SHARED or args != SHARED_ARGS:
            fail('a shared address gives the grammar and the options', '%r %r' % (playground.grammar_text(other), args))
        other.find_element(By.ID, 'run').click()
        there = compare_shown(other, tlgen, 'a shared address: output', SHARED, SHARED_ARGS)
        if mask(there) != mask(here):
            fail('a shared address gives the same output', first_difference(mask(here), mask(there)))
        # Another shared address leaves the user's own grammar as it was.
        pick(other, 'mine')
        other.execute_script('window.playground.setGrammar(arguments[0])', MINE)
        opened(other, url + fragment({'grammar': TYPED, 'args': ''}))
        if playground.grammar_text(other) != TYPED:
            fail('a shared address made elsewhere is read', repr(playground.grammar_text(other)))
        pick(other, 'mine')
        if playground.grammar_text(other) != MINE:
            fail("a shared address leaves the user's grammar", repr(playground.grammar_text(other)))
    finally:
        playground.quit_browser(other)


def bomb():
    """A fragment of a few kilobytes that unpacks to 2 MB."""
    return fragment({'grammar': 'a' * (2 << 20), 'args': ''})


# Fragments of broken or oversized addresses, and a word of the message each must show.
BROKEN = [
    ('#share=v1.%25%25', 'broken'),
    ('#share=v1.AAAAAAAA', 'broken'),
    ('#share=v2.abcd', 'broken'),
    ('#share=', 'broken'),
    (fragment({'grammar': 'x', 'args': None}), 'broken'),
    (fragment(['x', '']), 'broken'),
    (fragment({'grammar': TYPED, 'args': ''})[:-12], 'broken'),
    ('#share=v1.' + base64.urlsafe_b64encode(zlib.compress(b'{}')[2:-4] + b'x').decode().rstrip('='), 'broken'),
    (bomb(), 'more than'),
    ('#share=v1.' + 'A' * 100000, 'too long'),
]


def check_broken_addresses(driver, url):
    """A broken or oversized shared address shows a clear message, and the page goes on
    with the grammar it showed before."""
    driver.get(url)
    before = playground.grammar_text(driver)
    for address, word in BROKEN:
        opened(driver, url + address)
        message = driver.find_element(By.ID, 'message')
        if not message.is_displayed() or word not in message.text or playground.grammar_text(driver) != before:
            fail('a broken address (%s...) says so' % address[:30], repr(message.text))


MARKUP = ('# <img src=x onerror="window.injected=1"><b>a comment</b>\n'
          'A :: <b>bold</b>; <img\\ src\\=x\\ onerror\\=window\\.injected\\=2>.\n'
          '.\n'
          's A : <i>A</i>.\n'
          '.\n'
          's<b>bold</b>; s<img\\ src\\=x\\ onerror\\=window\\.injected\\=2>.\n')


def only_text(driver):
    """Whether the parts of the page that show a grammar, its options or a run hold no
    markup of theirs: only the page's own elements, and nothing ran."""
    return driver.execute_script(
        "const own = ['SPAN', 'DIV', 'BR', 'IMG', 'OPTGROUP', 'OPTION'];"
        "const parts = ['#output', '#grammar .cm-content', '#examples', '#message-text'];"
        "const foreign = parts.flatMap((part) => [...document.querySelectorAll(part + ' *')])"
        "  .filter((e) => !own.includes(e.tagName) || (e.tagName === 'IMG' && !e.classList.contains('cm-widgetBuffer')));"
        "return foreign.length === 0 && window.injected === undefined")


def check_markup(driver, url, tlgen):
    """A shared grammar whose comment, productions and traces hold markup, and options
    that do, are shown as text."""
    for args in ('-dGT', '-o <b>not</b>'):
        opened(driver, url + fragment({'grammar': MARKUP, 'args': args}))
        if playground.grammar_text(driver) != MARKUP:
            fail('a shared grammar with markup is its text', repr(playground.grammar_text(driver)))
        driver.find_element(By.ID, 'run').click()
        compare_shown(driver, tlgen, 'markup in a grammar, %s: output' % args, MARKUP, args)
        if not only_text(driver):
            fail('markup in a grammar and its output is shown as text (%s)' % args)


def check_phone(url):
    """On a phone the output's top is in the first screen after Run, the help below."""
    phone = playground.start_phone()
    try:
        phone.get(url)
        phone.find_element(By.ID, 'run').click()
        playground.wait_for_output(phone, 60)
        at = phone.execute_script(
            "const box = (id) => document.getElementById(id).getBoundingClientRect();"
            "return {run: box('run').bottom, output: box('output').top, help: box('help').top, screen: innerHeight}")
        if not (at['run'] < at['output'] < at['screen'] and at['help'] > at['output']):
            fail('on a phone the output comes right under Run', repr(at))
    finally:
        playground.quit_browser(phone)


def check_tutorial(driver, url):
    """The tutorial's link opens the README as a page, its own links leading within it."""
    driver.get(url)
    driver.find_element(By.CSS_SELECTOR, 'header a[href^="tutorial.html"]').click()
    heading = driver.find_elements(By.ID, 'a-tutorial')
    inner = driver.find_elements(By.CSS_SELECTOR, 'main a[href="#in-the-browser"]')
    if driver.title != 'tlgen: the README' or not heading or heading[0].text != 'A tutorial' or \
            not inner or not driver.find_elements(By.ID, 'in-the-browser') or \
            not driver.find_elements(By.CSS_SELECTOR, 'main table') or not driver.find_elements(By.CSS_SELECTOR, 'main pre'):
        fail('the tutorial page', driver.title)
    driver.find_element(By.CSS_SELECTOR, 'nav a[href="index.html"]').click()
    if not driver.find_elements(By.ID, 'grammar'):
        fail('the tutorial leads back to the playground')


def check_all(driver, url, tlgen, examples):
    check_typing(driver, tlgen)
    check_reports(driver, tlgen)
    check_colours(driver)
    check_kept(driver, url, examples)
    check_share(driver, url, tlgen)
    check_broken_addresses(driver, url)
    check_markup(driver, url, tlgen)
    check_phone(url)
    check_tutorial(driver, url)
