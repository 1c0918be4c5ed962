// documents.js — the grammars the page holds, each kept in the browser's storage: the
// user's own, the shared ones opened from an address, and the examples. An edited example
// or shared grammar keeps its edits beside its original, so that picking another grammar
// never loses what was typed, and opening a shared one never touches the user's own.

export const MINE = 'mine';
const MINE_KEY = 'tlgen.grammar';      // the user's own grammar (the key of earlier pages)
const ARGS_KEY = 'tlgen.args';         // the options
const CURRENT_KEY = 'tlgen.current';   // the key of the grammar shown
const DRAFT_PREFIX = 'tlgen.draft.';   // and a grammar's key: its edited text
const SHARED_KEY = 'tlgen.shared';     // the shared grammars kept: [{id, text}]
const EXAMPLE_PREFIX = 'example:';
const SHARED_PREFIX = 'shared:';

let examples = [];   // [{name, text}], from examples.js

// Storage may be refused (a private window, a full quota): reading then finds nothing
// and writing says it failed.
function read(key) {
  try {
    return localStorage.getItem(key);
  } catch (e) {
    return null;
  }
}

function write(key, value) {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
    return true;
  } catch (e) {
    return false;
  }
}

// The shared grammars kept; whatever else storage holds under the key is ignored.
function sharedList() {
  let list = [];
  try {
    list = JSON.parse(read(SHARED_KEY) || '[]');
  } catch (e) { /* not ours: nothing kept */ }
  if (!Array.isArray(list)) return [];
  return list.filter((entry) => entry && Number.isInteger(entry.id) && typeof entry.text === 'string');
}

export function init(exampleList) {
  examples = exampleList;
}

// The text a grammar came with: null for the user's own, which has none.
function original(key) {
  if (key.startsWith(EXAMPLE_PREFIX)) {
    const example = examples.find((entry) => EXAMPLE_PREFIX + entry.name === key);
    return example ? example.text : null;
  }
  if (key.startsWith(SHARED_PREFIX)) {
    const entry = sharedList().find((shared) => SHARED_PREFIX + shared.id === key);
    return entry ? entry.text : null;
  }
  return null;
}

export function exists(key) {
  return key === MINE || original(key) !== null;
}

export function exampleKey(name) {
  return EXAMPLE_PREFIX + name;
}

export function textOf(key) {
  if (key === MINE) return read(MINE_KEY) || '';
  const draft = read(DRAFT_PREFIX + key);
  return draft !== null ? draft : original(key);
}

export function edited(key) {
  return key !== MINE && read(DRAFT_PREFIX + key) !== null;
}

// Keeps text as the grammar's own; false if storage refused it.
export function save(key, text) {
  if (key === MINE) return write(MINE_KEY, text);
  return write(DRAFT_PREFIX + key, text === original(key) ? null : text);
}

export function revert(key) {
  write(DRAFT_PREFIX + key, null);
}

// The grammars in the order of the list: the user's own, the shared ones, the examples.
export function list() {
  const entries = [{key: MINE, label: 'your grammar'}];
  for (const shared of sharedList()) entries.push({key: SHARED_PREFIX + shared.id, label: 'shared grammar ' + shared.id});
  for (const example of examples) entries.push({key: EXAMPLE_PREFIX + example.name, label: example.name});
  for (const entry of entries) {
    entry.group = entry.key.startsWith(EXAMPLE_PREFIX) ? 'examples' : 'yours';
    if (edited(entry.key)) entry.label += ' (edited)';
  }
  return entries;
}

// A grammar opened from a shared address; returns its key. The same text opened again is
// the same grammar, unless its copy here was edited. Shared grammars that were not edited
// can be opened again from their address, so only the newest of them stays in the list.
export function addShared(text) {
  const all = sharedList();
  const same = all.find((entry) => entry.text === text && !edited(SHARED_PREFIX + entry.id));
  if (same) return SHARED_PREFIX + same.id;
  const id = all.reduce((highest, entry) => Math.max(highest, entry.id), 0) + 1;
  const kept = all.filter((entry) => edited(SHARED_PREFIX + entry.id));
  kept.push({id, text});
  if (!write(SHARED_KEY, JSON.stringify(kept))) return null;
  return SHARED_PREFIX + id;
}

// The grammar shown last time: the user's own if there is one, else the first example.
export function current() {
  const key = read(CURRENT_KEY);
  if (key !== null && exists(key)) return key;
  if (textOf(MINE) !== '' || examples.length === 0) return MINE;
  return exists(exampleKey('first.tlg')) ? exampleKey('first.tlg') : exampleKey(examples[0].name);
}

export function setCurrent(key) {
  write(CURRENT_KEY, key);
}

export function savedArgs() {
  return read(ARGS_KEY) || '';
}

export function saveArgs(text) {
  return write(ARGS_KEY, text);
}
