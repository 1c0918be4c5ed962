// check-worker.js — the check of the grammar being edited, off the page's main thread: the
// page posts the editor's text as it changes, and this worker, which keeps the check's
// module (check.js, check.wasm) loaded for as long as the page is open, checks it and
// posts back the reports; the records of the last text checked stay here, to answer the
// page's questions about a place in it (what a metanotion or notion under the pointer
// is, where its rule stands) without sending them all to the page.
//
// The page gives the check the bytes it gives the program: a character up to U+00FF is one
// byte, any other its UTF-8. The check counts places in those bytes; the page counts them
// in the editor's UTF-16 units, and every place is turned into those here.
//
// Messages from the page: {type: 'check', id, text}; {type: 'hover' or 'definition', query,
// id (the check the place belongs to), at (the index of the character asked about)};
// {type: 'rules', query, id, line}: the rules that begin on a line.
// To the page: {type: 'checked', id, reports: [{from, to, level, message}], ms};
// {type: 'failed', id, message}; {type: 'answer', query, answer}.
'use strict';

importScripts('check.js');

const LEVELS = ['note', 'warning', 'error'];
const MATCHES = ['unknown', 'none', 'some'];

let loading = null;   // the module, once it has loaded (a promise)
let last = null;      // the last text checked: {id, records}

function module() {
  if (!loading) loading = createTlgenCheck({print: (text) => console.log(text), printErr: (text) => console.warn(text)});
  return loading;
}

// The grammar's bytes, and for every byte offset (and the end) the index of the character
// it belongs to and the index past it; without characters beyond U+00FF the two agree
// with the offset itself.
function encode(text) {
  let wide = false;
  for (let i = 0; i < text.length && !wide; i++) wide = text.charCodeAt(i) > 0xff;
  if (!wide) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return {bytes, start: null, past: null};
  }
  const encoder = new TextEncoder();
  const bytes = [];
  const start = [];
  const past = [];
  for (let i = 0; i < text.length;) {
    const code = text.codePointAt(i);
    const units = code > 0xffff ? 2 : 1;
    const made = code <= 0xff ? [code] : encoder.encode(String.fromCodePoint(code));
    for (const byte of made) {
      bytes.push(byte);
      start.push(i);
      past.push(i + units);
    }
    i += units;
  }
  start.push(text.length);
  past.push(text.length);
  return {bytes: Uint8Array.from(bytes), start: Int32Array.from(start), past: Int32Array.from(past)};
}

// A span of bytes as indices into the text: a start inside a character is taken for the
// character's start, an end inside one for its end.
function spanOf(encoded, offset, end) {
  const {start, past} = encoded;
  if (!start) return {from: offset, to: end};
  const inside = end > 0 && start[end - 1] === start[end];
  return {from: start[offset], to: inside ? past[end] : start[end]};
}

// The check's records, their places as indices into the text.
function records(json, encoded) {
  const made = JSON.parse(json);
  const span = (offset, end) => spanOf(encoded, offset, end);
  return {
    // A message's bytes come as the characters of their codes, as the page shows the
    // program's output.
    reports: made.reports.map(([offset, end, level, message]) => ({...span(offset, end), level: LEVELS[level], message})),
    metarules: made.metarules.map(([letter, offset, end, letterOffset, letterEnd, line, defines]) =>
      ({letter, ...span(offset, end), letterSpan: span(letterOffset, letterEnd), line, defines: defines === 1})),
    metanotions: made.metanotions.map(([metarule, used, finite, nullable, leftRecursive, contaminated]) =>
      ({metarule, used: used === 1, finite: finite === 1, nullable: nullable === 1,
        leftRecursive: leftRecursive === 1, contaminated: contaminated === 1})),
    uses: made.uses.map(([letter, primes, offset, end, defines]) => ({letter, primes, ...span(offset, end),
                                                                      defines: defines === 1})),
    hyperrules: made.hyperrules.map(([offset, end, lhsOffset, lhsEnd, line, symbol, used]) =>
      ({...span(offset, end), lhs: span(lhsOffset, lhsEnd), line, symbol, used: used === 1})),
    notions: made.notions.map(([offset, end, match, exact, matches]) =>
      ({...span(offset, end), match: MATCHES[match], exact: exact === 1, matches})),
    analysed: made.analysed === 1,
  };
}

function check(program, text) {
  const encoded = encode(text);
  const input = program._tlgen_check_input(encoded.bytes.length);
  program.HEAPU8.set(encoded.bytes, input);
  const output = program._tlgen_check_run(encoded.bytes.length);
  const length = program._tlgen_check_output_length();
  const json = new TextDecoder().decode(program.HEAPU8.subarray(output, output + length));
  return records(json, encoded);
}

// ---- Questions about a place ------------------------------------------------------------
// As the check looks its records up: a record holds the character at its start and those
// before its end; an empty one the place where it stands.

function holds(span, at) {
  return span.from <= at && (at < span.to || (span.from === span.to && at === span.from));
}

function useAt(found, at) {
  return found.uses.find((use) => holds(use, at));
}

function notionAt(found, at) {
  return found.notions.find((notion) => holds(notion, at) && notion.from < notion.to);
}

function metanotionAnswer(found, use) {
  const meta = found.metanotions[use.letter];
  const rule = meta.metarule >= 0 ? found.metarules[meta.metarule] : null;
  return {kind: 'metanotion', from: use.from, to: use.to, letter: use.letter, primes: use.primes,
          metarule: rule && {from: rule.from, to: rule.to, line: rule.line, letterSpan: rule.letterSpan},
          used: meta.used, finite: meta.finite, nullable: meta.nullable, leftRecursive: meta.leftRecursive,
          contaminated: meta.contaminated};
}

function notionAnswer(found, notion) {
  return {kind: 'notion', from: notion.from, to: notion.to, match: notion.match, exact: notion.exact,
          analysed: found.analysed, symbolRules: found.hyperrules.some((rule) => rule.symbol !== 0),
          matches: notion.matches.map((rule) => ({...found.hyperrules[rule].lhs, line: found.hyperrules[rule].line}))};
}

function hover(found, at) {
  const use = useAt(found, at);
  if (use) return metanotionAnswer(found, use);
  const notion = notionAt(found, at);
  return notion ? notionAnswer(found, notion) : null;
}

// Where a metanotion's metarule stands, or the left-hand sides a notion may match.
function definition(found, at) {
  const use = useAt(found, at);
  if (use) {
    const meta = found.metanotions[use.letter];
    return meta.metarule >= 0 ? [found.metarules[meta.metarule].letterSpan] : [];
  }
  const notion = notionAt(found, at);
  return notion ? notion.matches.map((rule) => found.hyperrules[rule].lhs) : [];
}

// The hyperrules and metarules whose first mark stands on a line (the line a derivation
// names for a step), each with the metanotions written in it.
function rulesAt(found, line) {
  const uses = (rule) => found.uses.filter((use) => use.from >= rule.from && use.to <= rule.to)
    .map(({letter, primes, from, to, defines}) => ({letter, primes, from, to, defines}));
  const kinds = [['hyperrule', found.hyperrules], ['metarule', found.metarules]];
  return kinds.flatMap(([kind, rules]) => rules.filter((rule) => rule.line === line)
    .map((rule) => ({kind, from: rule.from, to: rule.to, uses: uses(rule)})));
}

function answer(data) {
  if (last === null || last.id !== data.id) return null;
  if (data.type === 'rules') return rulesAt(last.records, data.line);
  return data.type === 'hover' ? hover(last.records, data.at) : definition(last.records, data.at);
}

// The messages are taken one at a time, in order, so that a question always comes after
// the text it is about has been checked.
let queue = Promise.resolve();

function take(data) {
  if (data.type !== 'check') {
    let found = null;
    try {
      found = answer(data);
    } catch (error) {
      console.warn('the check could not answer:', error);
    }
    self.postMessage({type: 'answer', query: data.query, answer: found});
    return Promise.resolve();
  }
  return module().then((program) => {
    const started = performance.now();
    try {
      last = {id: data.id, records: check(program, data.text)};
    } catch (error) {
      // The module's state is not to be trusted after a fault: the next text gets a fresh one.
      loading = null;
      last = null;
      self.postMessage({type: 'failed', id: data.id, message: `the check stopped on this grammar (${error})`});
      return;
    }
    self.postMessage({type: 'checked', id: data.id, reports: last.records.reports, ms: performance.now() - started});
  }, (error) => {
    loading = null;
    self.postMessage({type: 'failed', id: data.id, message: `the check could not be loaded (${error})`});
  });
}

self.onmessage = (event) => {
  queue = queue.then(() => take(event.data));
};
