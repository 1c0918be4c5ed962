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
// to show while the run goes on.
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
// with a fixed phrase after the time: those are not counted when it is on. A line is
// followed byte by byte only until it is known to be one or not, then skipped to its end;
// a line may come in several writes.

const SECONDS = [...' sec: '].map((ch) => ch.charCodeAt(0));
const SUBSTITUTION = [...'Copy and substitute metabindings from '].map((ch) => ch.charCodeAt(0));
const NEWLINE = 10, BLANK = 32, POINT = 46, DIGIT_0 = 48, DIGIT_9 = 57;
const LEADING = 0, WHOLE = 1, FRACTION = 2, SUFFIX = 3, PHRASE = 4, SKIP = 5;

let substitutionsTraced = false;
let lineState = LEADING;
let lineAt = 0;   // digits of the fraction, or bytes of the suffix or phrase, seen so far

function isDigit(byte) {
  return byte >= DIGIT_0 && byte <= DIGIT_9;
}

// The state after byte, from lineState: the line's head read so far.
function nextState(byte) {
  switch (lineState) {
    case LEADING:
      if (byte === BLANK) return LEADING;
      return isDigit(byte) ? WHOLE : SKIP;
    case WHOLE:
      if (isDigit(byte)) return WHOLE;
      return byte === POINT ? FRACTION : SKIP;
    case FRACTION:
      if (!isDigit(byte)) return SKIP;
      return ++lineAt === 2 ? SUFFIX : FRACTION;
    case SUFFIX:
      if (byte !== SECONDS[lineAt - 2]) return SKIP;
      if (++lineAt - 2 < SECONDS.length) return SUFFIX;
      if (!substitutionsTraced) {
        productions++;
        return SKIP;
      }
      lineAt = 0;
      return PHRASE;
    case PHRASE:
      if (byte !== SUBSTITUTION[lineAt]) {
        productions++;
        return SKIP;
      }
      return ++lineAt < SUBSTITUTION.length ? PHRASE : SKIP;
  }
  return SKIP;
}

function countProductions(bytes) {
  for (let at = 0; at < bytes.length;) {
    if (lineState === SKIP) {
      at = bytes.indexOf(NEWLINE, at);
      if (at < 0) return;
      at++;
      lineState = LEADING;
      lineAt = 0;
      continue;
    }
    const byte = bytes[at++];
    if (byte === NEWLINE) {
      // A production line ended inside the -dS phrase is a production all the same.
      if (lineState === PHRASE) productions++;
      lineState = LEADING;
      lineAt = 0;
    } else {
      lineState = nextState(byte);
    }
  }
}

// ---- What the program writes --------------------------------------------------------

// The program's standard output (fd 1) and standard error (fd 2), as written.
function write(fd, bytes) {
  if (fd === 1) countProductions(bytes);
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

// The status of a run that ended by an exception: an abort shows as a shell shows it; a
// browser's call stack that ran out ends the run as the program's own stack guard does.
// Anything else is a crash, described by a text.
function ended(program, error, aborted) {
  if (aborted) return ABORT_STATUS;
  if (!(error instanceof RangeError)) return String(error);
  try {
    program._tlgen_web_stack_exhausted();
  } catch (exit) {
    if (exit && exit.name === 'ExitStatus') return exit.status;
    return String(exit);
  }
  return String(error);
}

self.onmessage = (event) => {
  const {args, input, substitutions} = event.data;
  substitutionsTraced = substitutions;
  let position = 0;
  let aborted = false;
  let started = 0;
  createTlgen({
    thisProgram: 'tlgen',
    stdin: () => (position < input.length ? input[position++] : null),
    tlgenWrite: write,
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
    if (typeof status === 'number') finish({type: 'exit', status, ms});
    else finish({type: 'crash', message: status, ms});
  }, (error) => finish({type: 'crash', message: 'could not load tlgen: ' + error, ms: 0}));
};
