# web.py [RUNS] — the web build against the native one on the bench grammars, in headless
# Chromium: builds both from this tree (in BENCH_WORK, default /tmp/tlgen-bench-web), then
# for each grammar prints the median time of the native program as a whole process with
# its output to /dev/null, the median time of the program in the page's worker (from the
# call of main to its return, as the page shows it beside the status), and their ratio.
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


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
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


if __name__ == '__main__':
    main()
