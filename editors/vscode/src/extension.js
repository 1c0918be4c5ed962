// extension.js — the extension's client: it starts `tlgen --lsp` for every .tlg file
// (the program named by the setting tlgen.path) through vscode-languageclient, which is
// bundled with this file into the extension's extension.js when tlgen is built.
const { LanguageClient } = require("vscode-languageclient/node");
const vscode = require("vscode");

let client;

// How the server is started: the program of the setting, with --lsp, on stdio.
function serverOptions(path) {
  return { command: path || "tlgen", args: ["--lsp"] };
}

function activate(context) {
  const path = vscode.workspace.getConfiguration("tlgen").get("path");
  client = new LanguageClient("tlgen", "tlgen", serverOptions(path), {
    documentSelector: [{ language: "tlg" }],
  });
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate, serverOptions };
