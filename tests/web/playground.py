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


def output_text(driver):
    return driver.execute_script("return document.getElementById('output').textContent")


def kept_text(driver):
    """The kept lines alone: the output without the notice and what follows it."""
    return driver.execute_script("return document.querySelector('#output > span').textContent")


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
    """The status once the run has ended, with its last output on the page."""
    status = wait_for_end(driver, timeout)
    # The last batch is put on the page in the next animation frame.
    time.sleep(0.1)
    driver.execute_script("return 0")
    return status


def run_grammar(driver, grammar, args, timeout=120):
    """Run grammar (a str, one character per byte) with args; returns output and status."""
    start_run(driver, grammar, args)
    status = wait_for_output(driver, timeout)
    return output_text(driver), status
