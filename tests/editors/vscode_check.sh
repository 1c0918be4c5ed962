#!/bin/sh
# vscode_check.sh SOURCE BUILD — the VS Code extension folder, installed from BUILD into a
# folder of its own, works as an extension there (vscode_check.js). Skipped where node
# is missing or the build bundled no client (npm was missing).
set -u
source=$1 build=$2
command -v node > /dev/null || { echo "skipped: node not found"; exit 77; }
[ -f "$build/vscode/extension.js" ] || { echo "skipped: the build has no bundled client (npm not found)"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-vscode.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null || exit 1
# As a user would: the folder copied where VS Code looks for extensions.
mkdir -p "$work/home/.vscode/extensions"
cp -R "$work/prefix/share/tlgen/vscode" "$work/home/.vscode/extensions/tlgen.tlg"
node "$source/tests/editors/vscode_check.js" "$work/home/.vscode/extensions/tlgen.tlg"
