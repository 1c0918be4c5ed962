// problems.js — help while a grammar is written: the check of the grammar runs in a worker
// of its own (check-worker.js) as the user types, once typing pauses; its reports underline
// their places in the editor and stand in the list of problems under it, each leading to
// its place; hovering a metanotion shows its metarule and its properties, hovering a
// notion what it may match; Ctrl+click (Cmd+click on a Mac) on a notion goes to the
// hyperrule it matches, on a metanotion to its metarule. The check never runs on the
// page's thread, and a run never waits for it: runs have workers of their own.
import {ChangeSet, StateEffect, StateField} from '@codemirror/state';
import {Decoration, EditorView, ViewPlugin, WidgetType, hoverTooltip, keymap} from '@codemirror/view';
import {placeOf} from './editor.js';

const PAUSE_MS = 200;        // the pause in typing after which the text is checked
const SLOW_MS = 500;         // a check that takes longer says so
const LISTED = 200;          // the problems the list shows at most (all are underlined)
const SHOWN_LINES = 12;      // the lines of a metarule that a hover shows at most
const MAC = /Mac|iPhone|iPad/.test(navigator.platform);
const CHECK_TITLE = 'the grammar is checked as you type (F8: the next problem)';

// ---- The problems in the editor -------------------------------------------------------
// The reports of the last check, as {from, to, level, message}, in the check's order (by
// place); they move with the text as it is edited, until the next check replaces them.

const setProblems = StateEffect.define();

// A report of a place between two characters (where a point is missing) is a mark under
// that place.
class ProblemPlace extends WidgetType {
  constructor(level) {
    super();
    this.level = level;
  }

  eq(other) {
    return other.level === this.level;
  }

  toDOM() {
    const mark = document.createElement('span');
    mark.className = 'tlg-problem-place tlg-problem-' + this.level;
    return mark;
  }
}

function marksOf(problems) {
  return Decoration.set(problems.map((problem) => (problem.from < problem.to
    ? Decoration.mark({class: 'tlg-problem tlg-problem-' + problem.level}).range(problem.from, problem.to)
    : Decoration.widget({widget: new ProblemPlace(problem.level), side: 1}).range(problem.from))), true);
}

function moved(problem, changes) {
  const from = changes.mapPos(problem.from, 1);
  return {...problem, from, to: Math.max(from, changes.mapPos(problem.to, -1))};
}

const problemField = StateField.define({
  create: () => ({problems: [], marks: Decoration.none}),
  update(value, transaction) {
    for (const effect of transaction.effects)
      if (effect.is(setProblems)) return {problems: effect.value, marks: marksOf(effect.value)};
    if (!transaction.docChanged) return value;
    return {problems: value.problems.map((problem) => moved(problem, transaction.changes)),
            marks: value.marks.map(transaction.changes)};
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.marks),
});

function problemsOf(state) {
  return state.field(problemField).problems;
}

// The cursor at a place, shown in the middle of the editor, which gets the focus.
function goTo(view, at) {
  view.dispatch({selection: {anchor: at}, effects: EditorView.scrollIntoView(at, {y: 'center'})});
  view.focus();
}

// The next problem after the cursor (or the previous one before it), round the end.
function nextProblem(view, forward) {
  const problems = problemsOf(view.state);
  if (problems.length === 0) return false;
  const head = view.state.selection.main.head;
  const next = forward ? problems.find((problem) => problem.from > head) || problems[0]
    : [...problems].reverse().find((problem) => problem.from < head) || problems[problems.length - 1];
  goTo(view, next.from);
  return true;
}

// ---- The check ------------------------------------------------------------------------

export function createChecker(list, summary) {
  let view = null;
  let version = 0;      // the editor's text: each edit, and each grammar shown, is a new one
  let sentVersion = -1;
  let shownVersion = -1;
  let timer = 0;
  let slowTimer = 0;
  let wanted = false;   // a check is due while another runs
  let failed = null;
  // The checks sent and not yet answered, in order, each with the edits made since its
  // text was sent (null once another grammar is shown: its places mean nothing then).
  let running = [];
  const waiting = [];
  const questions = new Map();
  let lastQuestion = 0;
  let worker = null;
  try {
    worker = new Worker('check-worker.js');
    worker.onmessage = (event) => heard(event.data);
    worker.onerror = () => gone('the check could not be loaded');
  } catch (error) {
    failed = 'the check could not be started';
  }

  function send() {
    if (!worker || !view) return;
    running.push({id: version, changes: ChangeSet.empty(view.state.doc.length)});
    sentVersion = version;
    worker.postMessage({type: 'check', id: version, text: view.state.doc.toString()});
    clearTimeout(slowTimer);
    slowTimer = setTimeout(() => showSummary(true), SLOW_MS);
  }

  function due() {
    timer = 0;
    if (running.length > 0) wanted = true;
    else send();
  }

  // An edit: the check waits for a pause in typing.
  function edited(update) {
    version++;
    for (const entry of running) if (entry.changes) entry.changes = entry.changes.compose(update.changes);
    clearTimeout(timer);
    timer = setTimeout(due, PAUSE_MS);
  }

  // Another grammar is shown (or the editor is made): it is checked at once.
  function shown(editorView) {
    view = editorView;
    version++;
    for (const entry of running) entry.changes = null;
    clearTimeout(timer);
    timer = 0;
    showList([]);
    due();
  }

  function heard(said) {
    if (said.type === 'answer') {
      const question = questions.get(said.query);
      questions.delete(said.query);
      if (question) question.resolve(question.version === version ? said.answer : null);
      return;
    }
    const entry = running.shift();
    if (entry && entry.id === said.id && entry.changes) {
      failed = said.type === 'failed' ? said.message : null;
      const problems = said.type === 'failed' ? [] : said.reports.map((problem) => moved(problem, entry.changes));
      shownVersion = said.id;
      summary.dataset.ms = said.ms || 0;   // how long the worker took, for the benchmark
      view.dispatch({effects: setProblems.of(problems)});
      showList(problems);
      showSummary(false);
    }
    if (wanted) {
      wanted = false;
      if (sentVersion !== version) send();
    }
    settle();
  }

  function gone(why) {
    worker.terminate();
    worker = null;
    failed = why;
    running = [];
    showList([]);
    for (const question of questions.values()) question.resolve(null);
    questions.clear();
    settle();
  }

  function upToDate() {
    return !worker || (shownVersion === version && running.length === 0 && timer === 0);
  }

  function settle() {
    if (!upToDate()) return;
    clearTimeout(slowTimer);
    showSummary(false);
    while (waiting.length > 0) waiting.shift()();
  }

  // A question about the text as it is now (asked: the place or the line it is about):
  // the text is sent first if the worker has not had it yet. The answer is null if the
  // text changed before it came.
  function ask(type, asked) {
    if (!worker) return Promise.resolve(null);
    if (sentVersion !== version) {
      clearTimeout(timer);
      timer = 0;
      send();
    }
    const query = ++lastQuestion;
    return new Promise((resolve) => {
      questions.set(query, {resolve, version});
      worker.postMessage({type, query, id: version, ...asked});
    });
  }

  // ---- The list and the summary -------------------------------------------------------

  function showSummary(checking) {
    const problems = view ? problemsOf(view.state) : [];
    const counts = {error: 0, warning: 0, note: 0};
    for (const problem of problems) counts[problem.level]++;
    const parts = Object.entries(counts).filter(([, n]) => n > 0)
      .map(([level, n]) => `${n.toLocaleString('en')} ${level}${n === 1 ? '' : 's'}`);
    summary.textContent = checking ? 'checking…' : failed ? failed : parts.length ? parts.join(', ') : 'no problems';
    summary.className = failed ? 'failed' : counts.error ? 'errors' : parts.length ? 'problems' : '';
    summary.title = failed || CHECK_TITLE;
  }

  // The list is made anew only when what it shows changes: on a large grammar most
  // edits leave its problems as they were.
  let listed = [];
  let listedCount = 0;

  function showList(problems) {
    const doc = view ? view.state.doc : null;
    const entries = problems.slice(0, LISTED).map((problem) => {
      const {line, column} = placeOf(doc, problem.from);
      return [problem.level, `${line}:${column}`, problem.message];
    });
    if (problems.length === listedCount && entries.every((entry, i) => entry.every((part, j) => part === listed[i][j])))
      return;
    listed = entries;
    listedCount = problems.length;
    list.textContent = '';
    list.hidden = problems.length === 0;
    entries.forEach((entry, index) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'problem ' + entry[0];
      button.dataset.index = index;
      entry.forEach((text, part) => {
        const shown = document.createElement('span');
        shown.className = ['level', 'place', 'text'][part];
        shown.textContent = text;
        button.appendChild(shown);
      });
      item.appendChild(button);
      list.appendChild(item);
    });
    if (problems.length > LISTED) {
      const more = document.createElement('li');
      more.className = 'more';
      more.textContent = `… and ${(problems.length - LISTED).toLocaleString('en')} more, underlined in the grammar (F8 goes from one to the next)`;
      list.appendChild(more);
    }
  }

  // A problem of the list leads to its place: by a click, or Enter on it (which is then
  // not typed into the editor that gets the focus); the arrow keys go along the list.
  function followProblem(event) {
    const button = event.target.closest('button.problem');
    if (!button || !view) return;
    if (event.type === 'keydown' && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
      const item = button.parentElement[event.key === 'ArrowDown' ? 'nextElementSibling' : 'previousElementSibling'];
      const next = item && item.querySelector('button');
      if (next) next.focus();
      event.preventDefault();
      return;
    }
    if (event.type === 'keydown' && event.key !== 'Enter') return;
    event.preventDefault();
    const problem = problemsOf(view.state)[Number(button.dataset.index)];
    if (problem) goTo(view, problem.from);
  }
  list.addEventListener('click', followProblem);
  list.addEventListener('keydown', followProblem);

  // ---- Hover and Ctrl+click -----------------------------------------------------------

  async function hover(editorView, pos, side) {
    const at = side < 0 ? pos - 1 : pos;
    const here = problemsOf(editorView.state).filter((problem) =>
      (problem.from <= at && at < problem.to) || (problem.from === problem.to && problem.from === pos));
    const answer = await ask('hover', {at});
    if (editorView.state.doc.length < pos) return null;
    if (!answer && here.length === 0) return null;
    const spans = [...here, ...(answer ? [answer] : [])];
    return {
      pos: Math.min(...spans.map((span) => span.from)),
      end: Math.max(...spans.map((span) => span.to)),
      above: true,
      create: () => ({dom: hoverBox(editorView, here, answer)}),
    };
  }

  function definition(editorView, at) {
    ask('definition', {at}).then((targets) => {
      if (targets && targets.length > 0) goTo(editorView, targets[0].from);
    });
  }

  const extensions = [
    problemField,
    ViewPlugin.define((editorView) => {
      shown(editorView);
      return {update: (update) => { if (update.docChanged) edited(update); }};
    }),
    hoverTooltip(hover),
    EditorView.domEventHandlers({
      mousedown(event, editorView) {
        if (event.button !== 0 || !(MAC ? event.metaKey : event.ctrlKey)) return false;
        const found = editorView.posAndSideAtCoords({x: event.clientX, y: event.clientY});
        if (found === null) return false;
        event.preventDefault();
        editorView.dispatch({selection: {anchor: found.pos}});
        editorView.focus();
        definition(editorView, found.assoc < 0 ? found.pos - 1 : found.pos);
        return true;
      },
    }),
    // Alt+click, rather than Ctrl+click, adds a cursor.
    EditorView.clickAddsSelectionRange.of((event) => event.altKey),
    keymap.of([{key: 'F8', run: (editorView) => nextProblem(editorView, true)},
               {key: 'Shift-F8', run: (editorView) => nextProblem(editorView, false)}]),
  ];

  return {
    extensions,
    // The problems as they stand now: {line, column, level, message}, by place.
    problems: () => (view ? problemsOf(view.state).map((problem) =>
      ({...placeOf(view.state.doc, problem.from), level: problem.level, message: problem.message})) : []),
    // Settled once the text in the editor has been checked and its problems are shown.
    checked: () => new Promise((resolve) => {
      waiting.push(resolve);
      settle();
    }),
    // The rules that begin on a line of the text as it is now, {kind, from, to, uses:
    // [{letter, primes, from, to, defines}]}; null if the check cannot say.
    rulesAt: (line) => ask('rules', {line}),
  };
}

// ---- What a hover shows ---------------------------------------------------------------
// Everything from the grammar is put in as text.

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

function oneLine(doc, span) {
  return doc.sliceString(span.from, span.to).replace(/\s+/g, ' ').trim();
}

function metanotionBox(doc, answer) {
  const box = element('div', 'about');
  const name = String.fromCharCode(65 + answer.letter) + "'".repeat(answer.primes);
  const head = element('div', 'head');
  head.append('metanotion ', element('code', '', name));
  box.appendChild(head);
  if (!answer.metarule) {
    box.appendChild(element('div', '', `no metarule defines ${name[0]}`));
    return box;
  }
  const lines = doc.sliceString(answer.metarule.from, answer.metarule.to).split('\n');
  const shown = lines.length > SHOWN_LINES ? [...lines.slice(0, SHOWN_LINES), '…'] : lines;
  box.appendChild(element('pre', 'rule', shown.join('\n')));
  const properties = [answer.finite ? 'finite' : 'no finite production',
                      answer.nullable ? 'nullable' : 'not nullable',
                      answer.leftRecursive ? 'left-recursive' : 'not left-recursive'];
  if (answer.contaminated && !answer.leftRecursive) properties.push('uses a left-recursive metanotion');
  if (!answer.used) properties.push('never used');
  box.appendChild(element('div', 'properties', `line ${answer.metarule.line}: ${properties.join(', ')}`));
  return box;
}

function notionBox(doc, answer) {
  const box = element('div', 'about');
  const head = element('div', 'head');
  head.append('notion ', element('code', '', oneLine(doc, answer)));
  box.appendChild(head);
  if (answer.match === 'none') {
    box.appendChild(element('div', '', 'no hyperrule matches it: a terminal symbol, printed as it stands' +
                                       (answer.symbolRules ? ' if the symbol rules let it' : '')));
  } else if (answer.match === 'some') {
    box.appendChild(element('div', '', answer.exact ? 'matches' : 'may match'));
    const rules = element('ul', 'rules');
    for (const rule of answer.matches) {
      const item = element('li');
      item.append(element('code', '', oneLine(doc, rule)), ` (line ${rule.line})`);
      rules.appendChild(item);
    }
    box.appendChild(rules);
    box.appendChild(element('div', 'hint', `${MAC ? 'Cmd' : 'Ctrl'}+click goes to ${answer.matches.length > 1 ? 'the first' : 'it'}`));
  } else if (answer.analysed) {
    box.appendChild(element('div', '', 'what it matches is not certain'));
  } else {
    box.appendChild(element('div', '', 'what it matches is worked out once every rule reads whole'));
  }
  return box;
}

function hoverBox(view, problems, answer) {
  const box = element('div', 'tlg-hover');
  for (const problem of problems) {
    const line = element('div', 'problem ' + problem.level);
    line.append(element('span', 'level', problem.level), ' ', problem.message);
    box.appendChild(line);
  }
  if (answer && answer.kind === 'metanotion') box.appendChild(metanotionBox(view.state.doc, answer));
  if (answer && answer.kind === 'notion') box.appendChild(notionBox(view.state.doc, answer));
  return box;
}
