// options.js — the options of a run, typed in #args as on the command line, and the check
// boxes and the field of the store's size that edit them word by word (anything else
// typed there stays as it is); typing in #args sets them from what the program will read.

const DEBUG_LETTERS = 'GIMPSTs';   // the order in which the check boxes add -d letters
// The long options that take a value, as the program's table of long options has them:
// written without an equals sign, the value is the next word.
const WITH_VALUE = new Set(['explain', 'explain-number', 'explain-format', 'store']);
// The options a derivation sets itself, left out of the run's own when one is explained.
const OF_DERIVATIONS = new Set(['explain', 'explain-number', 'explain-format']);

const args = document.getElementById('args');
const storeField = document.getElementById('store');

// The words of the options typed, or of text.
export function words(text = args.value) {
  return text.split(/\s+/).filter((word) => word !== '');
}

function setWords(list) {
  args.value = list.join(' ');
}

// The options of list as the program reads them, up to the first word that is not one
// (the grammar's name), or up to and without "--": [{at, words, name}], name being the
// long option's name, or '' for a letter.
function optionsOf(list) {
  const found = [];
  for (let at = 0; at < list.length;) {
    const word = list[at];
    if (word[0] !== '-' || word.length < 2 || word === '--') break;
    const name = word.startsWith('--') ? word.slice(2).split('=')[0] : '';
    const count = name !== '' && !word.includes('=') && WITH_VALUE.has(name) ? 2 : 1;
    found.push({at, words: list.slice(at, at + count), name});
    at += count;
  }
  return found;
}

// Where an option is put into list: behind the options there are, before "--" or the
// grammar's name.
function endOfOptions(list) {
  const found = optionsOf(list);
  return found.length === 0 ? 0 : found[found.length - 1].at + found[found.length - 1].words.length;
}

// What the program reads: the letters, and the store's size (the last one given counts).
export function readOptions(list = words()) {
  const found = {o: false, letters: new Set(), level: '', store: ''};
  for (const {words: [word, value], name} of optionsOf(list)) {
    if (name === 'store') found.store = word.includes('=') ? word.slice(word.indexOf('=') + 1) : value || '';
    if (name !== '') continue;
    if (word[1] === 'o') found.o = true;
    if (word[1] === 'd') for (const letter of word.slice(2)) found.letters.add(letter);
    if (word[1] === 'l') found.level = word[2] || '';
  }
  return found;
}

// The words of list without its long options named in names (and their values).
function without(list, names) {
  const dropped = new Set();
  for (const {at, words: taken, name} of optionsOf(list))
    if (names.has(name)) taken.forEach((_, i) => dropped.add(at + i));
  return list.filter((_, at) => !dropped.has(at));
}

// The arguments of a derivation: asked (--explain TEXT or --explain-number N, and the
// format) in front of the run's own options, less any of those it had.
export function derivationArgs(list, asked) {
  return [...asked, ...without(list, OF_DERIVATIONS)];
}

function showOptions() {
  const found = readOptions();
  if (document.activeElement !== storeField) storeField.value = found.store;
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
      list.splice(endOfOptions(list), 0, '-d' + letter);
    }
  }
  setWords(list);
}

function setLevel(level) {
  const list = words().filter((word) => !word.startsWith('-l'));
  if (level) list.splice(endOfOptions(list), 0, '-l' + level);
  setWords(list);
}

// The store's size typed in its field: one --store with it among the options, or none.
function setStore(size) {
  const list = without(words(), new Set(['store']));
  if (size !== '') list.splice(endOfOptions(list), 0, '--store', size);
  setWords(list);
}

export function argsText() {
  return args.value;
}

// The options set from elsewhere (storage, a shared address), the check boxes with them.
export function setArgsText(text) {
  args.value = text;
  showOptions();
}

// onChange(text) hears every change of the options, typed or clicked.
export function wireOptions(onChange) {
  for (const box of document.querySelectorAll('#switches input')) {
    box.addEventListener('change', () => {
      if (box.dataset.option) toggleO(box.checked);
      if (box.dataset.trace) toggleTrace(box.dataset.trace, box.checked);
      if (box.dataset.level) setLevel(box.checked ? box.dataset.level : '');
      showOptions();
      onChange(args.value);
    });
  }
  args.addEventListener('input', () => {
    showOptions();
    onChange(args.value);
  });
  storeField.addEventListener('input', () => {
    setStore(storeField.value.trim());
    showOptions();
    onChange(args.value);
  });
}
