// editor.js — the grammar's editor: CodeMirror with line numbers, undo, search and the
// notation's colours, no wrapping; lines that drew reports in the last run are marked,
// and a report's line can be shown with the cursor on it; the rule of a step of a
// derivation can be marked, its metanotions with what they stood for. The check as the
// grammar is typed (problems.js) comes in as extensions of its own.
import {EditorState, Prec, RangeSet, StateEffect, StateField} from '@codemirror/state';
import {
  Decoration, EditorView, GutterMarker, WidgetType, drawSelection, gutterLineClass, highlightActiveLine,
  highlightActiveLineGutter, highlightSpecialChars, keymap, lineNumbers,
} from '@codemirror/view';
import {defaultKeymap, history, historyKeymap, isolateHistory, undo as undoEdit} from '@codemirror/commands';
import {highlightSelectionMatches, searchKeymap} from '@codemirror/search';
import {syntaxHighlighting} from '@codemirror/language';
import {tagHighlighter} from '@lezer/highlight';
import {notation, tokenClasses} from './notation.js';

// The lines that drew reports: a list of {line, messages} replaces the marks; an empty
// list clears them. The marks move with the text as it is edited.
const setReports = StateEffect.define();

const reportedGutter = new class extends GutterMarker {
  elementClass = 'tlg-reported-number';
}();

function reportMarks(doc, reports) {
  const lines = [];
  const numbers = [];
  for (const {line, messages} of reports) {
    if (line < 1 || line > doc.lines) continue;
    const from = doc.line(line).from;
    lines.push(Decoration.line({class: 'tlg-reported', attributes: {title: messages.join('\n')}}).range(from));
    numbers.push(reportedGutter.range(from));
  }
  return {lines: Decoration.set(lines, true), numbers: RangeSet.of(numbers, true)};
}

const reportField = StateField.define({
  create: () => ({lines: Decoration.none, numbers: RangeSet.empty}),
  update(marks, transaction) {
    for (const effect of transaction.effects)
      if (effect.is(setReports)) return reportMarks(transaction.state.doc, effect.value);
    if (!transaction.docChanged) return marks;
    return {lines: marks.lines.map(transaction.changes), numbers: marks.numbers.map(transaction.changes)};
  },
  provide: (field) => [
    EditorView.decorations.from(field, (marks) => marks.lines),
    gutterLineClass.from(field, (marks) => marks.numbers),
  ],
});

// The rule of a step of a derivation: {rule: {from, to}, uses: [{from, to, colour, name,
// text}]} marks the rule and each metanotion in it with its colour and, behind it, the
// text it stood for; null clears it. An edit clears it too: what the metanotions stood
// for was true of the text the program ran on.
const setBindings = StateEffect.define();

class BoundText extends WidgetType {
  constructor(text, colour) {
    super();
    this.text = text;
    this.colour = colour;
  }

  eq(other) {
    return other.text === this.text && other.colour === this.colour;
  }

  toDOM() {
    const shown = document.createElement('span');
    shown.className = `tlg-bound-text tlg-bound-${this.colour}`;
    shown.textContent = this.text === '' ? '(empty)' : this.text;
    return shown;
  }
}

function bindingMarks(marked) {
  if (!marked) return Decoration.none;
  const ranges = [Decoration.mark({class: 'tlg-explained'}).range(marked.rule.from, marked.rule.to)];
  for (const use of marked.uses) {
    const title = `${use.name} = ${use.text === '' ? '(empty)' : use.text}`;
    ranges.push(Decoration.mark({class: `tlg-bound tlg-bound-${use.colour}`, attributes: {title}}).range(use.from, use.to));
    ranges.push(Decoration.widget({widget: new BoundText(use.text, use.colour), side: 1}).range(use.to));
  }
  return Decoration.set(ranges, true);
}

const bindingField = StateField.define({
  create: () => Decoration.none,
  update(marks, transaction) {
    for (const effect of transaction.effects) if (effect.is(setBindings)) return bindingMarks(effect.value);
    return transaction.docChanged ? Decoration.none : marks;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// The extensions of every document's state. onChange(text) hears each edit; onRun is
// Ctrl+Enter (Cmd+Enter); more are the extensions of the check as the grammar is typed.
function extensions(onChange, onRun, more) {
  return [
    ...more,
    lineNumbers(),
    highlightActiveLineGutter(),
    highlightSpecialChars(),
    history(),
    drawSelection(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    // Only a newline ends a line: a carriage return is a byte of the grammar, and the
    // program is given the text as it stands.
    EditorState.lineSeparator.of('\n'),
    notation,
    syntaxHighlighting(tagHighlighter(tokenClasses)),
    reportField,
    bindingField,
    Prec.highest(keymap.of([{key: 'Mod-Enter', run: () => { onRun(); return true; }}])),
    keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap]),
    EditorView.contentAttributes.of({'aria-label': 'grammar', spellcheck: 'false', autocorrect: 'off',
                                     autocapitalize: 'off'}),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) onChange(update.state.doc.toString());
    }),
  ];
}

// The editor in parent; the returned record is what the page uses of it.
export function createEditor(parent, onChange, onRun, more = []) {
  const made = extensions(onChange, onRun, more);
  const view = new EditorView({parent, state: EditorState.create({doc: '', extensions: made})});
  return {view, extensions: made};
}

// A fresh state for a document's text, with its own undo history.
export function newState(editor, text) {
  return EditorState.create({doc: text, extensions: editor.extensions});
}

export function text(editor) {
  return editor.view.state.doc.toString();
}

// The whole text replaced as an edit of its own, which one undo takes back (it never
// joins the typing just before it).
export function replaceText(editor, text) {
  const doc = editor.view.state.doc;
  editor.view.dispatch({changes: {from: 0, to: doc.length, insert: text}, annotations: isolateHistory.of('full')});
}

export function undo(editor) {
  undoEdit(editor.view);
}

export function cursorLine(editor) {
  const state = editor.view.state;
  return state.doc.lineAt(state.selection.main.head).number;
}

// The line and the column (in characters, from 1) of a place in doc.
export function placeOf(doc, at) {
  const line = doc.lineAt(at);
  return {line: line.number, column: [...line.text.slice(0, at - line.from)].length + 1};
}

export function cursorPlace(editor) {
  const state = editor.view.state;
  return placeOf(state.doc, state.selection.main.head);
}

// The cursor at the start of line (kept inside the text), shown in the middle of the
// editor, which gets the focus.
export function goToLine(editor, line) {
  const doc = editor.view.state.doc;
  const at = doc.line(Math.min(Math.max(line, 1), doc.lines)).from;
  editor.view.dispatch({selection: {anchor: at}, effects: EditorView.scrollIntoView(at, {y: 'center'})});
  editor.view.focus();
}

export function markReports(editor, reports) {
  editor.view.dispatch({effects: setReports.of(reports)});
}

export function markBindings(editor, marked) {
  editor.view.dispatch({effects: setBindings.of(marked)});
}

