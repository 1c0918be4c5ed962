// vscode_check.js FOLDER — the VS Code extension folder as it is installed: its manifest
// names a main file that is there, activates on .tlg files, and the main file loads with
// nothing but VS Code's own module and Node's (vscode-languageclient is bundled in); the
// server it starts is `tlgen --lsp`. VS Code's module is stood in for by a stand-in that
// takes any use.
const fs = require("fs");
const path = require("path");
const Module = require("module");
const assert = require("assert");

const folder = process.argv[2];
const manifest = JSON.parse(fs.readFileSync(path.join(folder, "package.json"), "utf8"));
assert.deepStrictEqual(manifest.activationEvents, ["onLanguage:tlg"]);
assert.ok(fs.existsSync(path.join(folder, manifest.main)), `${manifest.main} is missing`);

// Anything asked of the stand-in is a function that gives the stand-in again.
const standIn = new Proxy(function () {}, {
  get: (target, name) => (name === "__esModule" ? false : name === Symbol.toPrimitive ? () => "" : standIn),
  apply: () => standIn,
  construct: () => standIn,
});
const main = path.resolve(folder, manifest.main);
const required = new Set();
const load = Module._load;
Module._load = function (request, parent, isMain) {
  if (request === "vscode") return standIn;
  if (request !== main && !Module.isBuiltin(request.replace(/^node:/, ""))) required.add(request);
  return load.apply(this, arguments);
};
const extension = require(main);
Module._load = load;
assert.deepStrictEqual([...required], [], "the main file needs modules that are not bundled");
assert.strictEqual(typeof extension.activate, "function");
assert.strictEqual(typeof extension.deactivate, "function");
assert.deepStrictEqual(extension.serverOptions(undefined), { command: "tlgen", args: ["--lsp"] });
assert.deepStrictEqual(extension.serverOptions("/opt/bin/tlgen"), { command: "/opt/bin/tlgen", args: ["--lsp"] });
console.log("the extension folder loads on its own and starts tlgen --lsp");
