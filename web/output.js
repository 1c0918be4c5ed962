// output.js — the output of a run as a terminal shows it: the bytes in the order the
// program wrote them, one character per byte, cut into lines. The kept lines, then (once
// the kept part is full) a notice of how many more lines there were, then what standard
// error wrote after that. What arrives is taken in slices of bounded size, one task each,
// and only the lines in sight are put on the page, so that neither the taking nor the
// drawing costs more as the output grows. A report that names a line of the grammar is a
// line of its own that leads there; a production line leads to its derivation (the page
// asks for it by the line's number among the run's production lines). The tools (productions only, sorted, each once, a
// filter) change what is shown, never what is kept: Download saves what was kept.

// A report about the grammar: the input name, the line the reader had reached, the
// message and its level. The page gives the program its grammar on standard input.
const REPORT = /^standard input:(\d+): (.*)$/;
// A production line: the time, " sec: " and the production; the trace of substitutions
// (-dS) writes lines that begin the same way, with this phrase behind the time.
const PRODUCTION = /^ *[0-9]+\.[0-9]{2} sec: /;
const SUBSTITUTION = 'Copy and substitute metabindings from ';

const SLICE_CHARS = 1 << 18;   // what one task takes of the output at most
const OVERSCAN_ROWS = 20;      // lines drawn above and below the ones in sight
const LONG_ROW = 1024;         // longer lines are drawn only around the columns in sight
const ROW_MARGIN = 256;        // columns drawn left and right of those in sight
const MAX_WIDTH_PX = 1 << 24;  // the widest the drawn lines may make the view
const SORT_EVERY_MS = 500;     // a sorted view is sorted again at most this often in a run
const STDOUT = 1, STDERR = 2, NOTICE = 3;

export function latin1(bytes, from = 0, to = bytes.length) {
  const CHUNK = 8192;
  let text = '';
  for (let at = from; at < to; at += CHUNK)
    text += String.fromCharCode.apply(null, bytes.subarray(at, Math.min(at + CHUNK, to)));
  return text;
}

// The next turn of the event loop, sooner than a timer of 0 ms, which browsers stretch.
const turns = new MessageChannel();
const waiting = [];
turns.port1.onmessage = () => waiting.shift()();
function nextTurn(callback) {
  waiting.push(callback);
  turns.port2.postMessage(0);
}

// Lines of one part (kept, or standard error's tail): complete ones, and the one not yet
// ended. A line whose stream changes inside it lists where (rare: standard error behind
// standard output that did not end its line).
function newLines() {
  return {texts: [], fds: [], changes: new Map(), open: '', openFd: STDOUT, openChanges: null};
}

function addText(lines, fd, text, ended) {
  let at = 0;
  while (at < text.length) {
    const end = text.indexOf('\n', at);
    const piece = text.slice(at, end < 0 ? text.length : end);
    if (lines.open === '' && !lines.openChanges) lines.openFd = fd;
    else if (piece !== '' && fd !== lastFd(lines)) (lines.openChanges ||= []).push([lines.open.length, fd]);
    lines.open += piece;
    if (end < 0) break;
    closeLine(lines, ended);
    at = end + 1;
  }
}

function lastFd(lines) {
  const changes = lines.openChanges;
  return changes ? changes[changes.length - 1][1] : lines.openFd;
}

function closeLine(lines, ended) {
  const row = lines.texts.length;
  lines.texts.push(lines.open);
  lines.fds.push(lines.openFd);
  if (lines.openChanges) lines.changes.set(row, lines.openChanges);
  ended(row, lines.open, lines.openFd, !lines.openChanges);
  lines.open = '';
  lines.openChanges = null;
}

function rowCount(lines) {
  return lines.texts.length + (lines.open !== '' || lines.openChanges ? 1 : 0);
}

function rowText(lines, row) {
  return row < lines.texts.length ? lines.texts[row] : lines.open;
}

function rowFd(lines, row) {
  return row < lines.fds.length ? lines.fds[row] : lines.openFd;
}

function rowChanges(lines, row) {
  return row < lines.texts.length ? lines.changes.get(row) : lines.openChanges;
}

// The production of a production line, without its time and its point, or null.
function production(text, substitutionsTraced) {
  const time = PRODUCTION.exec(text);
  if (!time) return null;
  const rest = text.slice(time[0].length);
  if (substitutionsTraced && rest.startsWith(SUBSTITUTION)) return null;
  return rest.endsWith('.') ? rest.slice(0, -1) : rest;
}

// The output view in element (a scrolling box). onChange(), if given, hears each time
// what was taken of the output grew or the run ended.
export function createOutput(element, onChange = () => {}) {
  const sizer = document.createElement('div');
  sizer.className = 'sizer';
  const drawn = document.createElement('div');
  drawn.className = 'rows';
  element.textContent = '';
  element.append(sizer, drawn);

  let kept, tail, notice, pending, savedKept, savedTail, more, reports, reportRows, productionRows;
  let finished, settledWaiters, taking, frameAsked, drawnRows, widest;
  let tools = {productions: false, sorted: false, unique: false, filter: ''};
  let substitutionsTraced = false;
  let taken = [];    // the lines the tools let through, in the order of the output
  let seenTexts = new Set();
  let view = null;   // what is shown through the tools: taken, or taken sorted; or null
  let viewTaken = {kept: 0, tail: 0};
  let sortedAt = 0;

  function clear(traced = false) {
    kept = newLines();
    tail = newLines();
    notice = false;
    pending = [];
    savedKept = [];
    savedTail = [];
    more = {lines: 0, bytes: 0};
    reports = new Map();      // grammar line -> the messages reported there
    reportRows = new Map();   // kept row -> grammar line
    productionRows = new Map();   // kept row -> its number among the production lines, from 1
    finished = false;
    settledWaiters = [];
    taking = false;
    drawnRows = new Map();
    widest = 0;
    substitutionsTraced = traced;
    resetView();
    drawn.textContent = '';
    element.scrollTop = 0;
    element.scrollLeft = 0;
    askFrame();
  }

  // The notice is ASCII, so that Download can save it among the bytes.
  function noticeText() {
    const lines = more.lines === 1 ? '1 more line' : more.lines.toLocaleString('en') + ' more lines';
    return `[... ${lines} (${more.bytes.toLocaleString('en')} bytes) not kept: the page keeps ` +
           `the first ${KEEP_LINES.toLocaleString('en')} lines, at most ${KEEP_BYTES >> 20} MB]\n`;
  }

  function keptLineEnded(row, text, fd, plain) {
    widest = Math.max(widest, text.length);
    if (fd !== STDOUT || !plain) return;
    if (production(text, substitutionsTraced) !== null) {
      productionRows.set(row, productionRows.size + 1);
      return;
    }
    const report = REPORT.exec(text);
    if (!report) return;
    const line = Number(report[1]);
    reportRows.set(row, line);
    if (!reports.has(line)) reports.set(line, []);
    reports.get(line).push(report[2]);
  }

  function tailLineEnded(row, text) {
    widest = Math.max(widest, text.length);
  }

  // A message of the worker with output: bytes in pieces, or the counts past the kept part.
  function received(message) {
    if (message.type === 'output') {
      let at = 0;
      for (const piece of message.pieces) {
        const bytes = message.bytes.subarray(at, at + piece.length);
        at += piece.length;
        if (piece.tail) notice = true;
        (piece.tail ? savedTail : savedKept).push(bytes);
        pending.push({lines: piece.tail ? tail : kept, fd: piece.fd, bytes, at: 0});
      }
    } else if (message.type === 'more') {
      more = {lines: message.lines, bytes: message.bytes};
      notice = true;
    }
    take();
  }

  // Takes the output that arrived, a slice a task.
  function take() {
    if (taking) return;
    taking = true;
    nextTurn(takeSlice);
  }

  function takeSlice() {
    let budget = SLICE_CHARS;
    while (budget > 0 && pending.length > 0) {
      const piece = pending[0];
      const to = Math.min(piece.bytes.length, piece.at + budget);
      const ended = piece.lines === kept ? keptLineEnded : tailLineEnded;
      addText(piece.lines, piece.fd, latin1(piece.bytes, piece.at, to), ended);
      budget -= to - piece.at;
      piece.at = to;
      if (piece.at === piece.bytes.length) pending.shift();
    }
    widest = Math.max(widest, kept.open.length, tail.open.length);
    askFrame();
    onChange();
    if (pending.length > 0) {
      nextTurn(takeSlice);
      return;
    }
    taking = false;
    if (finished) settle();
  }

  // The run ended: once everything that arrived is taken, the waiters are told.
  function finish() {
    finished = true;
    if (!taking && pending.length === 0) settle();
  }

  function settle() {
    updateView(true);
    askFrame();
    onChange();
    for (const waiter of settledWaiters.splice(0)) waiter();
  }

  function settled() {
    if (finished && !taking && pending.length === 0) return Promise.resolve();
    return new Promise((resolve) => settledWaiters.push(resolve));
  }

  // ---- The tools ------------------------------------------------------------------

  function toolsOn() {
    return tools.productions || tools.sorted || tools.unique || tools.filter !== '';
  }

  function resetView() {
    taken = [];
    seenTexts = new Set();
    view = toolsOn() ? taken : null;
    viewTaken = {kept: 0, tail: 0};
    sortedAt = 0;
  }

  function setTools(next) {
    tools = {...tools, ...next};
    resetView();
    updateView(true);
    drawnRows.forEach(({element: row}) => row.remove());
    drawnRows = new Map();
    askFrame();
  }

  // The text a row shows through the tools, or null if they leave it out.
  function throughTools(part, row) {
    const lines = part === 'kept' ? kept : tail;
    let text = rowText(lines, row);
    if (tools.productions) {
      if (part !== 'kept' || rowFd(lines, row) !== STDOUT || rowChanges(lines, row)) return null;
      text = production(text, substitutionsTraced);
      if (text === null) return null;
    }
    if (tools.filter !== '' && !text.includes(tools.filter)) return null;
    return text;
  }

  // The view grows with the complete lines taken since it was last brought up to date,
  // each line once if asked (the lines seen are remembered, so that a growing view costs
  // only its new lines); a sorted one is sorted anew, at most every SORT_EVERY_MS while
  // the run goes on, from all the lines it holds.
  function updateView(now) {
    if (view === null) return;
    const grown = viewTaken.kept < kept.texts.length || viewTaken.tail < tail.texts.length;
    if (!grown && !now) return;
    if (tools.sorted && !now && performance.now() - sortedAt < SORT_EVERY_MS) return;
    const before = taken.length;
    for (const [part, lines] of [['kept', kept], ['tail', tail]]) {
      for (let row = viewTaken[part]; row < lines.texts.length; row++) {
        const text = throughTools(part, row);
        if (text === null || (tools.unique && seenTexts.has(text))) continue;
        if (tools.unique) seenTexts.add(text);
        taken.push({part, row, text});
      }
      viewTaken[part] = lines.texts.length;
    }
    if (taken.length === before && !now) return;
    if (tools.sorted) {
      view = taken.slice().sort((a, b) => (a.text < b.text ? -1 : a.text > b.text ? 1 : 0));
      sortedAt = performance.now();
      // Sorted anew, the same index may show another line.
      drawnRows.forEach(({element: row}) => row.remove());
      drawnRows = new Map();
    }
  }

  // What is shown, line by line: the kept lines, the notice, the tail; or the view.
  function shownCount() {
    if (view !== null) return view.length;
    return rowCount(kept) + (notice ? 1 : 0) + rowCount(tail);
  }

  // The line shown at index: {key, text, fd, changes, line, production} (line: a report's
  // line, or 0; production: a production line's number, or 0).
  function shownRow(index) {
    if (view !== null) {
      const entry = view[index];
      const lines = entry.part === 'kept' ? kept : tail;
      const fd = rowFd(lines, entry.row);
      const plainText = !tools.productions;
      const inKept = entry.part === 'kept';
      return {key: 'v' + index, text: entry.text, fd, changes: plainText ? rowChanges(lines, entry.row) : null,
              line: plainText && inKept ? reportRows.get(entry.row) || 0 : 0,
              production: inKept ? productionRows.get(entry.row) || 0 : 0};
    }
    const keptRows = rowCount(kept);
    if (index < keptRows) {
      const open = index >= kept.texts.length;
      return {key: open ? 'ko' + kept.open.length : 'k' + index, text: rowText(kept, index),
              fd: rowFd(kept, index), changes: rowChanges(kept, index), line: reportRows.get(index) || 0,
              production: productionRows.get(index) || 0};
    }
    if (notice && index === keptRows) {
      const text = noticeText().slice(0, -1);
      return {key: 'n' + text, text, fd: NOTICE, changes: null, line: 0, production: 0};
    }
    const row = index - keptRows - (notice ? 1 : 0);
    const open = row >= tail.texts.length;
    return {key: open ? 'to' + tail.open.length : 't' + row, text: rowText(tail, row), fd: rowFd(tail, row),
            changes: rowChanges(tail, row), line: 0, production: 0};
  }

  // All that is shown, as text: the kept part, the notice and the tail, as a terminal
  // would have them; or the lines of the view, each ended by a newline.
  function shownText() {
    if (view !== null) return view.map((entry) => entry.text + '\n').join('');
    const parts = [];
    const whole = (lines) => lines.texts.map((text) => text + '\n').join('') + lines.open;
    parts.push(whole(kept));
    if (notice) parts.push(noticeText());
    parts.push(whole(tail));
    return parts.join('');
  }

  // ---- Drawing ----------------------------------------------------------------------

  // The height of a line and the width of a character, measured once the view is shown
  // (a hidden one measures nothing).
  let rowHeight = 0, charWidth = 0;

  function measure() {
    const probe = document.createElement('div');
    probe.className = 'row';
    probe.style.visibility = 'hidden';
    probe.textContent = '0'.repeat(64);
    drawn.appendChild(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    rowHeight = box.height;
    charWidth = box.width / 64;
  }

  function askFrame() {
    if (!frameAsked) {
      frameAsked = true;
      requestAnimationFrame(draw);
    }
  }

  function classOf(fd) {
    return fd === STDERR ? 'row stderr' : fd === NOTICE ? 'row notice' : 'row';
  }

  // The text from..to of a line, in spans where its stream changes.
  function fill(element, shown, from, to) {
    if (!shown.changes) {
      element.textContent = shown.text.slice(from, to);
      return;
    }
    const marks = [[0, shown.fd], ...shown.changes, [shown.text.length, 0]];
    for (let i = 0; i + 1 < marks.length; i++) {
      const start = Math.max(marks[i][0], from), end = Math.min(marks[i + 1][0], to);
      if (start >= end) continue;
      const span = document.createElement('span');
      if (marks[i][1] === STDERR) span.className = 'stderr';
      span.textContent = shown.text.slice(start, end);
      element.appendChild(span);
    }
  }

  function rowElement(shown, index, from, to) {
    const row = document.createElement('div');
    row.className = classOf(shown.fd);
    row.style.top = `${index * rowHeight}px`;
    if (from > 0) row.style.paddingLeft = `${from * charWidth}px`;
    fill(row, shown, from, to);
    if (shown.line > 0) {
      row.classList.add('report');
      row.dataset.line = shown.line;
      row.tabIndex = 0;
      row.title = `show line ${shown.line} of the grammar`;
    } else if (shown.production > 0) {
      row.classList.add('production');
      row.dataset.production = shown.production;
      row.tabIndex = 0;
      row.title = 'show how this production was made';
    }
    return row;
  }

  function draw() {
    frameAsked = false;
    if (element.offsetParent === null) return;
    if (!rowHeight) measure();
    updateView(false);
    const stick = element.scrollTop + element.clientHeight >= element.scrollHeight - 4;
    const count = shownCount();
    const width = Math.min(MAX_WIDTH_PX, (view === null ? widest : widestInView()) * charWidth);
    sizer.style.height = `${count * rowHeight}px`;
    sizer.style.width = `${width}px`;
    if (stick && count > 0) element.scrollTop = element.scrollHeight;
    const first = Math.max(0, Math.floor(element.scrollTop / rowHeight) - OVERSCAN_ROWS);
    const last = Math.min(count, Math.ceil((element.scrollTop + element.clientHeight) / rowHeight) + OVERSCAN_ROWS);
    const leftColumn = Math.floor(element.scrollLeft / charWidth);
    const columns = Math.ceil(element.clientWidth / charWidth);
    const next = new Map();
    for (let index = first; index < last; index++) {
      const shown = shownRow(index);
      let from = 0, to = shown.text.length;
      if (to > LONG_ROW) {
        from = Math.max(0, leftColumn - ROW_MARGIN);
        to = Math.min(to, leftColumn + columns + ROW_MARGIN);
      }
      const key = `${shown.key}:${from}`;
      const old = drawnRows.get(index);
      if (old && old.key === key) {
        next.set(index, old);
        drawnRows.delete(index);
      } else {
        next.set(index, {key, element: rowElement(shown, index, from, to)});
      }
    }
    // The focused line stays if it is still the same line, so that Enter still reaches it.
    for (const {element: row} of drawnRows.values()) row.remove();
    for (const {element: row} of next.values()) if (!row.parentNode) drawn.appendChild(row);
    drawnRows = next;
  }

  function widestInView() {
    let most = 0;
    for (const entry of view) most = Math.max(most, entry.text.length);
    return most;
  }

  element.addEventListener('scroll', askFrame);
  new ResizeObserver(askFrame).observe(element);

  // ---- What the page asks of it -----------------------------------------------------

  function download() {
    const parts = notice ? [...savedKept, noticeText(), ...savedTail] : savedKept;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(parts, {type: 'application/octet-stream'}));
    link.download = 'tlgen-output.txt';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // The productions of the kept part, without times and points, each once.
  function productionSet() {
    const found = new Set();
    for (const text of kept.texts) {
      const made = production(text, substitutionsTraced);
      if (made !== null) found.add(made);
    }
    return found;
  }

  // Plain lines to show instead of a run's output (the lines of a comparison).
  function showLines(list) {
    clear();
    for (const text of list) addText(kept, STDOUT, text + '\n', tailLineEnded);
    finish();
  }

  clear();
  return {
    clear, received, finish, settled, download, setTools, showLines, productionSet,
    text: shownText,
    keptText: () => kept.texts.map((text) => text + '\n').join('') + kept.open,
    reportedLines: () => [...reports].map(([line, messages]) => ({line, messages})),
    noticeShown: () => (notice ? noticeText().slice(0, -1) : ''),
  };
}

// The line of the report clicked (or chosen with Enter), or 0.
export function reportLineAt(target) {
  const report = target instanceof Element ? target.closest('[data-line]') : null;
  return report ? Number(report.dataset.line) : 0;
}

// The production line clicked (or chosen with Enter): its number among the production
// lines and its text; or null.
export function productionLineAt(target) {
  const row = target instanceof Element ? target.closest('[data-production]') : null;
  return row ? {number: Number(row.dataset.production), text: row.textContent} : null;
}
