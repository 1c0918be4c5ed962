// notation.js — the grammar notation for the editor: a tokenizer that follows the three
// sections (metarules, hyperrules, startwords, each ended by its point) and, inside a
// rule, its left-hand side and alternatives, so that each mark is coloured by its role.
import {StreamLanguage} from '@codemirror/language';
import {Tag, tags} from '@lezer/highlight';

// The roles of marks, each a highlighting tag; tokenClasses gives each its class name.
const roles = {
  echoed: tags.docComment,                       // the comment lines at the top, echoed by a run
  comment: tags.lineComment,
  unread: Tag.define(tags.comment),              // text after the startwords' point
  escape: tags.escape,                           // a backslash and the character it stands for
  metanotion: tags.variableName,
  prime: tags.modifier,
  defined: tags.definition(tags.variableName),   // the metanotion a metarule defines
  lhs: tags.definition(tags.name),               // the left-hand side of a hyperrule
  startword: Tag.define(tags.literal),
  colons: tags.definitionOperator,               // `::` of a metarule, `:` of a hyperrule
  comma: tags.separator,
  semicolon: Tag.define(tags.separator),
  point: tags.punctuation,                       // the point that ends a rule
  sectionPoint: Tag.define(tags.punctuation),    // the lone point that ends a section
  sign: tags.atom,                               // the `+` or `-` of a symbol rule
  invalid: tags.invalid,                         // a mark the reader refuses here
};

// The class of each role's marks in the editor (style.css colours them).
export const tokenClasses = Object.entries(roles).map(([role, tag]) => ({tag, class: 'tlg-' + role}));

const METARULES = 0, HYPERRULES = 1, STARTWORDS = 2, AFTER = 3;
// Where a hyperrule or metarule stands: before its first mark, behind a metarule's
// letter (before either colon), in a left-hand side, in the alternatives.
const RULE_START = 0, FIRST_COLON = 1, SECOND_COLON = 2, LEFT = 3, RIGHT = 4;

function isCapital(ch) {
  return ch >= 'A' && ch <= 'Z';
}

// A character the reader takes as a mark standing for itself: printable ASCII (and 127)
// other than the separators, the escape, the comment sign, the prime and the capitals.
function isPlain(ch) {
  const code = ch.charCodeAt(0);
  return code > 32 && code <= 127 && !isCapital(ch) && !",.:;\\#'".includes(ch);
}

function startState() {
  return {section: METARULES, place: RULE_START, echo: true, rightStart: false, primeOk: false};
}

// A rule's point: the next rule begins; the startwords' point ends what is read.
function endRule(state) {
  state.place = RULE_START;
  if (state.section === STARTWORDS) state.section = AFTER;
  return 'point';
}

// A capital letter is a metanotion; the primes right behind it are its own (refused in
// metarules); a prime anywhere else is refused.
function metanotion(stream, state, role, primeOk) {
  if (stream.match(/^'+/)) return primeOk && state.section !== METARULES ? 'prime' : 'invalid';
  stream.next();
  state.primeOk = true;
  return role;
}

// metarule -> LETTER ':' ':' alternative { ';' alternative } '.'
function metarule(stream, state, ch, primeOk) {
  if (state.place === RULE_START) {
    if (ch === '.') {
      stream.next();
      state.section = HYPERRULES;
      return 'sectionPoint';
    }
    state.place = FIRST_COLON;
    if (isCapital(ch)) return metanotion(stream, state, 'defined', false);
    stream.next();
    return 'invalid';
  }
  if (state.place === FIRST_COLON || state.place === SECOND_COLON) {
    if (ch === "'") return metanotion(stream, state, 'defined', primeOk);
    stream.next();
    if (ch === '.') {
      endRule(state);
      return 'invalid';
    }
    if (ch !== ':') {
      state.place = RIGHT;
      return 'invalid';
    }
    state.place = state.place === FIRST_COLON ? SECOND_COLON : RIGHT;
    return 'colons';
  }
  return alternatives(stream, state, ch, null, primeOk);
}

// hyperrule -> notion ':' alternatives '.'; a left-hand side ends only at its colon.
function hyperrule(stream, state, ch, primeOk) {
  if (state.place === RULE_START && ch === '.') {
    stream.next();
    state.section = STARTWORDS;
    return 'sectionPoint';
  }
  if (state.place === RULE_START) state.place = LEFT;
  if (state.place !== LEFT) return alternatives(stream, state, ch, null, primeOk);
  if (isCapital(ch) || ch === "'") return metanotion(stream, state, 'metanotion', primeOk);
  stream.next();
  if (ch === ':') {
    state.place = RIGHT;
    state.rightStart = true;
    return 'colons';
  }
  if (ch === '.') {
    endRule(state);
    return 'invalid';
  }
  if (ch === ',' || ch === ';') return 'invalid';
  stream.eatWhile(isPlain);
  return 'lhs';
}

// alternatives -> notion { ',' notion } { ';' notion { ',' notion } }, up to the point.
// textRole is the role of plain text (startwords have their own).
function alternatives(stream, state, ch, textRole, primeOk) {
  const first = state.rightStart;
  state.rightStart = false;
  if (first && state.section === HYPERRULES && stream.match(/^[+-](?=[ \t]*\.)/)) return 'sign';
  if (isCapital(ch) || ch === "'") return metanotion(stream, state, 'metanotion', primeOk);
  stream.next();
  if (ch === '.') return endRule(state);
  if (ch === ';') return 'semicolon';
  if (ch === ',') return state.section === METARULES ? 'invalid' : 'comma';
  if (ch === ':') return 'invalid';
  stream.eatWhile(isPlain);
  return textRole;
}

function token(stream, state) {
  // Primes belong to a metanotion only right behind it, on the same line.
  const primeOk = state.primeOk && !stream.sol();
  state.primeOk = false;
  if (stream.sol() && state.echo) {
    if (stream.peek() === '#') {
      stream.skipToEnd();
      return 'echoed';
    }
    state.echo = false;
  }
  if (state.section === AFTER) {
    stream.skipToEnd();
    return 'unread';
  }
  if (stream.eatWhile(/[ \t]/)) return null;
  const ch = stream.peek();
  if (ch === '#') {
    stream.skipToEnd();
    return 'comment';
  }
  const code = ch.charCodeAt(0);
  if (ch !== '\\' && (code < 32 || code > 127)) {
    stream.next();
    return 'invalid';
  }
  if (ch === '\\') return escape(stream, state);
  if (state.section === METARULES) return metarule(stream, state, ch, primeOk);
  if (state.section === HYPERRULES) return hyperrule(stream, state, ch, primeOk);
  return alternatives(stream, state, ch, 'startword', primeOk);
}

// A backslash makes the next character (a newline too, at the end of a line) a plain
// mark: in a metarule's place of the letter it is refused; elsewhere it is text.
function escape(stream, state) {
  stream.next();
  stream.next();
  state.rightStart = false;
  if (state.section === METARULES && state.place !== RIGHT) {
    state.place = FIRST_COLON;
    return 'invalid';
  }
  if (state.section === HYPERRULES && state.place === RULE_START) state.place = LEFT;
  return 'escape';
}

// An empty line ends the echoed comment lines.
function blankLine(state) {
  state.echo = false;
}

export const notation = StreamLanguage.define({
  name: 'tlgen',
  startState,
  token,
  blankLine,
  copyState: (state) => ({...state}),
  tokenTable: roles,
  languageData: {commentTokens: {line: '#'}},
});
