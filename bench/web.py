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


if __name__ == '__main__':
    main()
