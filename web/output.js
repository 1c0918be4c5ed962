// output.js — the output of a run as a terminal shows it, put on the page in batches, as
// text only: #output holds the kept lines, then (once the kept part is full) a notice of
// how many more lines there were, then what standard error wrote after that. A report
// that names a line of the grammar is an element of its own that leads there.

const output = document.getElementById('output');

// A report about the grammar: the input name, the line the reader had reached, the
// message and its level. The page gives the program its grammar on standard input.
const REPORT = /^standard input:(\d+): ([^\n]*)\n/gm;

let kept = null;     // the element of the kept lines
let notice = null;   // the notice, made when the kept part is full
let tail = null;     // standard error past the kept part
let queued = [];     // [{element, fd, text}] not yet on the page
let frameAsked = false;
let savedKept = [];  // what was kept, as bytes, for Download
let savedTail = [];
let more = {lines: 0, bytes: 0};
// The last line of standard output, not yet ended: shown as text, and taken back when
// the rest of it comes, so that a report written in two pieces is still one element.
let partial = null;  // {span, node, text}
let reports = new Map();   // line -> the messages reported there, in their order

export function latin1(bytes) {
  const CHUNK = 8192;
  let text = '';
  for (let at = 0; at < bytes.length; at += CHUNK)
    text += String.fromCharCode.apply(null, bytes.subarray(at, at + CHUNK));
  return text;
}

export function clearOutput() {
  output.textContent = '';
  kept = document.createElement('span');
  output.appendChild(kept);
  notice = tail = partial = null;
  queued = [];
  savedKept = [];
  savedTail = [];
  more = {lines: 0, bytes: 0};
  reports = new Map();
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

function reportElement(line, text) {
  const element = document.createElement('span');
  element.className = 'report';
  element.dataset.line = line;
  element.tabIndex = 0;
  element.title = `show line ${line} of the grammar`;
  element.textContent = text;
  return element;
}

// Complete lines of standard output: each report an element, the text between them text.
function appendLines(span, text) {
  let at = 0;
  REPORT.lastIndex = 0;
  for (let match; (match = REPORT.exec(text)) !== null;) {
    if (match.index > at) span.appendChild(document.createTextNode(text.slice(at, match.index)));
    const line = Number(match[1]);
    span.appendChild(reportElement(line, match[0]));
    if (!reports.has(line)) reports.set(line, []);
    reports.get(line).push(match[2]);
    at = REPORT.lastIndex;
  }
  if (at < text.length) span.appendChild(document.createTextNode(text.slice(at)));
}

function appendStandardOutput(span, text) {
  if (partial && partial.span === span) {
    partial.node.remove();
    text = partial.text + text;
  }
  partial = null;
  const end = text.lastIndexOf('\n') + 1;
  appendLines(span, text.slice(0, end));
  if (end < text.length) {
    partial = {span, node: document.createTextNode(text.slice(end)), text: text.slice(end)};
    span.appendChild(partial.node);
  }
}

function append(element, fd, text) {
  let span = element.lastChild;
  if (!span || span.dataset.fd !== String(fd)) {
    span = document.createElement('span');
    span.dataset.fd = fd;
    if (fd === 2) span.className = 'stderr';
    element.appendChild(span);
  }
  if (fd === 1 && element === kept) appendStandardOutput(span, text);
  else span.appendChild(document.createTextNode(text));
}

export function render() {
  frameAsked = false;
  const stick = output.scrollTop + output.clientHeight >= output.scrollHeight - 4;
  for (const {element, fd, text} of queued) append(element, fd, text);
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

// A message of the worker with output: bytes in pieces, or the counts past the kept part.
export function received(message) {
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

// The lines of the grammar that drew reports so far: [{line, messages}].
export function reportedLines() {
  return [...reports].map(([line, messages]) => ({line, messages}));
}

export function download() {
  const parts = notice ? [...savedKept, noticeText(), ...savedTail] : savedKept;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob(parts, {type: 'application/octet-stream'}));
  link.download = 'tlgen-output.txt';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The line of the report clicked (or chosen with Enter), or 0.
export function reportLineAt(target) {
  const report = target instanceof Element ? target.closest('#output [data-line]') : null;
  return report ? Number(report.dataset.line) : 0;
}
