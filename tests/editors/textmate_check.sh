#!/bin/sh
# textmate_check.sh SOURCE — tokenizes the grammars of tests/editors/places.txt with the
# TextMate grammar in SOURCE/editors/vscode and checks the scopes there. It needs node and
# the test's own packages (npm ci in tests/editors/textmate).
set -u
source=$1
dir=$source/tests/editors/textmate
command -v node > /dev/null || { echo "skipped: node not found"; exit 77; }
[ -d "$dir/node_modules/vscode-textmate" ] && [ -d "$dir/node_modules/vscode-oniguruma" ] ||
    { echo "skipped: vscode-textmate and vscode-oniguruma not installed (npm ci --prefix $dir)"; exit 77; }
exec node "$dir/check.js" "$source/editors/vscode" "$source/tests/editors/places.txt" "$source"
