// options.js — the options of a run, typed in #args as on the command line, and the check
// boxes that edit them word by word (anything else typed there stays as it is); typing in
// #args sets the check boxes from what the program will read.

const DEBUG_LETTERS = 'GIMPSTs';   // the order in which the check boxes add -d letters

const args = document.getElementById('args');

// The words of the options typed, or of text.
export function words(text = args.value) {
  return text.split(/\s+/).filter((word) => word !== '');
}

function setWords(list) {
  args.value = list.join(' ');
}

// What the program reads: options up to the first word that is not one.
export function readOptions(list = words()) {
  const found = {o: false, letters: new Set(), level: ''};
  for (const word of list) {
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
}
