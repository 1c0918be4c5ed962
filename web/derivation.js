// derivation.js — why a production was made: the derivation of a production line of a
// run (clicked, or Enter on it), or of a sentence asked about in the box "Is this a
// production?", beside the output. Each is the program's own --explain-number N or
// --explain TEXT with --explain-format json, run in a worker of its own (worker.js), so
// that it never holds up the page, a run, the output's tools or the check, and Stop ends
// it at once. The tree folds; each rewritten notion shows its rule's line, a link into
// the editor, and its bindings, each metanotion in one colour throughout the rule, so
// that consistent substitution can be seen.
import {derivationArgs} from './options.js';

const TICK_MS = 250;      // how often the time of a derivation under way is shown anew
const SLICE_ROWS = 500;   // the rows of a tree put on the page in one task
const COLOURS = 6;        // the colours of metanotions within one rule (style.css)
const EMPTY_TEXT = '(empty)';
// A line of the output as the user may paste it into the box: the time before the production.
const TIME_STAMP = /^\s*[0-9]+\.[0-9]{2} sec: /;
const STEP_NAMES = {hyperrule: 'hyperrule', expansion: 'metarule', startword: 'startword'};

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

// The metanotion of a binding as written (N, N'), as a letter and its primes.
export function metanotionOf(name) {
  return {letter: name.charCodeAt(0) - 65, primes: name.length - 1};
}

// The sentence of the box as the program takes it: a pasted line loses its time, and
// blanks around it go.
export function sentenceOf(text) {
  return text.replace(TIME_STAMP, '').trim();
}

// For each row its parent, and for each rewritten notion the colour of each metanotion
// in its rule: its own bindings first, then the free metanotions of its right-hand side,
// which expansions below it bind (an expansion's rule is the nearest row above it that is
// not itself an expansion).
function colouring(rows) {
  const parents = new Int32Array(rows.length).fill(-1);
  const path = [];
  rows.forEach((row, at) => {
    path.length = row.depth;
    if (row.depth > 0) parents[at] = path[row.depth - 1];
    path.push(at);
  });
  const ruleOf = (at) => {
    let owner = parents[at];
    while (owner >= 0 && rows[owner].step === 'expansion') owner = parents[owner];
    return owner;
  };
  const colours = rows.map(() => new Map());
  const free = rows.map(() => []);
  rows.forEach((row, at) => {
    if (row.step === 'symbol') return;
    const owner = row.step === 'expansion' ? ruleOf(at) : at;
    for (const [name, text] of row.bindings) {
      const where = owner >= 0 ? owner : at;
      if (!colours[where].has(name)) colours[where].set(name, colours[where].size % COLOURS);
      if (row.step === 'expansion') {
        colours[at].set(name, colours[where].get(name));
        if (owner >= 0) free[owner].push([name, text]);
      }
    }
  });
  return {parents, colours, free};
}

// A binding as the tree shows it; one of a free metanotion, which an expansion below
// bound, is dashed.
function bindingChip(name, text, colour, free) {
  const chip = element('span', `binding tlg-bound-${colour}${free ? ' free' : ''}`);
  chip.append(element('code', 'name', name), ' = ', element('code', 'text', text === '' ? EMPTY_TEXT : text));
  if (free) chip.title = 'free in this rule: expanded below';
  return chip;
}

// The derivations' panel and the box. onRule(line, rule) hears a click on a rule's line:
// rule is {step, bindings: [[name, text, colour]]}, with the run the derivation came from.
export function createDerivations(parts, onRule) {
  const {panel, state, title, tree, errors, stopButton, closeButton, foldButton, askField} = parts;
  let worker = null;
  let ticker = 0;
  let started = 0;
  let source = null;    // what the derivation under way or shown was made from
  let shown = null;     // the tree: {source, rows, parents, colours, free, folded, elements}
  let building = 0;     // the rows of the tree not yet put on the page
  const waiters = [];
  let lastResult = null;
  let foundHeading = '';

  function busy() {
    return worker !== null;
  }

  function settle() {
    if (busy() || building) return;
    for (const waiter of waiters.splice(0)) waiter();
  }

  function showState(text, failed = false) {
    state.textContent = text;
    state.classList.toggle('failed', failed);
  }

  function close() {
    stop();
    panel.hidden = true;
  }

  function clearTree() {
    shown = null;
    building = 0;
    tree.textContent = '';
    errors.textContent = '';
    errors.hidden = true;
    foldButton.hidden = true;
  }

  // ---- Running the program for a derivation --------------------------------------------

  // from: the run's (or the box's) options and grammar, {args, input, text, key}; explain:
  // the options that ask for the derivation.
  // heading: what the title says while it works; found: what it says before the sentence
  // once the derivation is there.
  function start(from, explain, heading, found) {
    if (worker) worker.terminate();
    clearInterval(ticker);
    clearTree();
    panel.hidden = false;
    source = from;
    title.textContent = heading;
    foundHeading = found;
    started = performance.now();
    const tick = () => showState(`working… ${((performance.now() - started) / 1000).toFixed(1)} s`);
    tick();
    ticker = setInterval(tick, TICK_MS);
    stopButton.disabled = false;
    const thisOne = new Worker('worker.js');
    worker = thisOne;
    thisOne.onmessage = (event) => {
      if (worker === thisOne && event.data.type === 'derivation') finished(event.data);
    };
    thisOne.onerror = (event) => {
      if (worker === thisOne) ended(`crashed: ${event.message}`, true);
    };
    thisOne.postMessage({args: derivationArgs(from.args, [...explain, '--explain-format', 'json']), input: from.input,
                         substitutions: false, limit: 0, derivation: true});
  }

  function ended(text, failed) {
    if (worker) worker.terminate();
    worker = null;
    clearInterval(ticker);
    stopButton.disabled = true;
    showState(text, failed);
    settle();
  }

  function stop() {
    if (worker) ended('stopped', false);
  }

  // What the program wrote on standard error, less the comment lines it echoes first.
  function errorsShown(result) {
    const echoed = (source.text.match(/^(#[^\n]*\n)*/) || [''])[0];
    let text = result.errors;
    if (!result.errorsCut && text.startsWith(echoed)) text = text.slice(echoed.length);
    return text;
  }

  function finished(result) {
    const seconds = `${(result.ms / 1000).toFixed(2)} s`;
    lastResult = {status: result.ended === 'exit' ? result.status : null, text: result.text, errors: result.errors};
    const said = errorsShown(result);
    const lines = said.trim().split('\n');
    // A lone line of its own is said in the state; more are shown as the program wrote them.
    if (lines.length > 1 || (result.found && lines[0] !== '')) {
      errors.textContent = said;
      errors.hidden = false;
    }
    if (result.ended === 'crash') {
      ended(`crashed: ${result.message}`, true);
    } else if (result.cut) {
      ended(`the derivation is too large to show (${result.bytes.toLocaleString('en')} bytes)`, true);
    } else if (result.found && result.found.rows) {
      title.textContent = `${foundHeading}: ${result.found.sentence}.`;
      showTree(result.found.rows);
      ended(`exit status ${result.status} · ${seconds}`, false);
    } else if (result.found && result.found.error) {
      // Options of the run's own that print something else (--help) leave no derivation.
      errors.textContent = result.text + said;
      errors.hidden = false;
      ended(`no derivation: what the program wrote is not one (exit status ${result.status} · ${seconds})`, true);
    } else {
      // No derivation: the program's last line says why (not a production, the store's
      // end, a production whose derivation was not kept, a report about the grammar).
      ended(`${lines[lines.length - 1] || 'no derivation'} (exit status ${result.status} · ${seconds})`,
            result.status !== 0);
    }
  }

  // The derivation of the number-th production line of a run.
  function explainLine(from, number, lineText) {
    const heading = `line ${number.toLocaleString('en')} of the run`;
    start(from, ['--explain-number', String(number)], heading, heading);
    title.title = lineText;
  }

  function askSentence(from) {
    const sentence = sentenceOf(askField.value);
    if (sentence === '') {
      askField.focus();
      panel.hidden = false;
      clearTree();
      title.textContent = '';
      showState('type a sentence as a run prints it (a point alone for the empty one)', false);
      return;
    }
    start(from, ['--explain', sentence], `is “${sentence}” a production?`, 'a production');
    title.title = '';
  }

  // ---- The tree ------------------------------------------------------------------------

  function rowElement(row, at) {
    const item = element('div', row.step === 'symbol' ? 'node symbol' : 'node');
    item.setAttribute('role', 'treeitem');
    item.setAttribute('aria-level', String(row.depth + 1));
    item.dataset.row = at;
    item.tabIndex = at === 0 ? 0 : -1;
    item.style.setProperty('--depth', String(row.depth));
    if (row.step === 'symbol') {
      item.append(element('span', 'fold-space'), element('code', 'notion', row.notion === '' ? EMPTY_TEXT : row.notion));
      return item;
    }
    item.setAttribute('aria-expanded', 'true');
    const fold = element('button', 'fold', '▾');
    fold.type = 'button';
    fold.tabIndex = -1;
    fold.title = 'fold';
    const rule = element('button', 'rule', `${STEP_NAMES[row.step] || row.step} line ${row.line}`);
    rule.type = 'button';
    rule.tabIndex = -1;
    rule.title = `show line ${row.line} of the grammar, with what the metanotions stand for`;
    item.append(fold, element('code', 'notion', row.notion === '' ? EMPTY_TEXT : row.notion), rule);
    const colours = shown.colours[at];
    for (const [name, text] of row.bindings) item.appendChild(bindingChip(name, text, colours.get(name), false));
    for (const [name, text] of shown.free[at]) item.appendChild(bindingChip(name, text, colours.get(name), true));
    return item;
  }

  function showTree(rows) {
    shown = {source, rows, ...colouring(rows), folded: new Set(), elements: []};
    foldButton.hidden = rows.length < 2;
    foldButton.textContent = 'fold all';
    let at = 0;
    building = rows.length;
    const thisTree = shown;
    // Put on the page a slice a task, so that a tree of any size never blocks it.
    const slice = () => {
      if (shown !== thisTree) return;
      const part = document.createDocumentFragment();
      for (const end = Math.min(rows.length, at + SLICE_ROWS); at < end; at++) {
        const made = rowElement(rows[at], at);
        const parent = shown.parents[at];
        made.hidden = parent >= 0 && (shown.folded.has(parent) || shown.elements[parent].hidden);
        shown.elements.push(made);
        part.appendChild(made);
      }
      tree.appendChild(part);
      building = rows.length - at;
      if (building > 0) setTimeout(slice, 0);
      else settle();
    };
    slice();
  }

  // A row folded hides its descendants; unfolded, it shows them but those under a row
  // that is still folded. Rows not yet on the page are hidden as they come (showTree).
  function setFolded(at, fold) {
    const {rows, elements, folded} = shown;
    if (rows[at].step === 'symbol') return;
    if (fold) folded.add(at);
    else folded.delete(at);
    elements[at].setAttribute('aria-expanded', String(!fold));
    const toggle = elements[at].querySelector('.fold');
    toggle.textContent = fold ? '▸' : '▾';
    toggle.title = fold ? 'unfold' : 'fold';
    const end = Math.min(rows[at].end, elements.length);
    for (let below = at + 1; below < end;) {
      elements[below].hidden = fold;
      below = !fold && folded.has(below) ? rows[below].end : below + 1;
    }
  }

  function foldAll() {
    if (!shown) return;
    const fold = foldButton.textContent === 'fold all';
    // The root stays open: folding all shows its children, each folded.
    for (let at = shown.rows.length - 1; at > 0; at--) if (shown.rows[at].step !== 'symbol') setFolded(at, fold);
    foldButton.textContent = fold ? 'unfold all' : 'fold all';
  }

  function rowOf(target) {
    const item = target instanceof Element ? target.closest('.node') : null;
    return item && shown ? Number(item.dataset.row) : -1;
  }

  function followRule(at) {
    const row = shown.rows[at];
    if (row.step === 'symbol') return;
    const colours = shown.colours[at];
    const bindings = row.bindings.map(([name, text]) => [name, text, colours.get(name)]);
    for (const [name, text] of shown.free[at]) bindings.push([name, text, colours.get(name)]);
    onRule(row.line, {step: row.step, bindings}, shown.source);
  }

  function visibleRows() {
    return shown ? shown.elements.filter((item) => !item.hidden) : [];
  }

  function focusRow(item) {
    for (const other of tree.querySelectorAll('.node[tabindex="0"]')) other.tabIndex = -1;
    item.tabIndex = 0;
    item.focus();
  }

  tree.addEventListener('click', (event) => {
    const at = rowOf(event.target);
    if (at < 0) return;
    if (event.target.closest('.fold')) setFolded(at, !shown.folded.has(at));
    else if (event.target.closest('.rule')) followRule(at);
    else return;
    focusRow(shown.elements[at]);
  });

  // The keys of a tree: up and down go along the rows shown, left folds (or goes to the
  // parent), right unfolds, Enter shows the rule in the editor.
  tree.addEventListener('keydown', (event) => {
    const at = rowOf(event.target);
    if (at < 0) return;
    const rows = visibleRows();
    const here = rows.indexOf(shown.elements[at]);
    const row = shown.rows[at];
    let next = null;
    if (event.key === 'ArrowDown') next = rows[here + 1];
    else if (event.key === 'ArrowUp') next = rows[here - 1];
    else if (event.key === 'Home') next = rows[0];
    else if (event.key === 'End') next = rows[rows.length - 1];
    else if (event.key === 'ArrowLeft' && row.step !== 'symbol' && !shown.folded.has(at)) setFolded(at, true);
    else if (event.key === 'ArrowLeft' && shown.parents[at] >= 0) next = shown.elements[shown.parents[at]];
    else if (event.key === 'ArrowRight' && shown.folded.has(at)) setFolded(at, false);
    else if (event.key === 'Enter') followRule(at);
    else return;
    event.preventDefault();
    if (next) focusRow(next);
  });

  stopButton.addEventListener('click', stop);
  closeButton.addEventListener('click', close);
  foldButton.addEventListener('click', foldAll);

  return {
    explainLine,
    askSentence,
    stop,
    busy,
    // The derivation last shown: its status, the program's standard output (the JSON) and
    // the end of its standard error; and a promise settled once none is under way and its
    // tree is all on the page.
    last: () => lastResult,
    settled: () => new Promise((resolve) => {
      waiters.push(resolve);
      settle();
    }),
  };
}
