#!/bin/sh
# vim_check.sh SOURCE — checks the highlighting of tlgen's Vim files in SOURCE/editors/vim
# at every place of the table tests/editors/places.txt, with Vim in batch mode.
set -u
source=$1
command -v vim > /dev/null || { echo "skipped: vim not found"; exit 77; }
out=$(mktemp "${TMPDIR:-/tmp}/tlgen-vim.XXXXXX") || exit 2
trap 'rm -f "$out"' EXIT
TLGEN_SOURCE=$source TLGEN_REPORT=$out vim -es -N -u NONE -i NONE \
    -S "$source/tests/editors/vim_check.vim" < /dev/null
status=$?
cat "$out"
[ -s "$out" ] || { echo "vim wrote no report"; exit 1; }
exit $status
