// documents.js — the grammars the page holds, each kept in the browser's storage: the
// user's own, the shared ones opened from an address, and the examples. An edited example
// or shared grammar keeps its edits beside its original, so that picking another grammar
// never loses what was typed, and opening a shared one never touches the user's own.
// Another tab of the page may write the same grammar: each text this tab reads or writes
// is remembered, and a save finds out whether storage still holds it, so that the other
// tab's text is never overwritten unseen.

export const MINE = 'mine';
const MINE_KEY = 'tlgen.grammar';      // the user's own grammar (the key of earlier pages)
const ARGS_KEY = 'tlgen.args';         // the options
const CURRENT_KEY = 'tlgen.current';   // the key of the grammar shown
const DRAFT_PREFIX = 'tlgen.draft.';   // and a grammar's key: its edited text
const SHARED_KEY = 'tlgen.shared';     // the shared grammars kept: [{id, text}]
const TOOLS_KEY = 'tlgen.tools';       // the output's tools, the limit and the comparison
const SPLIT_KEY = 'tlgen.split';       // the share of the width the grammar's side takes
const HELP_KEY = 'tlgen.help';         // whether the help is unfolded
const EXAMPLE_PREFIX = 'example:';
const SHARED_PREFIX = 'shared:';

let examples = [];   // [{name, text}], from examples.js
// What storage held under each grammar's key when this tab last read or wrote it.
const lastSeen = new Map();
export const CHANGED_ELSEWHERE = 'changed elsewhere';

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

// The key in storage of a grammar's own text (or of its edits), and back.
function storageKey(key) {
  return key === MINE ? MINE_KEY : DRAFT_PREFIX + key;
}

export function grammarOfStorageKey(name) {
  if (name === MINE_KEY) return MINE;
  if (name !== null && name.startsWith(DRAFT_PREFIX)) return name.slice(DRAFT_PREFIX.length);
  return null;
}

export function listChanged(name) {
  return name === SHARED_KEY;
}

function seen(key) {
  const value = read(storageKey(key));
  lastSeen.set(storageKey(key), value);
  return value;
}

function asText(key, value) {
  if (key === MINE) return value || '';
  return value !== null ? value : original(key);
}

export function textOf(key) {
  return asText(key, seen(key));
}

// Whether storage holds another text for the grammar than this tab last read or wrote.
export function changedElsewhere(key) {
  const name = storageKey(key);
  return lastSeen.has(name) && read(name) !== lastSeen.get(name);
}

export function lastSeenText(key) {
  const name = storageKey(key);
  return asText(key, lastSeen.has(name) ? lastSeen.get(name) : read(name));
}

// What storage holds now counts as seen: the next save may write over it.
export function forget(key) {
  seen(key);
}

export function originalOf(key) {
  return key === MINE ? null : original(key);
}

export function edited(key) {
  return key !== MINE && read(DRAFT_PREFIX + key) !== null;
}

// Keeps text as the grammar's own: true, false if storage refused it, or
// CHANGED_ELSEWHERE (and nothing written) if another tab wrote it since this one looked.
export function save(key, text) {
  if (changedElsewhere(key)) return CHANGED_ELSEWHERE;
  const value = key === MINE ? text : text === original(key) ? null : text;
  if (!write(storageKey(key), value)) return false;
  lastSeen.set(storageKey(key), value);
  return true;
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

// The tools as a record; whatever else storage holds under the key gives none.
export function savedTools() {
  try {
    const tools = JSON.parse(read(TOOLS_KEY) || '{}');
    return tools && typeof tools === 'object' ? tools : {};
  } catch (e) {
    return {};
  }
}

export function saveTools(tools) {
  return write(TOOLS_KEY, JSON.stringify(tools));
}

export function savedSplit() {
  return Number(read(SPLIT_KEY)) || 0;
}

export function saveSplit(percent) {
  return write(SPLIT_KEY, String(percent));
}

export function helpOpen() {
  return read(HELP_KEY) === 'open';
}

export function setHelpOpen(open) {
  return write(HELP_KEY, open ? 'open' : null);
}
