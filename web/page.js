// page.js — the playground's page: the grammar (kept in local storage), the examples, the
// options and their check boxes, and the output of a run, rendered in batches. Each run
// is a fresh worker (worker.js) that runs the program once; Stop ends it.
'use strict';

const STORAGE_KEY = 'tlgen.grammar';
const DEBUG_LETTERS = 'GIMPSTs';   // the order in which the check boxes add -d letters

const $ = (id) => document.getElementById(id);
const grammar = $('grammar');
const examples = $('examples');
const args = $('args');
const runButton = $('run');
const stopButton = $('stop');
const downloadButton = $('download');
const output = $('output');
const status = $('status');
const elapsed = $('elapsed');

// ---- The grammar and the examples ---------------------------------------------------

function loadGrammar() {
  let saved = null;
  try { saved = localStorage.getItem(STORAGE_KEY); } catch (e) { /* storage refused */ }
  if (saved !== null) grammar.value = saved;
  else if (TLGEN_EXAMPLES.length > 0) grammar.value = exampleNamed('first.tlg').text;
}

function saveGrammar() {
  try { localStorage.setItem(STORAGE_KEY, grammar.value); } catch (e) { /* storage refused */ }
}

function exampleNamed(name) {
  return TLGEN_EXAMPLES.find((example) => example.name === name) || TLGEN_EXAMPLES[0];
}

function listExamples() {
  for (const example of TLGEN_EXAMPLES) {
    const option = document.createElement('option');
    option.value = option.textContent = example.name;
    examples.appendChild(option);
  }
  examples.addEventListener('change', () => {
    if (examples.value === '') return;
    grammar.value = exampleNamed(examples.value).text;
    saveGrammar();
  });
  grammar.addEventListener('input', () => {
    examples.value = '';
    saveGrammar();
  });
}

// The grammar's bytes as the program reads them: a character up to U+00FF is one byte,
// as the output shows bytes; any other is written in UTF-8, as a file would hold it.
function grammarBytes(text) {
  const bytes = [];
  for (const character of text) {
    const code = character.codePointAt(0);
    if (code <= 0xff) bytes.push(code);
    else bytes.push(...new TextEncoder().encode(character));
  }
  return Uint8Array.from(bytes);
}

// ---- The options and their check boxes ----------------------------------------------
// The check boxes edit #args word by word, so anything else typed there stays as it is;
// typing in #args sets the check boxes from what the program will read.

function words() {
  return args.value.split(/\s+/).filter((word) => word !== '');
}

function setWords(list) {
  args.value = list.join(' ');
}

// What the program reads: options up to the first word that is not one.
function readOptions() {
  const found = {o: false, letters: new Set(), level: ''};
  for (const word of words()) {
    if (word[0] !== '-' || word.length < 2) break;
    if (word[1] === 'o') found.o = true;
    if (word[1] === 'd') for (const letter of word.slice(2)) found.letters.add(letter);
    if (word[1] === 'l') found.level = word[2] || '';
  }
  return found;
}

function showOptions() {
  const found = readOptions();
  for (const box of document.querySelectorAll('#switches input')) {
    if (box.dataset.option) box.checked = found.o;
    if (box.dataset.trace) box.checked = found.letters.has(box.dataset.trace);
    if (box.dataset.level) box.checked = found.level === box.dataset.level;
  }
}

function toggleO(on) {
  const list = words().filter((word) => !word.startsWith('-o'));
  setWords(on ? ['-o', ...list] : list);
}

function toggleTrace(letter, on) {
  let list = words().map((word) => (word.startsWith('-d') ? '-d' + word.slice(2).split(letter).join('') : word));
  list = list.filter((word) => word !== '-d');
  if (on) {
    const at = list.findIndex((word) => word.startsWith('-d'));
    if (at >= 0) {
      const present = list[at].slice(2) + letter;
      list[at] = '-d' + [...DEBUG_LETTERS].filter((l) => present.includes(l)).join('') +
                 [...present].filter((l) => !DEBUG_LETTERS.includes(l)).join('');
    } else {
      const before = list.findIndex((word) => !word.startsWith('-'));
      list.splice(before < 0 ? list.length : before, 0, '-d' + letter);
    }
  }
  setWords(list);
}

function setLevel(level) {
  const list = words().filter((word) => !word.startsWith('-l'));
  if (level) {
    const before = list.findIndex((word) => !word.startsWith('-'));
    list.splice(before < 0 ? list.length : before, 0, '-l' + level);
  }
  setWords(list);
}

function wireOptions() {
  args.value = '';   // not what the browser restored from an earlier visit
  for (const box of document.querySelectorAll('#switches input')) {
    box.addEventListener('change', () => {
      if (box.dataset.option) toggleO(box.checked);
      if (box.dataset.trace) toggleTrace(box.dataset.trace, box.checked);
      if (box.dataset.level) setLevel(box.checked ? box.dataset.level : '');
      showOptions();
    });
  }
  args.addEventListener('input', showOptions);
  args.addEventListener('keydown', (event) => { if (event.key === 'Enter') run(); });
  showOptions();
}

// ---- The output ---------------------------------------------------------------------
// #output holds the kept lines, then (once the kept part is full) a notice of how many
// more lines there were, then whatever standard error wrote after that. Arriving bytes
// are queued and put on the page once per animation frame.

let kept = null;     // the element of the kept lines
let notice = null;   // the notice, made when the kept part is full
let tail = null;     // standard error past the kept part
let queued = [];     // [{element, fd, text}] not yet on the page
let frameAsked = false;
let savedKept = [];   // what was kept, as bytes, for Download
let savedTail = [];
let more = {lines: 0, bytes: 0};

function latin1(bytes) {
  const CHUNK = 8192;
  let text = '';
  for (let at = 0; at < bytes.length; at += CHUNK)
    text += String.fromCharCode.apply(null, bytes.subarray(at, at + CHUNK));
  return text;
}

function clearOutput() {
  output.textContent = '';
  kept = document.createElement('span');
  output.appendChild(kept);
  notice = tail = null;
  queued = [];
  savedKept = [];
  savedTail = [];
  more = {lines: 0, bytes: 0};
}

// The notice is ASCII, so that Download can save it among the bytes.
function noticeText() {
  const lines = more.lines === 1 ? '1 more line' : more.lines.toLocaleString('en') + ' more lines';
  return `[... ${lines} (${more.bytes.toLocaleString('en')} bytes) not kept: the page keeps ` +
         `the first ${KEEP_LINES.toLocaleString('en')} lines, at most ${KEEP_BYTES >> 20} MB]\n`;
}

function ensureNotice() {
  if (notice) return;
  notice = document.createElement('div');
  notice.className = 'notice';
  tail = document.createElement('span');
  output.appendChild(notice);
  output.appendChild(tail);
}

function render() {
  frameAsked = false;
  const stick = output.scrollTop + output.clientHeight >= output.scrollHeight - 4;
  for (const {element, fd, text} of queued) {
    const last = element.lastChild;
    if (last && last.dataset.fd === String(fd)) {
      last.appendChild(document.createTextNode(text));
    } else {
      const span = document.createElement('span');
      span.dataset.fd = fd;
      if (fd === 2) span.className = 'stderr';
      span.textContent = text;
      element.appendChild(span);
    }
  }
  queued = [];
  if (notice) notice.textContent = noticeText();
  if (stick) output.scrollTop = output.scrollHeight;
}

function askFrame() {
  if (!frameAsked) {
    frameAsked = true;
    requestAnimationFrame(render);
  }
}

function received(message) {
  if (message.type === 'output') {
    let at = 0;
    for (const piece of message.pieces) {
      const bytes = message.bytes.subarray(at, at + piece.length);
      at += piece.length;
      if (piece.tail) ensureNotice();
      (piece.tail ? savedTail : savedKept).push(bytes);
      queued.push({element: piece.tail ? tail : kept, fd: piece.fd, text: latin1(bytes)});
    }
  } else if (message.type === 'more') {
    more = {lines: message.lines, bytes: message.bytes};
    ensureNotice();
  }
  askFrame();
}

function download() {
  const parts = notice ? [...savedKept, noticeText(), ...savedTail] : savedKept;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob(parts, {type: 'application/octet-stream'}));
  link.download = 'tlgen-output.txt';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// ---- Runs ---------------------------------------------------------------------------

let worker = null;
let runStarted = 0;

function ended(text) {
  if (worker) worker.terminate();
  worker = null;
  status.textContent = text;
  stopButton.disabled = true;
  downloadButton.disabled = false;
  render();
}

function run() {
  if (worker) worker.terminate();
  clearOutput();
  status.textContent = 'running';
  elapsed.textContent = '';
  stopButton.disabled = false;
  downloadButton.disabled = true;
  runStarted = performance.now();
  worker = new Worker('worker.js');
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'exit' || message.type === 'crash') {
      // The run's own time, from the call of main to its return; and the time since Run,
      // which adds the start of the worker and of the program's module.
      elapsed.textContent = `${(message.ms / 1000).toFixed(2)} s`;
      elapsed.dataset.ms = message.ms;
      elapsed.dataset.sinceRun = performance.now() - runStarted;
      ended(message.type === 'exit' ? `exit status ${message.status}` : `crashed: ${message.message}`);
    } else {
      received(message);
    }
  };
  worker.onerror = (event) => ended(`crashed: ${event.message}`);
  worker.postMessage({args: words(), input: grammarBytes(grammar.value)});
}

function stop() {
  if (worker) ended('stopped');
}

loadGrammar();
listExamples();
wireOptions();
clearOutput();
runButton.addEventListener('click', run);
stopButton.addEventListener('click', stop);
downloadButton.addEventListener('click', download);
