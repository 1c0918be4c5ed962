#!/bin/sh
# neovim_check.sh TLGEN HERE — Neovim, headless, opens the faulty grammar HERE/m3.tlg
# with `TLGEN --lsp` attached; what it receives (neovim.lua) must be HERE/neovim.expected.
# Skipped where Neovim is missing or the program was built without the server.
set -u
tlgen=$1 here=$2
command -v nvim > /dev/null || { echo "skipped: nvim (Debian's neovim) not found"; exit 77; }
"$tlgen" --lsp < /dev/null 2>&1 | grep -q 'built without' && { echo "skipped: tlgen built without its language server"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-neovim.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT INT TERM
cp "$here/m3.tlg" "$work/m3.tlg"
TLGEN=$tlgen TLGEN_GRAMMAR=$work/m3.tlg TLGEN_OUT=$work/out HOME=$work XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work \
    XDG_STATE_HOME=$work timeout 60 nvim --headless --clean -c "luafile $here/neovim.lua" > "$work/log" 2>&1
[ -f "$work/out" ] || { echo "Neovim wrote nothing:"; cat "$work/log"; exit 1; }
if ! diff -u "$here/neovim.expected" "$work/out"; then
    echo "Neovim received something else (expected first)"
    exit 1
fi
echo "Neovim received the diagnostics, the hovers and the definitions"
