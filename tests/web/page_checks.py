# page_checks.py — the playground as people use it, in headless Chromium: typing and
# Ctrl+Enter, reports that lead to their line, the notation's colours, grammars kept over
# reloads and example picks, Revert undone, two tabs of one grammar, the room of the
# editor, the handle, the help and the dark theme, the output's tools and the comparison,
# shared addresses (in a fresh profile, broken, oversized, holding markup), the layout on
# a phone, and the tutorial.
import base64
import json
import os
import re
import subprocess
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
            not all(text.startswith('standard input:%d: ' % line) and text.endswith(')') for line, text in reports):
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
    check_red_for_errors(driver)


def colours_of(driver, role):
    """The colour and background of the first mark of role in the editor, as [r, g, b, a]."""
    return driver.execute_script(
        "const e = document.querySelector('#grammar .tlg-' + arguments[0]); if (!e) return null;"
        "const style = getComputedStyle(e);"
        "const rgba = (text) => (text.match(/[0-9.]+/g) || []).map(Number).concat([1]).slice(0, 4);"
        "return [rgba(style.color), rgba(style.backgroundColor)]", role)


def reddish(rgba):
    r, g, b, a = rgba
    return a > 0 and r > 150 and r > g + 60 and r > b + 60


def check_red_for_errors(driver):
    """Red stands for what the reader refuses: a refused mark is red, and neither the
    lone point of a section nor the marks of a correct rule are, in any shade."""
    colour, background = colours_of(driver, 'invalid')
    if not (reddish(colour) or reddish(background)):
        fail('a refused mark is red', repr((colour, background)))
    for role in ('sectionPoint', 'point', 'colons'):
        found = colours_of(driver, role)
        if found is None or any(reddish(part) for part in found) or colour in found:
            fail('the %s is not drawn in the colour of an error' % role, repr(found))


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
    # The Undo of Revert's notice brings the edits back, and so does Ctrl+Z after another
    # Revert; the example counts as edited again.
    edits = nesting + '# edited\n'
    driver.find_element(By.XPATH, '//*[@id="message-actions"]/button[text()="Undo"]').click()
    if playground.grammar_text(driver) != edits or label_of(driver, 'example:nesting.tlg') != 'nesting.tlg (edited)':
        fail("the Undo of Revert's notice brings the edits back", repr(playground.grammar_text(driver)[-30:]))
    driver.find_element(By.ID, 'revert').click()
    driver.find_element(By.CSS_SELECTOR, '#grammar .cm-content').click()
    ActionChains(driver).key_down(Keys.CONTROL).send_keys('z').key_up(Keys.CONTROL).perform()
    if playground.grammar_text(driver) != edits or label_of(driver, 'example:nesting.tlg') != 'nesting.tlg (edited)':
        fail('Ctrl+Z undoes Revert', repr(playground.grammar_text(driver)[-30:]))
    driver.get(url)
    if playground.grammar_text(driver) != nesting + '# edited\n':
        fail('the edits a Revert gave back are kept over a reload')
    driver.find_element(By.ID, 'revert').click()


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


# Every control a finger taps on a phone, and the least it must measure each way (px).
TAP_TARGETS = ('button:not([hidden])', 'select', 'input[type="text"]', 'input[type="search"]',
               'input[type="number"]', 'label:has(input[type="checkbox"])', '#help summary')
LEAST_TAP_PX = 40


def check_phone(url):
    """On a phone every control is a tap target of a finger's size, and Run brings the
    output into sight, with Stop."""
    phone = playground.start_phone()
    try:
        phone.get(url)
        small = phone.execute_script(
            "return [...document.querySelectorAll(arguments[0])].filter((e) => e.offsetParent !== null)"
            ".map((e) => [e.id || e.textContent.trim().slice(0, 20), e.getBoundingClientRect()])"
            ".filter(([, box]) => box.width < arguments[1] || box.height < arguments[1])"
            ".map(([name, box]) => name + ' ' + Math.round(box.width) + 'x' + Math.round(box.height))",
            ', '.join(TAP_TARGETS), LEAST_TAP_PX)
        if small:
            fail('on a phone every control is at least %d px each way' % LEAST_TAP_PX, repr(small))
        phone.find_element(By.ID, 'run').click()
        playground.wait_for_output(phone, 60)
        at = phone.execute_script(
            "const box = (id) => document.getElementById(id).getBoundingClientRect();"
            "return {output: box('output').top, stop: box('stop').top, screen: innerHeight}")
        if not (0 <= at['output'] < at['screen'] * 0.5 and 0 <= at['stop'] < at['output']):
            fail('on a phone Run brings the output into sight, Stop above it', repr(at))
    finally:
        playground.quit_browser(phone)


def check_tutorial(driver, url, tlgen, examples):
    """The tutorial is a page of its own; each of its examples has a link that opens the
    example in the playground and runs it, with the options, the limit and the comparison
    the link names: the output is the native program's. The README is the reference."""
    driver.get(url)
    # The runs before left edits in the examples, which a link shows instead of running.
    driver.execute_script('localStorage.clear()')
    driver.get(url)
    driver.find_element(By.CSS_SELECTOR, 'header a[href="tutorial.html"]').click()
    links = driver.execute_script("return [...document.querySelectorAll('main a.example')].map((a) => a.getAttribute('href'))")
    named = sorted({re.search(r'example=([^&]+)', link).group(1) for link in links})
    shown = sorted(name for name in os.listdir(examples) if name.endswith('.tlg'))
    if driver.title != 'tlgen: a tutorial' or named != shown or driver.find_elements(By.ID, 'in-the-browser'):
        fail('the tutorial shows every example, and is not the README', '%r: %r' % (driver.title, named))
    base = url.rsplit('/', 1)[0] + '/'
    for link in links:
        asked = dict(re.findall(r'([a-z]+)=([^&]*)', link.split('#', 1)[1]))
        with open(os.path.join(examples, asked['example']), encoding='latin-1') as file:
            grammar = file.read()
        args = asked.get('args', '').replace('%20', ' ')
        opened(driver, base + link)
        status = playground.wait_for_output(driver, 60)
        if asked.get('limit'):
            wanted, wanted_status = native_through(tlgen, grammar, int(asked['limit'])), 'stopped after %s productions' % asked['limit']
        else:
            wanted, wanted_status = native(tlgen, grammar_bytes(grammar), args)
        got = playground.output_text(driver)
        if playground.grammar_text(driver) != grammar or status != wanted_status or mask(got) != mask(wanted):
            fail('the tutorial link %s opens and runs its example' % link,
                 '%r, native %r\n%s' % (status, wanted_status, first_difference(mask(wanted), mask(got))))
        if 'compare' in asked:
            other, _ = native(tlgen, grammar_bytes(grammar), asked['compare'])
            if mask(playground.output_text(driver, 'second')) != mask(other):
                fail('the tutorial link %s compares with %s' % (link, asked['compare']))
            driver.find_element(By.ID, 'compare').click()
        if asked.get('limit'):
            driver.execute_script("const field = document.getElementById('tool-limit'); field.value = '';"
                                  "field.dispatchEvent(new Event('input'))")
    # An example with the user's edits is shown with them, not run, and the original is
    # offered.
    pick(driver, 'example:first.tlg')
    driver.execute_script('window.playground.setGrammar(arguments[0])', '# my edits\n')
    status_before = playground.status_text(driver)
    opened(driver, base + links[0])
    time.sleep(0.5)
    if playground.grammar_text(driver) != '# my edits\n' or playground.status_text(driver) != '' or \
            'Revert to the original' not in message_buttons(driver):
        fail("a tutorial link to an edited example keeps the edits and offers the original",
             '%r %r %r' % (playground.grammar_text(driver), status_before, message_buttons(driver)))
    driver.find_element(By.XPATH, '//*[@id="message-actions"]/button[text()="Revert to the original"]').click()
    driver.get(base + 'reference.html')
    if driver.title != 'tlgen: the reference' or not driver.find_elements(By.ID, 'in-the-browser') or \
            not driver.find_elements(By.CSS_SELECTOR, 'main a[href="#in-the-browser"]'):
        fail('the reference is the README', driver.title)
    driver.find_element(By.CSS_SELECTOR, 'nav a[href="index.html"]').click()
    if not driver.find_elements(By.ID, 'grammar'):
        fail('the reference leads back to the playground')


def storage(driver, key):
    return driver.execute_script('return localStorage.getItem(arguments[0])', key)


def message_buttons(driver):
    return [button.text for button in driver.find_elements(By.CSS_SELECTOR, '#message-actions button')
            if button.is_displayed()]


def check_two_tabs(driver, url):
    """With the page open in two tabs, the text one tab saved is never overwritten unseen
    by the other: the other tab offers both texts, writes nothing until one is chosen, and
    taking the first tab's text can be undone."""
    driver.get(url)
    pick(driver, 'mine')
    driver.execute_script('window.playground.setGrammar(arguments[0])', 'one tab\n')
    first = driver.current_window_handle
    driver.switch_to.new_window('tab')
    driver.get(url)
    pick(driver, 'mine')
    second = driver.current_window_handle
    driver.switch_to.window(first)
    driver.execute_script('window.playground.setGrammar(arguments[0])', 'written in the first tab\n')
    driver.switch_to.window(second)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and not message_buttons(driver):
        time.sleep(0.05)
    if message_buttons(driver) != ["The other tab's", "This tab's"]:
        fail('a tab notices a change made in another', repr(message_buttons(driver)))
        driver.close()
        driver.switch_to.window(first)
        return
    # Typing here before choosing writes nothing over the first tab's text.
    driver.execute_script('window.playground.setGrammar(arguments[0])', 'typed in the second tab\n')
    if storage(driver, 'tlgen.grammar') != 'written in the first tab\n':
        fail("a tab does not overwrite another's text unseen", repr(storage(driver, 'tlgen.grammar')))
    driver.find_element(By.XPATH, '//*[@id="message-actions"]/button[text()="The other tab\'s"]').click()
    if playground.grammar_text(driver) != 'written in the first tab\n':
        fail("choosing the other tab's text shows it", repr(playground.grammar_text(driver)))
    driver.find_element(By.CSS_SELECTOR, '#grammar .cm-content').click()
    ActionChains(driver).key_down(Keys.CONTROL).send_keys('z').key_up(Keys.CONTROL).perform()
    if playground.grammar_text(driver) != 'typed in the second tab\n':
        fail("taking the other tab's text is undone by Ctrl+Z", repr(playground.grammar_text(driver)))
    # Undone, the text is this tab's again, and the first tab is asked in turn.
    driver.switch_to.window(first)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and not message_buttons(driver):
        time.sleep(0.05)
    driver.find_element(By.XPATH, '//*[@id="message-actions"]/button[text()="This tab\'s"]').click()
    if storage(driver, 'tlgen.grammar') != 'written in the first tab\n':
        fail("keeping this tab's text writes it", repr(storage(driver, 'tlgen.grammar')))
    driver.switch_to.window(second)
    driver.close()
    driver.switch_to.window(first)
    driver.execute_script('window.playground.setGrammar(arguments[0])', '')


# The controls that Tab must reach (those enabled before any run).
KEYBOARD_REACHED = ('help', 'examples', 'share', 'args', 'run', 'split', 'tool-productions', 'tool-sorted',
                    'tool-unique', 'tool-filter', 'tool-limit', 'copy', 'compare', 'compare-args', 'output')


def check_room(url):
    """At 1280x800 the editor shows at least 30 lines; the handle between the two sides
    moves with the keys and is kept over a reload; the help folds away and stays as it was
    left; a dark system gets a dark page."""
    desk = playground.start_browser()
    try:
        desk.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                             {'width': 1280, 'height': 800, 'deviceScaleFactor': 1, 'mobile': False})
        desk.get(url)
        lines = desk.execute_script(
            "const scroller = document.querySelector('#grammar .cm-scroller');"
            "return scroller.clientHeight / document.querySelector('#grammar .cm-line').getBoundingClientRect().height")
        if lines < 30:
            fail('at 1280x800 the editor shows at least 30 lines', '%.1f lines' % lines)
        # A run's state, however large its count, leaves the layout as it was.
        boxes = ("return ['run-bar', 'grammar', 'output'].map((id) => {"
                 " const box = document.getElementById(id).getBoundingClientRect(); return [box.top, box.height]; })")
        before = desk.execute_script(boxes)
        with open(os.path.join(os.path.dirname(GRAMMARS), '..', '..', 'bench', 'output-heavy.tlg'), encoding='latin-1') as file:
            playground.run_grammar(desk, file.read(), '')
        if desk.execute_script(boxes) != before:
            fail("a run's state leaves the layout as it was", '%r, then %r' % (before, desk.execute_script(boxes)))
        width = lambda: desk.execute_script("return document.getElementById('grammar').getBoundingClientRect().width")
        before = width()
        handle = desk.find_element(By.ID, 'split')
        desk.execute_script('arguments[0].focus()', handle)
        for _ in range(5):
            handle.send_keys(Keys.ARROW_RIGHT)
        wider = width()
        desk.get(url)
        if not wider > before + 50 or abs(width() - wider) > 2:
            fail('the handle resizes the sides and is kept', '%.0f, %.0f, then %.0f' % (before, wider, width()))
        # Every control of the page is reached with Tab.
        reached = set()
        desk.execute_script('document.activeElement.blur()')
        for _ in range(80):
            ActionChains(desk).send_keys(Keys.TAB).perform()
            reached.add(desk.execute_script(
                "const e = document.activeElement; return e.id || (e.tagName === 'SUMMARY' ? 'help' : e.tagName)"))
        missing = set(KEYBOARD_REACHED) - reached
        if missing:
            fail('every control is reached with Tab', 'not reached: %r' % sorted(missing))
        help_open = lambda: desk.execute_script("return document.getElementById('help').open")
        if help_open():
            fail('the help is folded away at first')
        desk.find_element(By.CSS_SELECTOR, '#help summary').click()
        time.sleep(0.3)   # the details' toggle event comes in a task of its own
        desk.get(url)
        if not help_open():
            fail('the help stays unfolded over a reload')
        desk.execute_cdp_cmd('Emulation.setEmulatedMedia', {'features': [{'name': 'prefers-color-scheme', 'value': 'dark'}]})
        dark = desk.execute_script(
            "const part = (e) => getComputedStyle(e).backgroundColor.match(/[0-9.]+/g).slice(0, 3).map(Number);"
            "return [part(document.body), part(document.getElementById('output'))]")
        if not all(sum(rgb) < 3 * 80 for rgb in dark):
            fail('a dark system gets a dark page', repr(dark))
    finally:
        playground.quit_browser(desk)


def production_lines_of(text):
    """The productions of a run's output as the recipes' sed gives them, without their
    points: every production line without its time."""
    found = re.findall(r'^ *[0-9]+\.[0-9]{2} sec: (.*)$', text, re.M)
    return [line[:-1] if line.endswith('.') else line for line in found]


def set_tools(driver, productions=False, sorted_=False, unique=False, filter_='', limit=''):
    driver.execute_script(
        "const [boxes, filter, limit] = arguments;"
        "for (const [id, on] of Object.entries(boxes)) document.getElementById(id).checked = on;"
        "document.getElementById('tool-filter').value = filter;"
        "document.getElementById('tool-limit').value = limit;"
        "document.getElementById('tool-filter').dispatchEvent(new Event('input'));",
        {'tool-productions': productions, 'tool-sorted': sorted_, 'tool-unique': unique}, filter_, limit)


def check_tools(driver, url, tlgen, examples):
    """Each tool above the output against what the recipes of the README make of the
    native program's output; the limit ends the run behind the Nth production line; Copy
    copies what is shown. The tools leave Download and the kept part as they are."""
    driver.get(url)
    with open(os.path.join(examples, 'lhs-metanotions.tlg'), encoding='latin-1') as file:
        grammar = file.read()
    wanted, _ = native(tlgen, grammar_bytes(grammar), '')
    made = production_lines_of(wanted)
    lines = wanted.splitlines()
    cases = [
        ({'productions': True}, made),
        ({'productions': True, 'sorted_': True}, sorted(made)),
        ({'productions': True, 'sorted_': True, 'unique': True}, sorted(set(made))),
        ({'productions': True, 'unique': True}, list(dict.fromkeys(made))),
        ({'filter_': 'plus'}, [line for line in lines if 'plus' in line]),
        ({'productions': True, 'filter_': 'ii'}, [line for line in made if 'ii' in line]),
    ]
    playground.start_run(driver, grammar, '')
    playground.wait_for_output(driver, 60)
    for tools, lines_wanted in cases:
        set_tools(driver, **tools)
        got = playground.output_text(driver)
        if got != ''.join(line + '\n' for line in lines_wanted):
            fail('the output tool %r' % tools, '%r, not %r' % (got, lines_wanted))
    if mask(playground.kept_text(driver)) != mask(wanted):
        fail('the tools leave the kept output as it is')
    # The tools are kept over a reload.
    driver.get(url)
    kept = driver.execute_script("return [document.getElementById('tool-productions').checked,"
                                 " document.getElementById('tool-filter').value]")
    if kept != [True, 'ii']:
        fail('the tools are kept over a reload', repr(kept))
    set_tools(driver)
    # Stop after N productions: the run ends behind the Nth production line.
    with open(os.path.join(examples, 'infinite.tlg'), encoding='latin-1') as file:
        endless = file.read()
    for limit in (1, 25):
        set_tools(driver, limit=str(limit))
        output, status = playground.run_grammar(driver, endless, '')
        beginning = native_through(tlgen, endless, limit)
        if status != 'stopped after %d productions' % limit or mask(output) != mask(beginning):
            fail('stop after %d productions' % limit, '%r\n%s' % (status, first_difference(mask(beginning), mask(output))))
    set_tools(driver)
    driver.execute_cdp_cmd('Browser.grantPermissions', {'origin': url.rsplit('/', 1)[0],
                                                        'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
    playground.run_grammar(driver, grammar, '')
    set_tools(driver, productions=True, sorted_=True)
    driver.find_element(By.ID, 'copy').click()
    time.sleep(0.3)
    copied = driver.execute_async_script("navigator.clipboard.readText().then(arguments[0], (e) => arguments[0]('refused: ' + e))")
    if copied != ''.join(line + '\n' for line in sorted(made)):
        fail('Copy copies what is shown', repr(copied))
    set_tools(driver)


def native_through(tlgen, grammar, productions):
    """The native program's output up to the end of its Nth production line."""
    process = subprocess.Popen([tlgen], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    process.stdin.write(grammar_bytes(grammar))
    process.stdin.close()
    taken = []
    while productions > 0:
        line = process.stdout.readline().decode('latin-1')
        taken.append(line)
        if re.match(r' *[0-9]+\.[0-9]{2} sec: ', line):
            productions -= 1
    process.kill()
    process.wait()
    return ''.join(taken)


def check_compare(driver, url, tlgen):
    """Compare runs the grammar with two sets of options side by side: each side is the
    native program's output with its options, and the lists under them are the set
    differences of their productions."""
    driver.get(url)
    with open(os.path.join(GRAMMARS, 'mutual-left-recursion.tlg'), encoding='latin-1') as file:
        grammar = file.read()
    driver.execute_script("document.getElementById('compare').click();"
                          "const field = document.getElementById('compare-args'); field.value = arguments[0];"
                          "field.dispatchEvent(new Event('input'))", '-o')
    playground.start_run(driver, grammar, '')
    playground.wait_for_output(driver, 60)
    one, _ = native(tlgen, grammar_bytes(grammar), '')
    other, _ = native(tlgen, grammar_bytes(grammar), '-o')
    for which, wanted in (('first', one), ('second', other)):
        if mask(playground.output_text(driver, which)) != mask(wanted):
            fail('compare: the %s side is the native output' % which,
                 first_difference(mask(wanted), mask(playground.output_text(driver, which))))
    made, made_o = set(production_lines_of(one)), set(production_lines_of(other))
    found = driver.execute_script('return window.playground.differences()')
    wanted = {'first': sorted(made - made_o), 'second': sorted(made_o - made)}
    if found != wanted or not wanted['first']:
        fail('compare: the productions only one side has', '%r, not %r' % (found, wanted))
    shown = driver.execute_script("return [document.getElementById('only-a-head').textContent,"
                                  " document.getElementById('only-b-head').textContent]")
    if shown != ['only with no options: %d' % len(wanted['first']), 'only with -o: %d' % len(wanted['second'])]:
        fail('compare: the lists say how many only one side has', repr(shown))
    driver.find_element(By.ID, 'compare').click()
    # A shared address may hold the options compared with.
    opened(driver, url + fragment({'grammar': grammar, 'args': '', 'compare': '-o -lE'}))
    shared = driver.execute_script("return [document.getElementById('compare').checked,"
                                   " document.getElementById('compare-args').value]")
    if shared != [True, '-o -lE']:
        fail('a shared address holds the options compared with', repr(shared))
    driver.find_element(By.ID, 'compare').click()


def check_all(driver, url, tlgen, examples):
    check_two_tabs(driver, url)
    check_room(url)
    check_tools(driver, url, tlgen, examples)
    check_compare(driver, url, tlgen)
    check_typing(driver, tlgen)
    check_reports(driver, tlgen)
    check_colours(driver)
    check_kept(driver, url, examples)
    check_share(driver, url, tlgen)
    check_broken_addresses(driver, url)
    check_markup(driver, url, tlgen)
    check_phone(url)
    check_tutorial(driver, url, tlgen, examples)
