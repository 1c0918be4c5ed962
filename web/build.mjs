// build.mjs — the parts of the page made with the packages of package.json: page.js
// bundled with the editor into one script, the README rendered as tutorial.html, and the
// licenses of the bundled packages. It runs from the folder where those packages are
// installed: node build.mjs SOURCE_DIR README OUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import * as esbuild from 'esbuild';
import {marked} from 'marked';
import {gfmHeadingId} from 'marked-gfm-heading-id';

const [source, readme, out] = process.argv.slice(2);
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

// The README as a page of its own, its headings with the same ids as where it is
// usually read, so that its links to its own sections work.
function tutorial() {
  const body = marked.use(gfmHeadingId()).parse(fs.readFileSync(readme, 'utf8'));
  const page = `<!DOCTYPE html>
<!-- tutorial.html — made from README.md when the playground was built: do not edit. -->
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; img-src 'self' data:; script-src 'none'">
<title>tlgen: the README</title>
<link rel="stylesheet" href="tutorial.css">
<link rel="icon" href="data:,">
</head>
<body>
<nav><a href="index.html">Back to the playground</a></nav>
<main>
${body}</main>
</body>
</html>
`;
  return page;
}

// Written only once all three are made, so that a failure leaves none of them newer than
// what it was made from.
const {script, inputs} = await bundle();
const made = {'page.js': script, 'licenses.txt': licenses(inputs), 'tutorial.html': tutorial()};
fs.mkdirSync(out, {recursive: true});
for (const [name, text] of Object.entries(made)) fs.writeFileSync(path.join(out, name), text);
