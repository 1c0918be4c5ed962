// page.js — the playground's page: the grammars in the editor and the list, the check of
// the grammar as it is typed (problems.js), the options, runs (each a fresh worker,
// worker.js, that runs the program once; two of them to compare), the output's tools,
// the derivations of production lines and of sentences asked about (derivation.js), and
// their rules shown in the editor, shared addresses and links from the tutorial, the
// keys, the handle between the two sides, and window.playground, through which tests
// drive it.
import {createDerivations, metanotionOf} from './derivation.js';
import * as documents from './documents.js';
import {
  createEditor, cursorLine, cursorPlace, goToLine, markBindings, markReports, newState, replaceText, text, undo,
} from './editor.js';
import {argsText, readOptions, setArgsText, wireOptions, words} from './options.js';
import {createOutput, productionLineAt, reportLineAt} from './output.js';
import {createChecker} from './problems.js';
import {fragmentFor, isShared, readFragment} from './share.js';
import {wireSplit} from './split.js';

const TICK_MS = 250;   // how often the time and the count of a run are shown anew

const $ = (id) => document.getElementById(id);
const grammarList = $('examples');
const revertButton = $('revert');
const shareButton = $('share');
const shareNote = $('share-note');
const runButton = $('run');
const stopButton = $('stop');
const downloadButton = $('download');
const message = $('message');
const compareBox = $('compare');
const compareArgs = $('compare-args');
const limitField = $('tool-limit');

const checker = createChecker($('problems'), $('check-state'));
const editor = createEditor($('grammar'), edited, run, checker.extensions);

// ---- Messages -----------------------------------------------------------------------
// A message may offer actions: [{label, act}], each a button that also closes it.

function showMessage(textNow, actions = []) {
  $('message-text').textContent = textNow;
  const place = $('message-actions');
  place.textContent = '';
  for (const {label, act} of actions) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.addEventListener('click', () => {
      message.hidden = true;
      act();
    });
    place.appendChild(button);
  }
  message.hidden = false;
  if (actions.length > 0) place.firstChild.focus({preventScroll: true});
}

$('message-close').addEventListener('click', () => { message.hidden = true; });

// ---- The grammars -------------------------------------------------------------------
// Each grammar of the list has its own editor state while the page is open, so that its
// undo history survives a visit to another one.

let current = null;
const states = new Map();
let storageWarned = false;
// The grammars changed in another tab while this one holds other text: nothing is saved
// for them until the user has chosen which text to keep.
const conflicts = new Set();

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
  let state = states.get(key);
  // A kept state whose text was saved, while storage now holds another (from another
  // tab), is dropped: the text in storage is newer, and nothing of this tab is lost.
  if (state && !conflicts.has(key) && documents.changedElsewhere(key) && state.doc.toString() === documents.lastSeenText(key))
    state = null;
  editor.view.setState(state || newState(editor, documents.textOf(key)));
  fillList();
  if (conflicts.has(key)) offerBoth(key);
}

// An address that holds a grammar no longer says what the page shows once it is edited.
function forgetSharedAddress() {
  if (isShared(location.hash)) history.replaceState(null, '', location.pathname + location.search);
  shareNote.textContent = '';
}

function edited(textNow) {
  if (conflicts.has(current)) return;
  const wasEdited = documents.edited(current);
  const saved = documents.save(current, textNow);
  if (saved === documents.CHANGED_ELSEWHERE) {
    conflicts.add(current);
    offerBoth(current);
  } else if (!saved && !storageWarned) {
    storageWarned = true;
    showMessage('This browser does not keep your edits (its storage is full or refused): ' +
                'they are lost when the page is closed. Download or copy what you need.');
  }
  if (documents.edited(current) !== wasEdited) fillList();
  forgetSharedAddress();
}

// The grammar shown was changed in another tab: both texts are offered, and nothing is
// written until one is chosen. Taking the other tab's text is an edit that Ctrl+Z undoes.
function offerBoth(key) {
  if (key !== current) return;
  const label = documents.list().find((entry) => entry.key === key).label;
  showMessage(`“${label}” was changed in another tab of this page. Which text do you keep?`, [
    {label: "The other tab's", act: () => {
      conflicts.delete(key);
      documents.forget(key);
      replaceText(editor, documents.textOf(key));
    }},
    {label: "This tab's", act: () => {
      conflicts.delete(key);
      documents.forget(key);
      edited(text(editor));
    }},
  ]);
}

window.addEventListener('storage', (event) => {
  const key = documents.grammarOfStorageKey(event.key);
  if (key === null) {
    if (event.key === null || documents.listChanged(event.key)) fillList();
    return;
  }
  fillList();
  if (key === current && !conflicts.has(key) && documents.changedElsewhere(key)) {
    conflicts.add(key);
    offerBoth(key);
  }
});

grammarList.addEventListener('change', () => show(grammarList.value));

// Revert is an edit like any other: Ctrl+Z, or Undo in its notice, brings the text back.
function revert() {
  const original = documents.originalOf(current);
  if (original === null || text(editor) === original) return;
  replaceText(editor, original);
  showMessage('The original is back.', [{label: 'Undo', act: () => { undo(editor); editor.view.focus(); }}]);
}

revertButton.addEventListener('click', revert);

// ---- Shared addresses and links from the tutorial -------------------------------------

function compareOptions() {
  return compareBox.checked ? compareArgs.value : null;
}

async function share() {
  const made = await fragmentFor(text(editor), argsText(), compareOptions());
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

function setCompare(args) {
  compareBox.checked = args !== null;
  if (args !== null) compareArgs.value = args;
  toolsChanged();
}

// The grammar and options of a shared address, shown as a grammar of the list of its own
// (or as the one shown, if that is the same). A broken address gets its message.
async function openShared() {
  if (isShared(location.hash)) {
    const shared = await readFragment(location.hash);
    if (shared.error) {
      history.replaceState(null, '', location.pathname + location.search);
      showMessage(shared.error);
      return;
    }
    setArgsText(shared.args);
    documents.saveArgs(shared.args);
    if (shared.compare !== undefined) setCompare(shared.compare);
    if (shared.grammar === text(editor)) return;
    const key = documents.addShared(shared.grammar);
    if (key === null) {
      showMessage('The shared grammar could not be kept in this browser (its storage is full or refused).');
      return;
    }
    states.delete(key);
    show(key);
    return;
  }
  openExample();
}

// A link of the tutorial: #example=NAME, with &args=OPTIONS, &compare=OPTIONS and
// &limit=N (stop after N productions), &run to run it at once, and &explain=SENTENCE to
// ask whether SENTENCE is a production and show its derivation. An example with edits of
// the user's is shown with them, and neither run nor asked about: the message offers the
// original (Revert, which Ctrl+Z undoes).
function openExample() {
  const asked = new URLSearchParams(location.hash.slice(1));
  const name = asked.get('example');
  if (name === null) return;
  history.replaceState(null, '', location.pathname + location.search);
  const key = documents.exampleKey(name);
  if (!documents.exists(key)) {
    showMessage(`The page has no example called “${name}”.`);
    return;
  }
  show(key);
  setArgsText(asked.get('args') || '');
  documents.saveArgs(argsText());
  setCompare(asked.get('compare'));
  limitField.value = asked.get('limit') || '';
  toolsChanged();
  if (asked.has('explain')) askField.value = asked.get('explain');
  if (documents.edited(key)) {
    showMessage(`This is your edited copy of ${name}; the tutorial shows the original.`,
                [{label: 'Revert to the original', act: revert}]);
    return;
  }
  if (asked.has('run')) run();
  if (asked.has('explain')) ask();
}

shareButton.addEventListener('click', share);
window.addEventListener('hashchange', openShared);

// ---- Runs ---------------------------------------------------------------------------
// A run: its worker, its output view and the places that show its state. Two run at once
// when the grammar is compared under two sets of options.

// source: what the run ran, for the derivations of its lines: {args, input, text, key}.
function newRun(view, shows) {
  return {view, shows, worker: null, runStarted: 0, mainStarted: 0, productions: 0, ticker: 0, args: [], source: null};
}

const first = newRun(createOutput($('output')), {status: $('status'), elapsed: $('elapsed'), count: $('productions')});
const second = newRun(createOutput($('output-b')), {status: $('status-b'), elapsed: $('elapsed-b'), count: $('productions-b')});
const onlyFirst = createOutput($('only-a'));
const onlySecond = createOutput($('only-b'));
let runKey = null;     // the grammar that runs
let comparing = false;
let allSettled = Promise.resolve();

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

function showCount(one) {
  one.shows.count.textContent = one.productions === 1 ? '1 production line' : `${one.productions.toLocaleString('en')} production lines`;
}

function showRunning(one) {
  one.shows.elapsed.textContent = `${((performance.now() - (one.mainStarted || one.runStarted)) / 1000).toFixed(1)} s`;
  showCount(one);
}

function running() {
  return first.worker !== null || second.worker !== null;
}

// ms: the run's own time, from the call of main to its end; sinceRun adds the start of
// the worker and of the program's module.
function ended(one, statusText, ms) {
  if (one.worker) one.worker.terminate();
  one.worker = null;   // and with it every message the worker still sends
  clearInterval(one.ticker);
  one.shows.status.textContent = statusText;
  one.shows.elapsed.textContent = `${(ms / 1000).toFixed(2)} s`;
  one.shows.elapsed.dataset.ms = ms;
  one.shows.elapsed.dataset.sinceRun = performance.now() - one.runStarted;
  showCount(one);
  one.view.finish();
  if (!running()) {
    stopButton.disabled = true;
    downloadButton.disabled = false;
  }
}

function workerSaid(one, said) {
  if (said.type === 'started') one.mainStarted = performance.now();
  else if (said.type === 'progress') one.productions = said.productions;
  else if (said.type === 'exit') ended(one, `exit status ${said.status}`, said.ms);
  else if (said.type === 'limit') {
    one.productions = said.productions;
    ended(one, `stopped after ${said.productions.toLocaleString('en')} productions`, said.ms);
  } else if (said.type === 'crash') ended(one, `crashed: ${said.message}`, said.ms);
  else one.view.received(said);
}

function limit() {
  const asked = Number(limitField.value);
  return Number.isInteger(asked) && asked > 0 ? asked : 0;
}

function start(one, args, input) {
  if (one.worker) one.worker.terminate();
  clearInterval(one.ticker);
  one.args = args;
  one.source = {args, input, text: text(editor), key: current};
  one.view.clear(readOptions(args).letters.has('S'));
  one.shows.status.textContent = 'running';
  one.runStarted = performance.now();
  one.mainStarted = 0;
  one.productions = 0;
  showRunning(one);
  one.ticker = setInterval(() => showRunning(one), TICK_MS);
  // What a stopped worker still had on its way is dropped: it must not end this run.
  const thisRun = new Worker('worker.js');
  one.worker = thisRun;
  thisRun.onmessage = (event) => {
    if (one.worker === thisRun) workerSaid(one, event.data);
  };
  thisRun.onerror = (event) => {
    if (one.worker === thisRun) ended(one, `crashed: ${event.message}`, performance.now() - one.runStarted);
  };
  thisRun.postMessage({args, input, substitutions: readOptions(args).letters.has('S'), limit: limit()});
}

function run() {
  markReports(editor, []);
  stopButton.disabled = false;
  downloadButton.disabled = true;
  runKey = current;
  comparing = compareBox.checked;
  showPanes();
  const input = grammarBytes(text(editor));
  start(first, words(), input);
  if (comparing) start(second, words(compareArgs.value), input);
  const runs = comparing ? [first, second] : [first];
  allSettled = Promise.all(runs.map((one) => one.view.settled())).then(() => {
    if (runKey === current) markReports(editor, first.view.reportedLines());
    if (comparing) showDifference();
  });
  bringOutputIntoView();
}

function stop() {
  for (const one of [first, second])
    if (one.worker) ended(one, 'stopped', performance.now() - (one.mainStarted || one.runStarted));
}

// On a phone the output stands below the grammar: Run brings it into sight.
function bringOutputIntoView() {
  const box = $('output-side').getBoundingClientRect();
  if (box.top > innerHeight * 0.5 || box.bottom < 0) $('run-bar').scrollIntoView({block: 'start'});
}

runButton.addEventListener('click', run);
stopButton.addEventListener('click', stop);
downloadButton.addEventListener('click', () => first.view.download());
$('args').addEventListener('keydown', (event) => {
  if (event.key === 'Enter') run();
});
compareArgs.addEventListener('keydown', (event) => {
  if (event.key === 'Enter') run();
});
// Escape stops a run wherever the focus is; where no run goes on, or where the focus is
// on the derivation or the box that asks for one, the derivation.
document.addEventListener('keydown', (event) => {
  if (event.key !== 'Escape') return;
  const atDerivation = event.target instanceof Element && event.target.closest('#derivation, #ask-bar');
  if (derivations.busy() && (atDerivation || !running())) derivations.stop();
  else if (running()) stop();
  else return;
  event.preventDefault();
}, true);

// A report leads to its line: by a click, or Enter on the focused report.
function followReport(event) {
  const line = reportLineAt(event.target);
  if (line > 0 && (event.type === 'click' || event.key === 'Enter')) {
    event.preventDefault();   // the Enter is not typed into the editor that gets the focus
    goToLine(editor, line);
  }
}
$('output').addEventListener('click', followReport);
$('output').addEventListener('keydown', followReport);

// ---- Derivations --------------------------------------------------------------------

const askField = $('ask-text');
const derivations = createDerivations({
  panel: $('derivation'), state: $('derivation-state'), title: $('derivation-title'), tree: $('derivation-tree'),
  errors: $('derivation-errors'), stopButton: $('derivation-stop'), closeButton: $('derivation-close'),
  foldButton: $('derivation-fold'), askField,
}, showRule);

// A production line leads to its derivation, with the run's own grammar and options: by a
// click that selects no text, or Enter on the focused line.
function followProduction(one, event) {
  const line = productionLineAt(event.target);
  if (line === null || !one.source) return;
  if (event.type === 'keydown' && event.key !== 'Enter') return;
  if (event.type === 'click' && !window.getSelection().isCollapsed) return;
  event.preventDefault();
  derivations.explainLine(one.source, line.number, line.text);
}
for (const [id, one] of [['output', first], ['output-b', second]]) {
  $(id).addEventListener('click', (event) => followProduction(one, event));
  $(id).addEventListener('keydown', (event) => followProduction(one, event));
}

// The sentence of the box, with the grammar in the editor and the options typed.
function ask() {
  derivations.askSentence({args: words(), input: grammarBytes(text(editor)), text: text(editor), key: current});
}
$('ask').addEventListener('click', ask);
askField.addEventListener('keydown', (event) => {
  if (event.key === 'Enter') ask();
});

// The rule of a step, shown in the editor: the cursor on its line and, while the editor
// still holds the grammar the derivation was made from, the rule marked, each of its
// metanotions bound in the step in its colour, with what it stood for behind it.
async function showRule(line, step, source) {
  markBindings(editor, null);
  if (source.key !== current) {
    const label = documents.list().find((entry) => entry.key === source.key);
    showMessage(`This derivation was made from another grammar${label ? `, “${label.label}”` : ''}: pick it to see line ${line}.`);
    return;
  }
  goToLine(editor, line);
  if (source.text !== text(editor)) {
    showMessage(`The grammar in the editor is not the one this derivation was made from: line ${line} may hold another rule now.`);
    return;
  }
  if (step.step === 'startword') return;
  const rules = await checker.rulesAt(line);
  if (!rules || source.text !== text(editor)) return;
  // Of the rules that begin on the line, the first of the step's kind that holds every
  // metanotion bound.
  const wanted = step.step === 'expansion' ? 'metarule' : 'hyperrule';
  const named = step.bindings.map(([name]) => metanotionOf(name));
  const has = (rule, meta) => rule.uses.some((use) => use.letter === meta.letter &&
                                                     (use.primes === meta.primes || use.defines));
  const candidates = rules.filter((rule) => rule.kind === wanted);
  const rule = candidates.find((one) => named.every((meta) => has(one, meta))) || candidates[0];
  if (!rule) return;
  const uses = [];
  for (const use of rule.uses) {
    // A metarule's own letter stands for the alternative its expansion took.
    const bound = step.bindings.find(([name]) => {
      const meta = metanotionOf(name);
      return meta.letter === use.letter && (meta.primes === use.primes || (use.defines && rule.kind === 'metarule'));
    });
    if (bound) uses.push({from: use.from, to: use.to, name: bound[0], text: bound[1], colour: bound[2]});
  }
  markBindings(editor, {rule: {from: rule.from, to: rule.to}, uses});
}

// ---- Comparing ----------------------------------------------------------------------

function showPanes() {
  $('pane-b').hidden = !comparing;
  for (const head of document.querySelectorAll('#pane-a .pane-head')) head.hidden = !comparing;
  $('args-a').textContent = words().join(' ') || '(no options)';
  $('args-b').textContent = words(compareArgs.value).join(' ') || '(no options)';
  $('difference').hidden = true;
}

// The productions only one of the two runs printed (of what each kept), as sets.
function difference() {
  const a = first.view.productionSet(), b = second.view.productionSet();
  const only = (one, other) => [...one].filter((made) => !other.has(made)).sort((x, y) => (x < y ? -1 : x > y ? 1 : 0));
  return {first: only(a, b), second: only(b, a)};
}

function showDifference() {
  const found = difference();
  const name = (args) => (args.length ? args.join(' ') : 'no options');
  $('only-a-head').textContent = `only with ${name(first.args)}: ${found.first.length.toLocaleString('en')}`;
  $('only-b-head').textContent = `only with ${name(second.args)}: ${found.second.length.toLocaleString('en')}`;
  onlyFirst.showLines(found.first);
  onlySecond.showLines(found.second);
  $('difference').hidden = false;
}

// ---- The output's tools -------------------------------------------------------------

const toolBoxes = {productions: $('tool-productions'), sorted: $('tool-sorted'), unique: $('tool-unique')};
const filterField = $('tool-filter');

function toolsNow() {
  return {productions: toolBoxes.productions.checked, sorted: toolBoxes.sorted.checked,
          unique: toolBoxes.unique.checked, filter: filterField.value};
}

function toolsChanged() {
  const tools = toolsNow();
  first.view.setTools(tools);
  second.view.setTools(tools);
  documents.saveTools({...tools, limit: limitField.value, compare: compareBox.checked, compareArgs: compareArgs.value});
}

function restoreTools() {
  const saved = documents.savedTools();
  for (const [name, box] of Object.entries(toolBoxes)) box.checked = saved[name] === true;
  filterField.value = typeof saved.filter === 'string' ? saved.filter : '';
  limitField.value = typeof saved.limit === 'string' ? saved.limit : '';
  compareBox.checked = saved.compare === true;
  compareArgs.value = typeof saved.compareArgs === 'string' ? saved.compareArgs : '-o';
  first.view.setTools(toolsNow());
  second.view.setTools(toolsNow());
}

for (const box of Object.values(toolBoxes)) box.addEventListener('change', toolsChanged);
for (const field of [filterField, limitField, compareArgs]) field.addEventListener('input', toolsChanged);
compareBox.addEventListener('change', toolsChanged);

async function copyShown() {
  const note = $('copy-note');
  try {
    await navigator.clipboard.writeText(first.view.text());
    note.textContent = 'copied';
  } catch (e) {
    note.textContent = 'the browser refused to copy';
  }
  setTimeout(() => { note.textContent = ''; }, 2000);
}
$('copy').addEventListener('click', copyShown);

// ---- Start ----------------------------------------------------------------------------

documents.init(TLGEN_EXAMPLES);
setArgsText(documents.savedArgs());
wireOptions((argsNow) => {
  documents.saveArgs(argsNow);
  forgetSharedAddress();
});
restoreTools();
show(documents.current());
wireSplit($('split'), $('workbench'), documents);
const help = $('help');
help.open = documents.helpOpen();
help.addEventListener('toggle', () => documents.setHelpOpen(help.open));

window.playground = {
  getGrammar: () => text(editor),
  setGrammar: (textNow) => replaceText(editor, textNow),
  cursorLine: () => cursorLine(editor),
  cursorPlace: () => cursorPlace(editor),
  // The problems the check of the grammar shows now, {line, column, level, message}, and
  // a promise settled once the text in the editor has been checked.
  problems: () => checker.problems(),
  checked: () => checker.checked(),
  // What the output shows (through the tools), and the kept part alone.
  outputText: (which = 'first') => ({first, second}[which].view.text()),
  keptText: () => first.view.keptText(),
  noticeText: () => first.view.noticeShown(),
  differences: () => difference(),
  // The derivation last shown ({status, text: its JSON, errors}), and a promise settled
  // once no derivation is under way and its tree is all on the page.
  derivation: () => derivations.last(),
  derivationSettled: () => derivations.settled(),
  // Settled once the last run has ended and all its output is taken.
  settled: () => allSettled,
  // Settled once a shared address the page was opened with has been read.
  ready: openShared(),
};
