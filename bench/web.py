# web.py [RUNS [EARLIER_WEB]] — the web build against the native one on the bench
# grammars, in headless Chromium: builds both from this tree (in BENCH_WORK, default
# /tmp/tlgen-bench-web), then for each grammar prints the median time of the native
# program as a whole process with its output to /dev/null, the median time of the program
# in the page's worker (from the call of main to its return, as the page shows it beside
# the status), and their ratio.
#
# Then the page under heavy output, at 1280x800: for an endless grammar of long lines
# (examples/infinite.tlg), one of short lines, and output-heavy (1,048,576 short lines, of
# which the page keeps 100,000), the longest the main thread was blocked in the first five
# seconds from Run (a 20 ms timer probe and the Long Tasks API), and the time Stop takes,
# pressed 0.3, 1 and 2 s after Run: medians of RUNS. With EARLIER_WEB, the folder of an
# earlier web build, the same is measured there, the two pages taking turns run by run.
#
# Then the check as the grammar is typed, on grammars of 1,000 and 10,000 rules
# (check-grammar.sh): the median time of `tlgen --check` as a whole process, the median
# time the check takes in the page's check worker, and the time from a keystroke to its
# problems shown (with the pause after which the page checks); and, typing five keys
# 350 ms apart into the startwords, so that the check runs between them, the longest the
# main thread was blocked (with EARLIER_WEB, there too, where nothing is checked).
# Run it with a Python that has Selenium (Debian's /usr/bin/python3); NODE_PATH as for the
# web build (README).
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.dirname(here)
sys.dont_write_bytecode = True   # no __pycache__ left in the source tree
sys.path.insert(0, os.path.join(top, 'tests', 'web'))
import playground  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

GRAMMARS = [('output-heavy', ''), ('queue-heavy', ''), ('counts-heavy', ''), ('anbncn-heavy', ''),
            ('matching-heavy', ''), ('topdown-heavy', '-o')]


def build(work):
    native, web = os.path.join(work, 'native'), os.path.join(work, 'web')
    quiet = {'stdout': subprocess.DEVNULL, 'check': True}
    subprocess.run(['cmake', '-S', top, '-B', native, '-DCMAKE_BUILD_TYPE=Release', '-DTLGEN_TESTS=OFF'], **quiet)
    subprocess.run(['cmake', '--build', native, '-j', '4'], **quiet)
    subprocess.run(['emcmake', 'cmake', '-S', top, '-B', web, '-DCMAKE_BUILD_TYPE=Release'], **quiet)
    subprocess.run(['cmake', '--build', web, '-j', '4'], **quiet)
    return os.path.join(native, 'tlgen'), os.path.join(web, 'web')


def grammar_text(name):
    script = os.path.join(here, name + '.sh')
    if os.path.exists(script):
        return subprocess.run(['sh', script], capture_output=True, check=True).stdout
    with open(os.path.join(here, name + '.tlg'), 'rb') as file:
        return file.read()


def native_seconds(tlgen, grammar, args):
    start = time.monotonic()
    subprocess.run([tlgen] + args.split(), input=grammar, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def page_seconds(driver, grammar, args):
    output, status = playground.run_grammar(driver, grammar.decode('latin-1'), args, timeout=600)
    if not status.startswith('exit status'):
        raise SystemExit('the page ended with %r: %s' % (status, output[-300:]))
    return float(driver.execute_script("return document.getElementById('elapsed').dataset.ms")) / 1000


def start_seconds(driver):
    """What starting a run adds: the time from Run to the end of an empty run (the usage
    message) less the run itself."""
    figures = []
    for _ in range(5):
        playground.run_grammar(driver, '', '-q')
        times = driver.execute_script("const e = document.getElementById('elapsed').dataset;"
                                      "return [e.sinceRun, e.ms]")
        figures.append((float(times[0]) - float(times[1])) / 1000)
    return statistics.median(figures)


STOP_AFTER_MS = (300, 1000, 2000)


def heavy_grammars():
    with open(os.path.join(top, 'examples', 'infinite.tlg'), encoding='latin-1') as file:
        infinite = file.read()
    return [('infinite.tlg', infinite), ('short lines', playground.SHORT_LINES),
            ('output-heavy', grammar_text('output-heavy').decode('latin-1'))]


def desk_browser(url):
    driver = playground.start_browser()
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                           {'width': 1280, 'height': 800, 'deviceScaleFactor': 1, 'mobile': False})
    driver.get(url)
    return driver


def heavy_figures(driver, grammar):
    """One round on grammar: the longest block in the first five seconds, and the latency
    of Stop at each of STOP_AFTER_MS (None where the run had ended by then), in ms."""
    seen = playground.watch_run(driver, grammar, '', watch=5000)
    driver.find_element(playground.By.ID, 'stop').click()
    figures = [max(seen['longestGap'], seen['longestTask'])]
    for stop_after in STOP_AFTER_MS:
        figures.append(playground.watch_run(driver, grammar, '', stop_after=stop_after,
                                            watch=stop_after + 3000)['stopLatency'])
    return figures


def median_or_ended(values):
    values = [value for value in values if value is not None]
    return '%.0f ms' % statistics.median(values) if values else 'ended'


def heavy_output(web, earlier, runs):
    """The page under heavy output, here and (if given) in the earlier build, in turns."""
    pages = [('now', web)] + ([('earlier', earlier)] if earlier else [])
    servers = [playground.serve(folder) for _, folder in pages]
    drivers = [desk_browser(url) for _, url in servers]
    try:
        print('\n%-14s %-8s %14s %12s %12s %12s' % ('grammar', 'page', 'longest block', 'Stop 0.3 s',
                                                  'Stop 1 s', 'Stop 2 s'))
        for name, grammar in heavy_grammars():
            rounds = {label: [] for label, _ in pages}
            for _ in range(runs):
                for (label, _), driver in zip(pages, drivers):
                    rounds[label].append(heavy_figures(driver, grammar))
            for label, _ in pages:
                columns = [median_or_ended([figures[at] for figures in rounds[label]]) for at in range(4)]
                print('%-14s %-8s %14s %12s %12s %12s' % (name, label, *columns), flush=True)
    finally:
        for driver in drivers:
            playground.quit_browser(driver)
        for server, _ in servers:
            server.shutdown()


CHECKED_RULES = (1000, 10000)

# From a keystroke into the editor to the page's problems of the new text shown, in ms.
KEY_TO_PROBLEMS = """
const done = arguments[arguments.length - 1];
const content = document.querySelector('#grammar .cm-content');
content.addEventListener('keydown', () => {
  const typed = performance.now();
  setTimeout(() => window.playground.checked().then(() => { window.tlgenKeyToProblems = performance.now() - typed; }));
}, {once: true, capture: true});
window.tlgenKeyToProblems = null;
done();
"""


def checked(driver):
    driver.execute_async_script('window.playground.checked().then(arguments[arguments.length - 1])')


def typing_figures(driver, grammar, with_check):
    """One round on grammar: the longest block while five keys are typed 350 ms apart
    into the startwords, and (with_check) the time the worker's check took and the time
    from one more key to its problems shown, in ms."""
    by, keys = playground.By, Keys
    driver.execute_script('window.playground.setGrammar(arguments[0])', grammar)
    if with_check:
        checked(driver)
    content = driver.find_element(by.CSS_SELECTOR, '#grammar .cm-content')
    content.click()
    content.send_keys(keys.CONTROL, keys.END)
    content.send_keys(keys.ARROW_UP, keys.HOME)
    time.sleep(1)
    driver.execute_script(playground.WATCH_THREAD + 'window.tlgenWatch = stopWatching;')
    for key in 'xxxxx':
        content.send_keys(key)
        time.sleep(0.35)
    seen = driver.execute_script('return window.tlgenWatch()')
    figures = [max(seen['longestGap'], seen['longestTask'])]
    if with_check:
        checked(driver)
        driver.execute_async_script(KEY_TO_PROBLEMS)
        content.send_keys('x')
        while driver.execute_script('return window.tlgenKeyToProblems') is None:
            time.sleep(0.02)
        figures += [float(driver.execute_script("return document.getElementById('check-state').dataset.ms")),
                    driver.execute_script('return window.tlgenKeyToProblems')]
    return figures


def checked_as_typed(tlgen, web, earlier, runs):
    pages = [('now', web, True)] + ([('earlier', earlier, False)] if earlier else [])
    servers = [playground.serve(folder) for _, folder, _ in pages]
    drivers = [desk_browser(url) for _, url in servers]
    try:
        print('\n%-7s %-8s %10s %13s %15s %14s' % ('rules', 'page', '--check', 'check (page)', 'key to problems',
                                                  'longest block'))
        for rules in CHECKED_RULES:
            grammar = subprocess.run(['sh', os.path.join(here, 'check-grammar.sh'), str(rules)], capture_output=True,
                                     check=True).stdout
            native = statistics.median(native_seconds(tlgen, grammar, '--check') for _ in range(runs))
            rounds = {label: [] for label, _, _ in pages}
            for _ in range(runs):
                for (label, _, with_check), driver in zip(pages, drivers):
                    rounds[label].append(typing_figures(driver, grammar.decode('latin-1'), with_check))
            for label, _, with_check in pages:
                block = statistics.median(figures[0] for figures in rounds[label])
                if with_check:
                    check_ms = statistics.median(figures[1] for figures in rounds[label])
                    key_ms = statistics.median(figures[2] for figures in rounds[label])
                    print('%-7d %-8s %8.0f ms %10.0f ms %12.0f ms %11.0f ms' % (rules, label, native * 1000, check_ms,
                                                                               key_ms, block), flush=True)
                else:
                    print('%-7d %-8s %10s %13s %15s %11.0f ms' % (rules, label, '', '', '', block), flush=True)
    finally:
        for driver in drivers:
            playground.quit_browser(driver)
        for server, _ in servers:
            server.shutdown()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    earlier = sys.argv[2] if len(sys.argv) > 2 else None
    work = os.environ.get('BENCH_WORK', '/tmp/tlgen-bench-web')
    tlgen, web = build(work)
    server, url = playground.serve(web)
    driver = playground.start_browser()
    try:
        driver.get(url)
        print('%-16s %10s %10s %8s' % ('grammar', 'native s', 'page s', 'ratio'))
        for name, args in GRAMMARS:
            grammar = grammar_text(name)
            native = statistics.median(native_seconds(tlgen, grammar, args) for _ in range(runs))
            page = statistics.median(page_seconds(driver, grammar, args) for _ in range(runs))
            print('%-16s %10.3f %10.3f %8.2f' % (name, native, page, page / native), flush=True)
        print('starting a run in the page (a fresh worker and the module): %.3f s' % start_seconds(driver))
    finally:
        playground.quit_browser(driver)
        server.shutdown()
    heavy_output(web, earlier, runs)
    checked_as_typed(tlgen, web, earlier, runs)


if __name__ == '__main__':
    main()
