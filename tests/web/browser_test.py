# browser_test.py WEB_DIR TLGEN EXAMPLES_DIR BENCH_DIR SMALL_WEB_DIR — the playground
# in headless Chromium, against the native program:
#  - every example (but the endless one), traced runs of them, and the grammars of
#    tests/web/grammars/ run through the page give the output and the exit status that
#    TLGEN gives on the same grammar on standard input (processor times and printed
#    addresses masked), byte for byte as Latin-1, and the count of production lines;
#  - a recursion too deep for the browser's stack, or for the stack of a build with small
#    limits (SMALL_WEB_DIR), ends with the program's message; exhausted heap memory in
#    that build aborts, with status 134;
#  - of a million lines the first 100,000 are kept, and a notice says how many followed;
#  - the grammars list, the kept grammar and options, the option check boxes and Download
#    work;
#  - from Run on, endless grammars of long and of short lines never block the page long,
#    and Stop ends them at once, whenever it is pressed;
#  - an endless grammar shows lines, its time and its count while it runs, keeps its kept
#    part bounded, stops within a second, and another grammar runs after it;
#  - the editor, reports, shared addresses, the layout on a phone and the tutorial
#    (page_checks.py);
#  - the check of the grammar as it is typed: the problems of `tlgen --check`, slips typed
#    underlined within a second, the list of problems, hover and Ctrl+click, a grammar of
#    10,000 rules checked while the editor stays responsive (problem_checks.py);
#  - derivations of production lines and of sentences asked about, against the native
#    --explain, their rules marked in the editor, and the store's size (derivation_checks.py).
import os
import re
import subprocess
import sys
import tempfile
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

sys.dont_write_bytecode = True   # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import derivation_checks  # noqa: E402
import page_checks  # noqa: E402
import playground  # noqa: E402
import problem_checks  # noqa: E402

from checks import (KEEP_BYTES, KEEP_LINES, compare, fail, failures, first_difference, mask,  # noqa: E402
                    native, production_lines, shown_count)

GRAMMARS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'grammars')

# Runs of the examples with options: the example, the options.
EXAMPLE_RUNS = [
    ('trace.tlg', '-dT'),
    ('left-recursion.tlg', '-o -dT'),
    ('consistent.tlg', '-dS'),
    ('left-recursion.tlg', '-ds -lN'),
    ('lhs-metanotions.tlg', '-dGMP'),
    ('symbols.tlg', '-o -lE'),
    ('first.tlg', '-dx'),        # a usage error
    ('first.tlg', 'one two'),    # a second input
]


def nested(depth):
    return 'X :: a X b; a b.\n.\ns X : ok.\n.\ns %s%s.\n' % ('a' * depth, 'b' * depth)


def read_bytes(path):
    with open(path, 'rb') as file:
        return file.read()


def grammar_runs(folder):
    """The runs of the grammars of folder: NAME.tlg, with one run for each line of
    NAME.args (its options; an empty line is a run without options), or one run without
    options where there is no NAME.args."""
    runs = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.tlg'):
            continue
        options = os.path.join(folder, name[:-len('.tlg')] + '.args')
        lines = open(options).read().splitlines() if os.path.exists(options) else ['']
        runs += [(name, os.path.join(folder, name), args.strip()) for args in lines]
    return runs


def check_same_output(driver, tlgen, examples):
    for name in sorted(os.listdir(examples)):
        if name.endswith('.tlg') and name != 'infinite.tlg':
            compare(driver, tlgen, name, read_bytes(os.path.join(examples, name)), '')
    for name, args in EXAMPLE_RUNS:
        compare(driver, tlgen, name, read_bytes(os.path.join(examples, name)), args)
    for name, path, args in grammar_runs(GRAMMARS):
        compare(driver, tlgen, name, read_bytes(path), args)


def ends_too_deep(driver, url, depth, what):
    driver.get(url)
    output, status = playground.run_grammar(driver, nested(depth), '-o')
    if status != 'exit status 1' or not output.endswith('\n>>>> Recursion too deep: out of stack space <<<<\n'):
        fail(what, '%r\n%r' % (status, output[-300:]))


def check_too_deep(driver, url, small_url):
    """A recursion deeper than the browser's own stack, and one deeper than a small stack
    of the program's (which the browser's holds), end with the program's message."""
    ends_too_deep(driver, url, 20000, "a recursion too deep for the browser's stack")
    output, status = playground.run_grammar(driver, nested(500), '-o')
    if status != 'exit status 0':
        fail('a nesting of 500 fits the stack', '%r\n%r' % (status, output[-300:]))
    # A nesting of 1,000 fits the browser's own stack too (it runs out at about 1,400).
    ends_too_deep(driver, small_url, 1000, 'a recursion too deep for a stack of 64 KB')
    driver.get(url)
    # The table of lengths needs no deep stack for the same notion: its positions, each
    # needing the next, are filled a few hundred deep at most.
    output, status = playground.run_grammar(driver, nested(20000), '')
    if status != 'exit status 0' or ' sec: ok.\n' not in output:
        fail('a nesting of 20,000 through the table of lengths', '%r\n%r' % (status, output[-300:]))


def check_abort(driver, url, small_url):
    """Exhausted heap memory aborts the program: the status is the one a shell shows."""
    driver.get(small_url)
    # L is filled at every position behind the s, each list as long as the rest of the
    # notion and in an order that makes few runs: the table grows with the square of the
    # notion's length, past 500 MB natively.
    grammar = "L :: x; x L x; L x.\n.\ns L : ok.\n.\ns%s.\n" % ('x' * 12000)
    output, status = playground.run_grammar(driver, grammar, '')
    if status != 'exit status 134' or not output.endswith('out of memory\n'):
        fail('an abort shows as status 134', '%r\n%r' % (status, output[-300:]))
    driver.get(url)


def checked_boxes(driver):
    return [box.get_attribute('data-trace') or box.get_attribute('data-level') or box.get_attribute('data-option')
            for box in driver.find_elements(By.CSS_SELECTOR, '#switches input') if box.is_selected()]


def check_controls(driver, examples, url):
    # Choosing an example loads it; the grammar shown is kept over a reload.
    Select(driver.find_element(By.ID, 'examples')).select_by_visible_text('anbncn.tlg')
    with open(os.path.join(examples, 'anbncn.tlg'), encoding='latin-1') as file:
        wanted = file.read()
    if playground.grammar_text(driver) != wanted:
        fail('choosing an example loads it')
    driver.get(url)
    if playground.grammar_text(driver) != wanted:
        fail('the grammar shown is kept over a reload')
    # The check boxes edit #args; what is typed there sets the check boxes.
    args = driver.find_element(By.ID, 'args')
    args.clear()
    args.send_keys('-dT')
    for selector in ('[data-option="-o"]', '[data-trace="G"]', '[data-trace="s"]',
                     '[data-level="N"]', '[data-trace="T"]', '[data-level="E"]'):
        driver.find_element(By.CSS_SELECTOR, '#switches input' + selector).click()
    if args.get_property('value') != '-o -dGs -lE':
        fail('check boxes edit the options', repr(args.get_property('value')))
    args.clear()
    args.send_keys('-lN -dSP')
    if checked_boxes(driver) != ['P', 'S', 'N']:
        fail('typed options set the check boxes', repr(checked_boxes(driver)))
    # The options are kept over a reload, and the check boxes show them.
    driver.get(url)
    kept = driver.find_element(By.ID, 'args').get_property('value')
    if kept != '-lN -dSP' or checked_boxes(driver) != ['P', 'S', 'N']:
        fail('the options are kept over a reload', '%r %r' % (kept, checked_boxes(driver)))
    driver.find_element(By.ID, 'args').clear()
    driver.execute_script("document.getElementById('args').dispatchEvent(new Event('input'))")


def downloaded(driver, folder):
    """The bytes of the file that Download saves."""
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    driver.find_element(By.ID, 'download').click()
    path = os.path.join(folder, 'tlgen-output.txt')
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if os.path.exists(path) and not [n for n in os.listdir(folder) if n.endswith('.crdownload')]:
            with open(path, 'rb') as file:
                return file.read()
        time.sleep(0.1)
    return None


def native_beginning(tlgen, grammar, size):
    """The first size bytes that the native program writes for grammar, as Latin-1."""
    with open(grammar, 'rb') as input:
        process = subprocess.Popen([tlgen], stdin=input, stdout=subprocess.PIPE)
        beginning = process.stdout.read(size)
        process.kill()
        process.wait()
    return beginning.decode('latin-1')


def check_many_lines(driver, tlgen, bench):
    """Past the first KEEP_LINES lines only their number is shown, while the run goes on
    to its end."""
    path = os.path.join(bench, 'output-heavy.tlg')
    with open(path, 'rb') as file:
        grammar = file.read()
    wanted, wanted_status = native(tlgen, grammar, '')
    got, status = playground.run_grammar(driver, grammar.decode('latin-1'), '', timeout=300)
    kept = playground.kept_text(driver)
    lines = wanted.splitlines(keepends=True)
    more = len(lines) - KEEP_LINES
    notice = '[... %s more lines (%s bytes) not kept: the page keeps the first 100,000 lines, at most 16 MB]\n' % (
        format(more, ','), format(len(''.join(lines[KEEP_LINES:])), ','))
    if status != wanted_status:
        fail('many lines: status', status)
    if mask(kept) != mask(''.join(lines[:KEEP_LINES])):
        fail('many lines: the first %d are kept' % KEEP_LINES, first_difference(mask(''.join(lines[:KEEP_LINES])), mask(kept)))
    if got != kept + notice:
        fail('many lines: the notice says how many more there were', repr(got[len(kept):]))
    if shown_count(driver) != production_lines(wanted):
        fail('many lines: all production lines are counted', '%d, not %d' % (shown_count(driver), production_lines(wanted)))


# The most the main thread may be blocked at a time from Run on, and the longest Stop may
# take, in ms. The page aims at 100 and 200 (bench/web.py measures them); the test allows
# for a busy machine, and still fails by far where the page blocks for seconds.
LONGEST_BLOCK_MS = 250
LONGEST_STOP_MS = 500


def check_responsive(driver, examples):
    """From Run on, through the first five seconds of an endless grammar of long lines and
    of one of short lines, the main thread is never blocked long, and Stop, pressed 0.3,
    1 or 2 s after Run, ends the run at once."""
    with open(os.path.join(examples, 'infinite.tlg'), encoding='latin-1') as file:
        grammars = [('infinite.tlg', file.read()), ('short lines', playground.SHORT_LINES)]
    for name, grammar in grammars:
        seen = playground.watch_run(driver, grammar, '', watch=5000)
        driver.find_element(By.ID, 'stop').click()
        longest = max(seen['longestGap'], seen['longestTask'])
        if longest > LONGEST_BLOCK_MS:
            fail('%s: the page is never blocked long' % name, 'blocked for %.0f ms' % longest)
        for stop_after in (300, 1000, 2000):
            seen = playground.watch_run(driver, grammar, '', stop_after=stop_after, watch=stop_after + 3000)
            if seen['stopLatency'] is None or seen['stopLatency'] > LONGEST_STOP_MS:
                fail('%s: Stop %.1f s after Run ends the run at once' % (name, stop_after / 1000),
                     'latency %r ms' % seen['stopLatency'])


def check_long_lines(driver, examples):
    """A line far wider than the view is drawn around the columns in sight: scrolled to the
    right, the last line shows there exactly the characters of the output it stands for."""
    with open(os.path.join(examples, 'infinite.tlg'), encoding='latin-1') as file:
        grammar = file.read()
    driver.execute_script("const field = document.getElementById('tool-limit'); field.value = '3000';"
                          "field.dispatchEvent(new Event('input'))")
    playground.run_grammar(driver, grammar, '')
    driver.execute_script("const field = document.getElementById('tool-limit'); field.value = '';"
                          "field.dispatchEvent(new Event('input'))")
    last = [line for line in playground.output_text(driver).split('\n') if ' sec: ' in line][-1]
    drawn = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const view = document.getElementById('output');
        view.scrollTop = view.scrollHeight;
        view.scrollLeft = view.scrollWidth;
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const probe = document.createElement('span');
          probe.textContent = '0'.repeat(64);
          view.querySelector('.rows').appendChild(probe);
          const width = probe.getBoundingClientRect().width / 64;
          probe.remove();
          const rows = [...view.querySelectorAll('.rows .row')].filter((row) => row.textContent.includes(' sec: ') ||
                                                                           row.textContent.startsWith('i'));
          const row = rows.sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top)).pop();
          done({from: Math.round((parseFloat(row.style.paddingLeft) || 0) / width), text: row.textContent,
                left: view.scrollLeft / width, columns: view.clientWidth / width});
        }));""")
    start, text = drawn['from'], drawn['text']
    if not (len(last) > 3000 and start > 0 and last[start:start + len(text)] == text and
            start <= drawn['left'] and drawn['left'] + drawn['columns'] <= start + len(text) + 1):
        fail('a long line is drawn around the columns in sight',
             'line of %d, drawn from %d: %d characters, columns %.0f to %.0f' %
             (len(last), start, len(text), drawn['left'], drawn['left'] + drawn['columns']))


def check_endless(driver, examples, tlgen, folder):
    with open(os.path.join(examples, 'infinite.tlg'), encoding='latin-1') as file:
        playground.start_run(driver, file.read(), '')
    # Lines appear while it runs, and past the kept part only their number grows.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and not playground.notice_text(driver):
        time.sleep(0.1)
    counts = []
    worst = 0.0
    for _ in range(10):
        started = time.monotonic()
        notice = playground.notice_text(driver)
        worst = max(worst, time.monotonic() - started)
        counts.append(int(re.sub(r'\D', '', notice.split(' more line')[0])))
        time.sleep(0.3)
    text = playground.output_text(driver)
    kept = playground.kept_text(driver)
    if playground.status_text(driver) != 'running':
        fail('the endless grammar runs on', playground.status_text(driver))
    if not counts[0] < counts[-1]:
        fail('past the kept part the count of lines grows', repr(counts))
    wanted = native_beginning(tlgen, os.path.join(examples, 'infinite.tlg'), len(kept))
    if not (0 < len(kept) <= KEEP_BYTES and mask(kept) == mask(wanted)):
        fail('the kept part is the beginning of the output', first_difference(mask(wanted), mask(kept)))
    # The page answers while the worker writes: a check box edits the options at once.
    started = time.monotonic()
    driver.find_element(By.CSS_SELECTOR, '#switches input[data-option="-o"]').click()
    worst = max(worst, time.monotonic() - started)
    if driver.find_element(By.ID, 'args').get_property('value') != '-o' or worst > 1.0:
        fail('the page stays responsive', 'slowest answer %.2f s' % worst)
    driver.find_element(By.CSS_SELECTOR, '#switches input[data-option="-o"]').click()
    check_progress(driver)
    started = time.monotonic()
    driver.find_element(By.ID, 'stop').click()
    status = playground.wait_for_end(driver, 1.0)
    if status != 'stopped':
        fail('Stop ends the run within a second', '%r after %.2f s' % (status, time.monotonic() - started))
    check_time_after_stop(driver)
    # Download saves what is on the page.
    saved = downloaded(driver, folder)
    if saved is None or saved.decode('latin-1') != playground.output_text(driver):
        fail('Download saves what was kept', 'nothing saved' if saved is None else '%d bytes' % len(saved))
    # Another grammar runs after it.
    with open(os.path.join(examples, 'first.tlg'), 'rb') as file:
        compare(driver, tlgen, 'first.tlg after a stop', file.read(), '')
    # Escape stops a run, wherever the focus is.
    with open(os.path.join(examples, 'infinite.tlg'), encoding='latin-1') as file:
        playground.start_run(driver, file.read(), '')
    time.sleep(0.5)
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()
    if playground.wait_for_end(driver, 1.0) != 'stopped':
        fail('Escape stops the run', playground.status_text(driver))


def elapsed_text(driver):
    return driver.find_element(By.ID, 'elapsed').text


def check_progress(driver):
    """While a run goes on, its time and its count of production lines grow."""
    seen = []
    for _ in range(2):
        seen.append((elapsed_text(driver), shown_count(driver)))
        time.sleep(0.6)
    (time_1, count_1), (time_2, count_2) = seen
    if not (re.fullmatch(r'\d+\.\d s', time_1) and float(time_1[:-2]) < float(time_2[:-2]) and 0 < count_1 < count_2):
        fail('the time and the count of production lines grow while the run goes on', repr(seen))


def check_time_after_stop(driver):
    """After Stop the time of the run stays shown."""
    shown = elapsed_text(driver)
    time.sleep(0.5)
    if not re.fullmatch(r'\d+\.\d\d s', shown) or elapsed_text(driver) != shown:
        fail('the time of a stopped run is shown', '%r, then %r' % (shown, elapsed_text(driver)))


def main():
    web, tlgen, examples, bench, small_web = sys.argv[1:6]
    server, url = playground.serve(web)
    small_server, small_url = playground.serve(small_web)
    driver = playground.start_browser()
    folder = tempfile.mkdtemp(prefix='tlgen-downloads-')
    try:
        driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': folder})
        driver.get(url)
        check_same_output(driver, tlgen, examples)
        check_too_deep(driver, url, small_url)
        check_abort(driver, url, small_url)
        check_many_lines(driver, tlgen, bench)
        check_controls(driver, examples, url)
        check_responsive(driver, examples)
        check_long_lines(driver, examples)
        check_endless(driver, examples, tlgen, folder)
        page_checks.check_all(driver, url, tlgen, examples)
        problem_checks.check_all(driver, url, tlgen, examples)
        derivation_checks.check_all(driver, url, small_url, tlgen, examples, bench)
    finally:
        playground.quit_browser(driver)
        server.shutdown()
        small_server.shutdown()
    if failures:
        print('%d failed: %s' % (len(failures), '; '.join(failures)))
        return 1
    print('all passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
