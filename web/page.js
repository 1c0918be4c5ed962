// page.js — the playground's page: the grammars in the editor and the list, the options,
// runs (each a fresh worker, worker.js, that runs the program once), shared addresses,
// the keys, and window.playground, through which tests drive the editor.
import * as documents from './documents.js';
import {createEditor, cursorLine, goToLine, markReports, newState, replaceText, text} from './editor.js';
import {argsText, readOptions, setArgsText, wireOptions, words} from './options.js';
import {clearOutput, download, received, render, reportedLines, reportLineAt} from './output.js';
import {fragmentFor, isShared, readFragment} from './share.js';

const TICK_MS = 250;   // how often the time and the count of a run are shown anew

const $ = (id) => document.getElementById(id);
const grammarList = $('examples');
const revertButton = $('revert');
const shareButton = $('share');
const shareNote = $('share-note');
const runButton = $('run');
const stopButton = $('stop');
const downloadButton = $('download');
const output = $('output');
const status = $('status');
const elapsed = $('elapsed');
const productionCount = $('productions');
const message = $('message');

const editor = createEditor($('grammar'), edited, run);

// ---- Messages -----------------------------------------------------------------------

function showMessage(text) {
  $('message-text').textContent = text;
  message.hidden = false;
}

$('message-close').addEventListener('click', () => { message.hidden = true; });

// ---- The grammars -------------------------------------------------------------------
// Each grammar of the list has its own editor state while the page is open, so that its
// undo history survives a visit to another one.

let current = null;
const states = new Map();
let storageWarned = false;

function fillList() {
  grammarList.textContent = '';
  const groups = {yours: 'Your grammars', examples: 'Examples'};
  for (const [group, label] of Object.entries(groups)) {
    const optgroup = document.createElement('optgroup');
    optgroup.label = label;
    for (const entry of documents.list().filter((item) => item.group === group)) {
      const option = document.createElement('option');
      option.value = entry.key;
      option.textContent = entry.label;
      optgroup.appendChild(option);
    }
    grammarList.appendChild(optgroup);
  }
  grammarList.value = current;
  revertButton.disabled = !documents.edited(current);
}

function show(key) {
  if (current !== null) states.set(current, editor.view.state);
  current = key;
  documents.setCurrent(key);
  editor.view.setState(states.get(key) || newState(editor, documents.textOf(key)));
  fillList();
}

// An address that holds a grammar no longer says what the page shows once it is edited.
function forgetSharedAddress() {
  if (isShared(location.hash)) history.replaceState(null, '', location.pathname + location.search);
  shareNote.textContent = '';
}

function edited(textNow) {
  const wasEdited = documents.edited(current);
  if (!documents.save(current, textNow) && !storageWarned) {
    storageWarned = true;
    showMessage('This browser does not keep your edits (its storage is full or refused): ' +
                'they are lost when the page is closed. Download or copy what you need.');
  }
  if (documents.edited(current) !== wasEdited) fillList();
  forgetSharedAddress();
}

grammarList.addEventListener('change', () => show(grammarList.value));

revertButton.addEventListener('click', () => {
  documents.revert(current);
  states.delete(current);
  const key = current;
  current = null;
  show(key);
});

// ---- Shared addresses ---------------------------------------------------------------

async function share() {
  const made = await fragmentFor(text(editor), argsText());
  if (made.error) {
    showMessage(made.error);
    return;
  }
  history.replaceState(null, '', made.fragment);
  try {
    await navigator.clipboard.writeText(location.href);
    shareNote.textContent = 'address copied';
  } catch (e) {
    shareNote.textContent = 'the address now holds the grammar: copy it from the address bar';
  }
}

// The grammar and options of a shared address, shown as a grammar of the list of its own
// (or as the one shown, if that is the same). A broken address gets its message.
async function openShared() {
  if (!isShared(location.hash)) return;
  const shared = await readFragment(location.hash);
  if (shared.error) {
    history.replaceState(null, '', location.pathname + location.search);
    showMessage(shared.error);
    return;
  }
  setArgsText(shared.args);
  documents.saveArgs(shared.args);
  if (shared.grammar === text(editor)) return;
  const key = documents.addShared(shared.grammar);
  if (key === null) {
    showMessage('The shared grammar could not be kept in this browser (its storage is full or refused).');
    return;
  }
  states.delete(key);
  show(key);
}

shareButton.addEventListener('click', share);
window.addEventListener('hashchange', openShared);

// ---- Runs ---------------------------------------------------------------------------

let worker = null;
let runStarted = 0;    // when Run was pressed
let mainStarted = 0;   // when the worker called main (0 until then)
let productions = 0;
let ticker = 0;
let runKey = null;     // the grammar that runs

// The grammar's bytes as the program reads them: a character up to U+00FF is one byte,
// as the output shows bytes; any other is written in UTF-8, as a file would hold it.
function grammarBytes(textNow) {
  const bytes = [];
  for (const character of textNow) {
    const code = character.codePointAt(0);
    if (code <= 0xff) bytes.push(code);
    else bytes.push(...new TextEncoder().encode(character));
  }
  return Uint8Array.from(bytes);
}

function showCount() {
  productionCount.textContent = productions === 1 ? '1 production line' : `${productions.toLocaleString('en')} production lines`;
}

function showRunning() {
  elapsed.textContent = `${((performance.now() - (mainStarted || runStarted)) / 1000).toFixed(1)} s`;
  showCount();
}

// ms: the run's own time, from the call of main to its end; sinceRun adds the start of
// the worker and of the program's module.
function ended(statusText, ms) {
  if (worker) worker.terminate();
  worker = null;   // and with it every message the worker still sends
  clearInterval(ticker);
  status.textContent = statusText;
  elapsed.textContent = `${(ms / 1000).toFixed(2)} s`;
  elapsed.dataset.ms = ms;
  elapsed.dataset.sinceRun = performance.now() - runStarted;
  showCount();
  stopButton.disabled = true;
  downloadButton.disabled = false;
  render();
  if (runKey === current) markReports(editor, reportedLines());
}

function workerSaid(event) {
  const said = event.data;
  if (said.type === 'started') mainStarted = performance.now();
  else if (said.type === 'progress') productions = said.productions;
  else if (said.type === 'exit') ended(`exit status ${said.status}`, said.ms);
  else if (said.type === 'crash') ended(`crashed: ${said.message}`, said.ms);
  else received(said);
}

function run() {
  if (worker) worker.terminate();
  clearInterval(ticker);
  clearOutput();
  markReports(editor, []);
  status.textContent = 'running';
  stopButton.disabled = false;
  downloadButton.disabled = true;
  runStarted = performance.now();
  mainStarted = 0;
  productions = 0;
  runKey = current;
  showRunning();
  ticker = setInterval(showRunning, TICK_MS);
  // What a stopped worker still had on its way is dropped: it must not end this run.
  const thisRun = new Worker('worker.js');
  worker = thisRun;
  worker.onmessage = (event) => {
    if (worker === thisRun) workerSaid(event);
  };
  worker.onerror = (event) => {
    if (worker === thisRun) ended(`crashed: ${event.message}`, performance.now() - runStarted);
  };
  worker.postMessage({args: words(), input: grammarBytes(text(editor)),
                      substitutions: readOptions().letters.has('S')});
}

function stop() {
  if (worker) ended('stopped', performance.now() - (mainStarted || runStarted));
}

runButton.addEventListener('click', run);
stopButton.addEventListener('click', stop);
downloadButton.addEventListener('click', download);
$('args').addEventListener('keydown', (event) => {
  if (event.key === 'Enter') run();
});
// Escape stops a run wherever the focus is.
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && worker) {
    event.preventDefault();
    stop();
  }
}, true);

// A report leads to its line: by a click, or Enter on the focused report.
function followReport(event) {
  const line = reportLineAt(event.target);
  if (line > 0 && (event.type === 'click' || event.key === 'Enter')) {
    event.preventDefault();   // the Enter is not typed into the editor that gets the focus
    goToLine(editor, line);
  }
}
output.addEventListener('click', followReport);
output.addEventListener('keydown', followReport);

// ---- Start ----------------------------------------------------------------------------

documents.init(TLGEN_EXAMPLES);
setArgsText(documents.savedArgs());
wireOptions((argsNow) => {
  documents.saveArgs(argsNow);
  forgetSharedAddress();
});
show(documents.current());
clearOutput();

window.playground = {
  getGrammar: () => text(editor),
  setGrammar: (textNow) => replaceText(editor, textNow),
  cursorLine: () => cursorLine(editor),
  // Settled once a shared address the page was opened with has been read.
  ready: openShared(),
};
