// build.mjs — the parts of the page made with the packages of package.json: page.js
// bundled with the editor into one script, the tutorial (tutorial.md, with the example
// grammars put in) as tutorial.html, the README as reference.html, and the licenses of
// the bundled packages. It runs from the folder where those packages are installed:
// node build.mjs SOURCE_DIR README EXAMPLES_DIR OUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import * as esbuild from 'esbuild';
import {Marked, marked} from 'marked';
import {gfmHeadingId} from 'marked-gfm-heading-id';

const [source, readme, examples, out] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(here, 'node_modules');

// The page's script: the page's modules and the editor's packages, one classic script.
async function bundle() {
  const result = await esbuild.build({
    entryPoints: [path.join(source, 'page.js')],
    outfile: path.join(out, 'page.js'),
    write: false,
    bundle: true,
    format: 'iife',
    target: 'es2020',
    minify: true,
    legalComments: 'none',
    nodePaths: [modules],
    metafile: true,
    logLevel: 'warning',
  });
  return {script: result.outputFiles[0].text, inputs: Object.keys(result.metafile.inputs)};
}

// The license of every package a file of the bundle came from.
function licenses(inputs) {
  const folders = new Set();
  for (const input of inputs) {
    const match = /^(.*node_modules\/(?:@[^/]+\/)?[^/]+)\//.exec(input.split(path.sep).join('/'));
    if (match) folders.add(path.resolve(match[1]));
  }
  const parts = ['The tlgen playground bundles these packages into page.js.\n'];
  for (const folder of [...folders].sort()) {
    const about = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
    const file = fs.readdirSync(folder).find((name) => /^licen[cs]e/i.test(name));
    const text = file ? fs.readFileSync(path.join(folder, file), 'utf8').trim() : `License: ${about.license}`;
    parts.push(`${'='.repeat(78)}\n${about.name} ${about.version}\n\n${text}\n`);
  }
  return parts.join('\n');
}

// A page of the playground around a body of HTML made from markdown.
function page(title, comment, body) {
  return `<!DOCTYPE html>
<!-- ${comment} -->
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; img-src 'self' data:; script-src 'none'">
<title>${title}</title>
<link rel="stylesheet" href="tutorial.css">
<link rel="icon" href="data:,">
</head>
<body>
<nav><a href="index.html">Back to the playground</a> <a href="tutorial.html">Tutorial</a> <a href="reference.html">Reference</a></nav>
<main>
${body}</main>
</body>
</html>
`;
}

// The README as the reference, its headings with the same ids as where it is usually
// read, so that its links to its own sections work.
function reference() {
  const body = marked.use(gfmHeadingId()).parse(fs.readFileSync(readme, 'utf8'));
  return page('tlgen: the reference', 'reference.html — made from README.md when the playground was built: do not edit.', body);
}

// "@example NAME [args=OPTIONS] [compare=OPTIONS] [limit=N] [explain="SENTENCE"]" on a
// line of its own: the grammar of examples/NAME without its leading comment lines, and a
// link that opens it in the playground with those settings and runs it (and, with
// explain, shows the derivation of SENTENCE). A value with blanks is written in quotes.
const SETTING = /(\w+)=(?:"([^"]*)"|(\S+))/g;

function withExamples(markdown) {
  return markdown.replace(/^@example (\S+)((?: \w+=(?:"[^"]*"|\S+))*)$/gm, (line, name, settings) => {
    const file = path.join(examples, name);
    if (!fs.existsSync(file)) throw new Error(`tutorial.md names ${name}, which examples/ does not hold`);
    const grammar = fs.readFileSync(file, 'latin1').replace(/^(#[^\n]*\n)+/, '');
    const asked = new URLSearchParams({example: name});
    for (const [, key, quoted, plain] of settings.matchAll(SETTING)) asked.set(key, quoted !== undefined ? quoted : plain);
    asked.set('run', '');
    const said = {limit: (value) => `stop after ${value} productions`, explain: (value) => `the derivation of “${value}”`};
    const shown = [...asked].filter(([key]) => key !== 'example' && key !== 'run')
      .map(([key, value]) => ` (${said[key] ? said[key](value) : `${key} ${value}`})`).join('');
    const fence = '```';
    return `${fence}\n${grammar}${fence}\n\n<p class="open"><a class="example" href="index.html#${asked.toString()}">` +
           `Open ${name} in the playground and run it${shown}</a></p>\n`;
  });
}

function tutorial() {
  const markdown = withExamples(fs.readFileSync(path.join(source, 'tutorial.md'), 'utf8'));
  const body = new Marked().use(gfmHeadingId()).parse(markdown);
  return page('tlgen: a tutorial', 'tutorial.html — made from web/tutorial.md and examples/ when the playground was built: do not edit.', body);
}

// Written only once all of them are made, so that a failure leaves none of them newer
// than what it was made from.
const {script, inputs} = await bundle();
const made = {'page.js': script, 'licenses.txt': licenses(inputs), 'tutorial.html': tutorial(),
              'reference.html': reference()};
fs.mkdirSync(out, {recursive: true});
for (const [name, text] of Object.entries(made)) fs.writeFileSync(path.join(out, name), text);
