# web.py [RUNS [EARLIER_WEB [SECTIONS]]] — the web build against the native one on the
# bench grammars, in headless Chromium: builds both from this tree (in BENCH_WORK, default
# /tmp/tlgen-bench-web), then for each grammar prints the median time of the native
# program as a whole process with its output to /dev/null, the median time of the program
# in the page's worker (from the call of main to its return, as the page shows it beside
# the status), and their ratio; with EARLIER_WEB, the folder of an earlier web build, the
# median time there too, the two pages taking turns run by run.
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
#
# Then derivations: for bench grammars, the median time of `tlgen --explain-number N
# --explain-format json` for the last production line N the page keeps, as a whole
# process, and in the page the time from a click on that line to its tree shown whole (a
# fresh worker and the module, the run up to the line, the tree put on the page), against
# the run itself in the page.
#
# SECTIONS, a list such as run,heavy (of run, heavy, check and derivation; all of them
# when it is not given), chooses what is measured; EARLIER_WEB may be - for none.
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
    """The run's time in the page, as it shows it; through nothing but the page's
    controls, so that an earlier page is measured the same way."""
    playground.start_run(driver, grammar.decode('latin-1'), args)
    status = playground.wait_for_end(driver, 600)
    if not status or not status.startswith('exit status'):
        raise SystemExit('the page ended with %r' % status)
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


def run_times(tlgen, web, earlier, runs):
    """The bench grammars natively and in the page (and in the earlier page, in turns)."""
    pages = [web] + ([earlier] if earlier else [])
    servers = [playground.serve(folder) for folder in pages]
    drivers = [playground.start_browser() for _ in pages]
    try:
        for driver, (_, url) in zip(drivers, servers):
            driver.get(url)
        print('%-16s %10s %10s %8s%s' % ('grammar', 'native s', 'page s', 'ratio', '  earlier s  ratio' if earlier else ''))
        for name, args in GRAMMARS:
            grammar = grammar_text(name)
            native = statistics.median(native_seconds(tlgen, grammar, args) for _ in range(runs))
            rounds = [[] for _ in pages]
            for _ in range(runs):
                for driver, times in zip(drivers, rounds):
                    times.append(page_seconds(driver, grammar, args))
            page = [statistics.median(times) for times in rounds]
            print('%-16s %10.3f %10.3f %8.2f' % (name, native, page[0], page[0] / native) +
                  ('%11.3f %6.2f' % (page[1], page[1] / native) if earlier else ''), flush=True)
        print('starting a run in the page (a fresh worker and the module): %.3f s' % start_seconds(drivers[0]))
    finally:
        for driver in drivers:
            playground.quit_browser(driver)
        for server, _ in servers:
            server.shutdown()


DERIVED = [('queue-heavy', ''), ('anbncn-heavy', ''), ('matching-heavy', ''), ('topdown-heavy', '-o')]

# The last production line the output keeps, drawn at its end: its number; or, given
# true, a click on it and the time until its tree is on the page whole, in ms.
CLICK_TO_TREE = """
const [click, done] = arguments;
const view = document.getElementById('output');
view.scrollTop = view.scrollHeight;
requestAnimationFrame(() => requestAnimationFrame(() => {
  const lines = [...view.querySelectorAll('[data-production]')];
  const line = lines.reduce((last, one) => (+one.dataset.production > +last.dataset.production ? one : last));
  if (!click) return done(+line.dataset.production);
  const clicked = performance.now();
  line.click();
  window.playground.derivationSettled().then(() => done(performance.now() - clicked));
}));
"""


def derivation_times(tlgen, web, runs):
    server, url = playground.serve(web)
    driver = desk_browser(url)
    try:
        print('\n%-16s %7s %12s %12s %12s' % ('grammar', 'line', 'native s', 'page run s', 'click to tree'))
        for name, args in DERIVED:
            grammar = grammar_text(name)
            playground.run_grammar(driver, grammar.decode('latin-1'), args, timeout=600)
            driver.set_script_timeout(600)
            last = driver.execute_async_script(CLICK_TO_TREE, False)
            explain = '%s --explain-number %d --explain-format json' % (args, last)
            native = statistics.median(native_seconds(tlgen, grammar, explain) for _ in range(runs))
            run = float(driver.execute_script("return document.getElementById('elapsed').dataset.ms")) / 1000
            clicks = [driver.execute_async_script(CLICK_TO_TREE, True) for _ in range(runs)]
            print('%-16s %7d %12.3f %12.3f %10.3f s' % (name + (' ' + args if args else ''), last, native, run,
                                                       statistics.median(clicks) / 1000), flush=True)
    finally:
        playground.quit_browser(driver)
        server.shutdown()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    earlier = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] != '-' else None
    sections = sys.argv[3].split(',') if len(sys.argv) > 3 else ['run', 'heavy', 'check', 'derivation']
    work = os.environ.get('BENCH_WORK', '/tmp/tlgen-bench-web')
    tlgen, web = build(work)
    if 'run' in sections:
        run_times(tlgen, web, earlier, runs)
    if 'heavy' in sections:
        heavy_output(web, earlier, runs)
    if 'check' in sections:
        checked_as_typed(tlgen, web, earlier, runs)
    if 'derivation' in sections:
        derivation_times(tlgen, web, runs)


if __name__ == '__main__':
    main()
