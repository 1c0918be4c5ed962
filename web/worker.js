// worker.js — one run of tlgen: the page starts a fresh worker per run (the program's
// globals are set up once per process), posts it the arguments and the grammar's bytes,
// and gets back the output in batches and then the exit status.
//
// The output is limited here, before it is posted: the first KEEP_LINES lines (at most
// KEEP_BYTES bytes) are sent; after them only the number of lines and bytes that follow,
// so that an endless grammar, which writes over 100 MB a second, floods neither the
// messages nor the page. Standard error is sent even past the limit (up to TAIL_BYTES):
// it is written only as a run ends, and says why.
//
// Besides, it counts the production lines of standard output, kept or not, for the page
// to show while the run goes on, and may end the run right behind the line that brings
// the count to a number the page asked for (as `head` would, on the production lines).
//
// A worker may instead run the program for a derivation (--explain or --explain-number
// with --explain-format json, which the page puts in the arguments): standard output,
// the derivation alone, is kept whole and read here into the rows of its tree, so that
// the page's thread never parses it; of standard error, which then carries everything
// else the run prints, only the end is kept, where the run says why it found none.
'use strict';

const TAIL_BYTES = 64 << 10;
const BATCH_BYTES = 1 << 20;   // a batch is posted when it holds this much...
const BATCH_MS = 50;           // ...or when it is this old
const PROMPT_POSTS = 32;       // writes posted at once in each BATCH_MS
const LOOK_EVERY_WRITES = 64;  // past the kept part: how often the clock is looked at
const ABORT_STATUS = 134;      // what a shell shows for a process ended by SIGABRT

importScripts('limits.js', 'tlgen.js');

let keptLines = 0;
let keptBytes = 0;
let tailBytes = 0;
let limited = false;   // the kept part is full: only counts are sent from now on
let moreLines = 0;     // newlines written past the kept part
let moreBytes = 0;
// The batch: the bytes kept since the last post, and the pieces they form, one piece per
// run of writes to the same stream and the same part (kept, or standard error's tail).
let batch = new Uint8Array(BATCH_BYTES);
let batchUsed = 0;
let pieces = [];   // [{fd, tail, length}]
let windowStart = 0;
let postsInWindow = 0;
let writesSinceLook = 0;
let countsChanged = false;
let productions = 0;
let productionsPosted = 0;
let productionLimit = 0;   // the run ends behind this many production lines (0: never)
// Thrown from a write to end the program once the limit is reached: nothing of the
// program runs after it, and the worker ends the run itself.
const LIMIT_REACHED = {limitReached: true};

function post() {
  if (pieces.length > 0) {
    const bytes = batch.slice(0, batchUsed);
    self.postMessage({type: 'output', bytes, pieces}, [bytes.buffer]);
  }
  if (countsChanged) self.postMessage({type: 'more', lines: moreLines, bytes: moreBytes});
  if (productions !== productionsPosted) self.postMessage({type: 'progress', productions});
  productionsPosted = productions;
  batchUsed = 0;
  pieces = [];
  countsChanged = false;
}

// The worker cannot set a timer while the program runs, so batches are posted from the
// writes: the first PROMPT_POSTS writes of each BATCH_MS are posted at once, so that a
// slow run shows every line as it comes; a fast one gets a batch every BATCH_MS. Once the
// kept part is full only counts are posted, and the clock is looked at more rarely.
function postIfDue() {
  const now = performance.now();
  if (now - windowStart >= BATCH_MS) {
    post();
    windowStart = now;
    postsInWindow = 0;
  } else if (postsInWindow < PROMPT_POSTS) {
    post();
    postsInWindow++;
  }
}

function keep(fd, bytes, tail) {
  if (batchUsed + bytes.length > batch.length) {
    const larger = new Uint8Array(Math.max(2 * batch.length, batchUsed + bytes.length));
    larger.set(batch.subarray(0, batchUsed));
    batch = larger;
  }
  batch.set(bytes, batchUsed);   // a copy: the program reuses its buffer
  batchUsed += bytes.length;
  const last = pieces[pieces.length - 1];
  if (last && last.fd === fd && last.tail === tail) last.length += bytes.length;
  else pieces.push({fd, tail, length: bytes.length});
}

// The number of bytes of the written ones that still fit in the kept part.
function room(bytes) {
  let end = Math.min(bytes.length, KEEP_BYTES - keptBytes);
  let at = -1;
  while (keptLines < KEEP_LINES && (at = bytes.indexOf(10, at + 1)) >= 0 && at < end) keptLines++;
  if (keptLines >= KEEP_LINES && at >= 0 && at < end) end = at + 1;
  return end;
}

function countNewlines(bytes) {
  let n = 0;
  for (let at = bytes.indexOf(10); at >= 0; at = bytes.indexOf(10, at + 1)) n++;
  return n;
}

// ---- Counting production lines ------------------------------------------------------
// A production line is the time (blanks, digits, a point, two digits), " sec: " and the
// production. The trace of substitutions (-dS) writes lines that begin the same way,
// with a fixed phrase after the time: those are not counted when it is on.

const SUBSTITUTION = [...'Copy and substitute metabindings from '].map((ch) => ch.charCodeAt(0));
const NEWLINE = 10;
const TIME_TAIL = 9;      // the point, two digits and " sec: " after the whole seconds
const HEAD_BYTES = 128;   // enough of a line to tell: blanks, the time, " sec: " and the phrase

let substitutionsTraced = false;
// The head of a line that began in an earlier write and has not ended yet.
const head = new Uint8Array(HEAD_BYTES);
let headUsed = 0;

// Whether the line from..to (without its newline) is a production line. It runs for every
// line a run writes, so the bytes are compared with literal codes, which the browser's
// compiler folds, rather than through a table.
function isProductionLine(bytes, from, to) {
  let at = from;
  while (at < to && bytes[at] === 32) at++;   // blanks
  const digits = at;
  while (at < to && bytes[at] >= 48 && bytes[at] <= 57) at++;   // digits 0 to 9
  // A point, two digits, then " sec: ": the codes of blank, s, e, c, colon, blank.
  if (at === digits || at + TIME_TAIL > to || bytes[at] !== 46) return false;
  const tenths = bytes[at + 1], hundredths = bytes[at + 2];
  if (tenths < 48 || tenths > 57 || hundredths < 48 || hundredths > 57) return false;
  if (bytes[at + 3] !== 32 || bytes[at + 4] !== 115 || bytes[at + 5] !== 101 || bytes[at + 6] !== 99 ||
      bytes[at + 7] !== 58 || bytes[at + 8] !== 32) return false;
  if (!substitutionsTraced) return true;
  at += TIME_TAIL;
  for (let i = 0; i < SUBSTITUTION.length && at + i < to; i++) if (bytes[at + i] !== SUBSTITUTION[i]) return true;
  return at + SUBSTITUTION.length > to;
}

// Lines that a write holds whole, as the program writes them, are matched where they
// are; of a line split between writes the head is kept until the line ends. Returns the
// number of bytes up to the end of the line that reached the limit, or -1.
function countProductions(bytes) {
  let at = 0;
  while (at < bytes.length) {
    const end = bytes.indexOf(NEWLINE, at);
    if (headUsed === 0 && end >= 0) {
      if (isProductionLine(bytes, at, end) && ++productions === productionLimit) return end + 1;
      at = end + 1;
      continue;
    }
    const stop = end < 0 ? bytes.length : end;
    const part = bytes.subarray(at, Math.min(stop, at + HEAD_BYTES - headUsed));
    head.set(part, headUsed);
    headUsed += part.length;
    if (end < 0) return -1;
    const counted = isProductionLine(head, 0, headUsed);
    headUsed = 0;
    if (counted && ++productions === productionLimit) return end + 1;
    at = end + 1;
  }
  return -1;
}

// ---- What the program writes --------------------------------------------------------

// The program's standard output (fd 1) and standard error (fd 2), as written.
function write(fd, bytes) {
  const cut = fd === 1 ? countProductions(bytes) : -1;
  if (cut >= 0) bytes = bytes.subarray(0, cut);
  keepWritten(fd, bytes);
  if (cut >= 0) throw LIMIT_REACHED;
}

function keepWritten(fd, bytes) {
  if (!limited) {
    const fits = room(bytes);
    if (fits > 0) keep(fd, bytes.subarray(0, fits), false);
    keptBytes += fits;
    if (fits < bytes.length || keptLines >= KEEP_LINES || keptBytes >= KEEP_BYTES) limited = true;
    bytes = bytes.subarray(fits);
  }
  if (bytes.length > 0) {
    if (fd === 2 && tailBytes < TAIL_BYTES) {
      const part = bytes.subarray(0, TAIL_BYTES - tailBytes);
      keep(fd, part, true);
      tailBytes += part.length;
      bytes = bytes.subarray(part.length);
    }
    moreLines += countNewlines(bytes);
    moreBytes += bytes.length;
    countsChanged = countsChanged || bytes.length > 0;
  }
  if (batchUsed >= BATCH_BYTES) post();
  else if (!limited || ++writesSinceLook % LOOK_EVERY_WRITES === 0) postIfDue();
}

function finish(message) {
  post();
  self.postMessage(message);
  self.close();
}

// ---- A derivation ---------------------------------------------------------------------

const DERIVATION_BYTES = 256 << 20;   // the most of a derivation kept (its JSON text)

let derivationParts = [];
let derivationBytes = 0;
let derivationCut = false;    // the derivation was longer than DERIVATION_BYTES
// The end of standard error, in a ring: its bytes from errorsWritten - TAIL_BYTES on.
const endOfErrors = new Uint8Array(TAIL_BYTES);
let errorsWritten = 0;

function derivationWrite(fd, bytes) {
  if (fd === 1) {
    if (derivationBytes + bytes.length > DERIVATION_BYTES) derivationCut = true;
    else derivationParts.push(bytes.slice());   // a copy: the program reuses its buffer
    derivationBytes += bytes.length;
    return;
  }
  const kept = bytes.subarray(Math.max(0, bytes.length - TAIL_BYTES));
  const at = (errorsWritten + bytes.length - kept.length) % TAIL_BYTES;
  const first = Math.min(kept.length, TAIL_BYTES - at);
  endOfErrors.set(kept.subarray(0, first), at);
  endOfErrors.set(kept.subarray(first), 0);
  errorsWritten += bytes.length;
}

function errorsKept() {
  if (errorsWritten <= TAIL_BYTES) return endOfErrors.subarray(0, errorsWritten);
  const at = errorsWritten % TAIL_BYTES;
  const whole = new Uint8Array(TAIL_BYTES);
  whole.set(endOfErrors.subarray(at), 0);
  whole.set(endOfErrors.subarray(0, at), TAIL_BYTES - at);
  return whole;
}

function latin1(bytes) {
  let text = '';
  for (let at = 0; at < bytes.length; at += 8192)
    text += String.fromCharCode.apply(null, bytes.subarray(at, Math.min(at + 8192, bytes.length)));
  return text;
}

// The tree of a derivation in JSON, {"sentence": ..., "tree": NODE}, as rows in the order
// of the text format: each node with its depth, the index past its last descendant, and
// its bindings as [name, text] pairs. Walked with a stack of its own, however deep.
function rowsOf(json) {
  const rows = [];
  const pending = [[json.tree, 0]];
  const open = [];   // the rows whose descendants are still being added
  while (pending.length > 0) {
    const [node, depth] = pending.pop();
    while (open.length > depth) rows[open.pop()].end = rows.length;
    const children = node.children || [];
    rows.push({notion: String(node.notion), step: node.step || 'symbol', line: node.line || 0,
               bindings: Object.entries(node.bindings || {}), depth, end: rows.length + 1});
    if (node.step) open.push(rows.length - 1);
    for (let i = children.length - 1; i >= 0; i--) pending.push([children[i], depth + 1]);
  }
  while (open.length > 0) rows[open.pop()].end = rows.length;
  return rows;
}

function derivationEnded(message) {
  const text = derivationCut ? '' : derivationParts.map(latin1).join('');
  let found = null;
  if (text !== '') {
    try {
      const json = JSON.parse(text);
      found = {sentence: String(json.sentence), rows: rowsOf(json)};
    } catch (error) {
      found = {error: String(error)};
    }
  }
  self.postMessage({...message, type: 'derivation', ended: message.type, text, found, cut: derivationCut,
                    bytes: derivationBytes, errors: latin1(errorsKept()), errorsCut: errorsWritten > TAIL_BYTES});
  self.close();
}

// Whether an exception is the browser's call stack running out: Chromium and Safari throw
// a RangeError that says so, Firefox an InternalError; other RangeErrors are other faults.
function stackRanOut(error) {
  return error instanceof Error && (error.name === 'RangeError' || error.name === 'InternalError') &&
         /call stack|too much recursion/i.test(error.message);
}

// The status of a run that ended by an exception: an abort shows as a shell shows it; a
// browser's call stack that ran out ends the run as the program's own stack guard does.
// Anything else is a crash, described by a text.
function ended(program, error, aborted) {
  if (error === LIMIT_REACHED) return LIMIT_REACHED;
  if (aborted) return ABORT_STATUS;
  if (!stackRanOut(error)) return String(error);
  try {
    program._tlgen_web_stack_exhausted();
  } catch (exit) {
    if (exit && exit.name === 'ExitStatus') return exit.status;
    return String(exit);
  }
  return String(error);
}

self.onmessage = (event) => {
  const {args, input, substitutions, limit, derivation} = event.data;
  substitutionsTraced = substitutions;
  productionLimit = limit || 0;
  const sink = derivation ? derivationWrite : write;
  const report = derivation ? derivationEnded : finish;
  let position = 0;
  let aborted = false;
  let started = 0;
  createTlgen({
    thisProgram: 'tlgen',
    stdin: () => (position < input.length ? input[position++] : null),
    tlgenWrite: sink,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: () => { aborted = true; },
  }).then((program) => {
    self.postMessage({type: 'started'});
    windowStart = started = performance.now();
    let status;
    try {
      status = program.callMain(args);
    } catch (error) {
      status = ended(program, error, aborted);
    }
    const ms = performance.now() - started;
    if (status === LIMIT_REACHED) report({type: 'limit', productions, ms});
    else if (typeof status === 'number') report({type: 'exit', status, ms});
    else report({type: 'crash', message: status, ms});
  }, (error) => report({type: 'crash', message: 'could not load tlgen: ' + error, ms: 0}));
};
