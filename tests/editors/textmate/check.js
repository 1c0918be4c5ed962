// check.js GRAMMAR_DIR PLACES SOURCE — tokenizes grammars with tlgen's TextMate grammar
// (the editors/vscode folder GRAMMAR_DIR), through vscode-textmate and the Oniguruma
// engine that VS Code uses, and checks the innermost scope at every place of PLACES.
'use strict';
const fs = require('fs');
const path = require('path');
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

// The first words of the scope names that themes colour.
const STANDARD_ROOTS = new Set(['comment', 'constant', 'entity', 'invalid', 'keyword', 'markup',
  'meta', 'punctuation', 'storage', 'string', 'support', 'variable']);

const failures = [];
function fail(message) { failures.push(message); }

// Every scope the grammar names must begin with a standard word and end with .tlg.
function checkScopeNames(node) {
  if (Array.isArray(node)) return node.forEach(checkScopeNames);
  if (node === null || typeof node !== 'object') return;
  for (const [key, value] of Object.entries(node)) {
    if ((key === 'name' || key === 'contentName') && typeof value === 'string') {
      for (const scope of value.split(' ')) {
        if (!STANDARD_ROOTS.has(scope.split('.')[0]) || !scope.endsWith('.tlg'))
          fail(`scope name ${scope} is not standard`);
      }
    } else {
      checkScopeNames(value);
    }
  }
}

// The extension folder: the language, its configuration and the grammar tie up.
function checkExtension(dir) {
  const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  const language = manifest.contributes.languages.find((l) => l.id === 'tlg');
  const grammar = manifest.contributes.grammars.find((g) => g.language === 'tlg');
  if (!language || !language.extensions.includes('.tlg')) fail('the extension has no language tlg for .tlg');
  if (!grammar || grammar.scopeName !== 'source.tlg') fail('the extension has no grammar source.tlg');
  const config = JSON.parse(fs.readFileSync(path.join(dir, language.configuration), 'utf8'));
  if (config.comments.lineComment !== '#') fail('the line comment is not #');
  return path.join(dir, grammar.path);
}

// The table of places: FILE LINE COLUMN TEXT VIM-GROUP TEXTMATE-SCOPE a row, the column
// counted in characters; \xHH in TEXT stands for that character.
function readPlaces(file) {
  const byFile = new Map();
  for (const raw of fs.readFileSync(file, 'utf8').split('\n')) {
    if (raw.trim() === '' || raw.startsWith('#')) continue;
    const [name, line, column, text, , scope] = raw.trim().split(/\s+/);
    if (!byFile.has(name)) byFile.set(name, []);
    const decoded = text.replace(/\\x([0-9a-fA-F]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
    byFile.get(name).push({ line: +line, column: +column, text: decoded, scope });
  }
  return byFile;
}

async function loadGrammar(file) {
  const wasm = fs.readFileSync(path.join(path.dirname(require.resolve('vscode-oniguruma')), 'onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scope) => (scope === 'source.tlg'
      ? textmate.parseRawGrammar(fs.readFileSync(file, 'utf8'), file) : null),
  });
  return registry.loadGrammar('source.tlg');
}

// The innermost scope of every character of every line, as VS Code splits the lines.
function innermostScopes(grammar, text) {
  let stack = textmate.INITIAL;
  return text.split(/\r\n|\r|\n/).map((line) => {
    const result = grammar.tokenizeLine(line, stack);
    stack = result.ruleStack;
    const scopes = [];
    for (const token of result.tokens)
      for (let i = token.startIndex; i < Math.min(token.endIndex, line.length); i++)
        scopes[i] = token.scopes[token.scopes.length - 1];
    return { line, scopes };
  });
}

async function main() {
  const [extensionDir, placesFile, source] = process.argv.slice(2);
  const grammarFile = checkExtension(extensionDir);
  const raw = JSON.parse(fs.readFileSync(grammarFile, 'utf8'));
  checkScopeNames([raw.patterns, raw.repository]);
  const grammar = await loadGrammar(grammarFile);
  const byFile = readPlaces(placesFile);
  let checked = 0;
  for (const [file, rows] of byFile) {
    const lines = innermostScopes(grammar, fs.readFileSync(path.join(source, file), 'utf8'));
    for (const row of rows) {
      const at = `${file}:${row.line}:${row.column} ${JSON.stringify(row.text)}`;
      const { line, scopes } = lines[row.line - 1] || { line: '', scopes: [] };
      if (line.substr(row.column - 1, row.text.length) !== row.text) {
        fail(`${at}: the line there reads ${JSON.stringify(line)}`);
        continue;
      }
      for (let i = 0; i < row.text.length; i++) {
        const scope = scopes[row.column - 1 + i] || 'source.tlg';
        if (scope !== row.scope) fail(`${at}: character ${i + 1} is ${scope}, not ${row.scope}`);
      }
      checked++;
    }
  }
  for (const message of failures) console.log(message);
  console.log(`${checked} places checked, ${failures.length} failures`);
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((error) => { console.log(error.stack); process.exit(1); });
