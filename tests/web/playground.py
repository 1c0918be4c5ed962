# playground.py — drives the playground page (build-web/web/) in headless Chromium for the
# browser test and the browser benchmark: serves the folder on 127.0.0.1, starts the
# browser, and runs a grammar through the page as a user would.
import functools
import http.server
import os
import shutil
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By


def find_tool(variable, *names):
    """The path of a tool: from the environment variable if it is set, else on PATH."""
    if os.environ.get(variable):
        return os.environ[variable]
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript'}

    def log_message(self, *args):
        pass


def serve(folder):
    """Serve folder on a free port of 127.0.0.1; returns the server and the page's URL."""
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, 'http://127.0.0.1:%d/index.html' % server.server_address[1]


def start_browser():
    """Headless Chromium with a fresh profile; the profile's folder is removed by quit()."""
    profile = tempfile.mkdtemp(prefix='tlgen-chromium-')
    options = webdriver.ChromeOptions()
    chromium = find_tool('CHROMIUM', 'chromium', 'chromium-browser', 'google-chrome')
    if chromium:
        options.binary_location = chromium
    for flag in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--user-data-dir=' + profile):
        options.add_argument(flag)
    # Chromium refuses to run as root inside its sandbox.
    if hasattr(os, 'geteuid') and os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    driver_path = find_tool('CHROMEDRIVER', 'chromedriver')
    if not driver_path:
        # Without a path Selenium would go looking for a driver to download.
        raise SystemExit('chromedriver not found: install it or name it in CHROMEDRIVER')
    service = Service(executable_path=driver_path)
    driver = webdriver.Chrome(service=service, options=options)
    driver.tlgen_profile = profile
    return driver


def quit_browser(driver):
    driver.quit()
    shutil.rmtree(driver.tlgen_profile, ignore_errors=True)


def start_phone(width=390, height=844):
    """A fresh browser whose page is laid out as on a phone of width x height pixels."""
    driver = start_browser()
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                           {'width': width, 'height': height, 'deviceScaleFactor': 3, 'mobile': True})
    return driver


# The grammar goes into the editor as it would by pasting: set through the page's own
# script, so that any byte value reaches it (typing would go through a keyboard layout).
SET_INPUTS = """
const [grammar, args] = arguments;
window.playground.setGrammar(grammar);
const field = document.getElementById('args');
field.value = args;
field.dispatchEvent(new Event('input'));
"""


def grammar_text(driver):
    return driver.execute_script("return window.playground.getGrammar()")


def cursor_line(driver):
    return driver.execute_script("return window.playground.cursorLine()")


def output_text(driver, which='first'):
    """What the output shows, as text: the kept lines, the notice and what follows it (or
    the lines the output's tools leave), of the first run or of the one compared with it."""
    return driver.execute_script("return window.playground.outputText(arguments[0])", which)


def kept_text(driver):
    """The kept lines alone: the output without the notice and what follows it."""
    return driver.execute_script("return window.playground.keptText()")


def notice_text(driver):
    """The notice of the lines not kept, or ''."""
    return driver.execute_script("return window.playground.noticeText()")


def status_text(driver):
    return driver.find_element(By.ID, 'status').text


def start_run(driver, grammar, args):
    driver.execute_script(SET_INPUTS, grammar, args)
    driver.find_element(By.ID, 'run').click()


def wait_for_end(driver, timeout):
    """The status once the run has ended (anything but 'running'), or None at the timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        text = status_text(driver)
        if text and text != 'running':
            return text
        time.sleep(0.05)
    return None


def wait_for_output(driver, timeout):
    """The status once the run has ended and the page has taken all its output."""
    status = wait_for_end(driver, timeout)
    driver.set_script_timeout(60)
    driver.execute_async_script("window.playground.settled().then(arguments[arguments.length - 1])")
    return status


def run_grammar(driver, grammar, args, timeout=120):
    """Run grammar (a str, one character per byte) with args; returns output and status."""
    start_run(driver, grammar, args)
    status = wait_for_output(driver, timeout)
    return output_text(driver), status


# A watch of the page's main thread from inside it, a timer probe and the Long Tasks API:
# seen holds the longest gap between two probes beyond their period and the longest task,
# in ms, until stopWatching() ends the watch and gives them.
WATCH_THREAD = """
const PROBE_MS = 20;
const seen = {longestGap: 0, longestTask: 0};
let last = performance.now();
const probe = setInterval(() => {
  const now = performance.now();
  seen.longestGap = Math.max(seen.longestGap, now - last - PROBE_MS);
  last = now;
}, PROBE_MS);
const observer = new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) seen.longestTask = Math.max(seen.longestTask, entry.duration);
});
observer.observe({type: 'longtask'});
function stopWatching() {
  clearInterval(probe);
  observer.disconnect();
  return seen;
}
"""

# A run watched from inside the page: the watch of the main thread starts before Run is
# pressed, so that every stretch the main thread is blocked counts, from the first message
# of the worker on. If stop_after (ms) is given, Stop is pressed that long after Run, and
# the time from then until the status says 'stopped' and the page has drawn it is the Stop
# latency.
WATCH_RUN = WATCH_THREAD + """
const [stopAfter, watch, done] = arguments;
seen.stopLatency = null;
const status = document.getElementById('status');
const started = performance.now();
document.getElementById('run').click();
if (stopAfter !== null) {
  setTimeout(() => {
    const asked = started + stopAfter;
    const watcher = new MutationObserver(() => {
      if (status.textContent !== 'stopped') return;
      watcher.disconnect();
      requestAnimationFrame(() => { seen.stopLatency = performance.now() - asked; });
    });
    watcher.observe(status, {childList: true, characterData: true, subtree: true});
    document.getElementById('stop').click();
  }, stopAfter);
}
setTimeout(() => done(stopWatching()), watch);
"""


# Short lines without end: each step rewrites s into itself and eight letters, so the queue
# stays small and the run writes a.-h. lines until it is stopped.
SHORT_LINES = '# Short lines without end.\n.\ns : s; a; b; c; d; e; f; g; h.\n.\ns.\n'


def watch_run(driver, grammar, args, stop_after=None, watch=5000):
    """Runs grammar with args, watched from inside the page for watch ms (Stop pressed
    stop_after ms after Run, if given): {longestGap, longestTask, stopLatency} in ms."""
    driver.execute_script(SET_INPUTS, grammar, args)
    driver.set_script_timeout(watch / 1000 + 60)
    return driver.execute_async_script(WATCH_RUN, stop_after, watch)
