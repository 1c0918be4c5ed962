#!/bin/sh
# install_check.sh CMAKE BUILD SOURCE — install into a temporary prefix and check that the
# program, its manual page, the examples, the completion and the editor files land where
# users and their tools look for them, and that the installed program runs.
set -u
cmake=$1
build=$2
source=$3
. "$source/tests/installed_files.sh"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-install.XXXXXX") || exit 2
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" > /dev/null || { echo "install failed"; exit 1; }
failed=0
for file in $(installed_files "$source"); do
    [ -f "$prefix/$file" ] || { echo "no $prefix/$file"; failed=1; }
done
[ -x "$prefix/bin/tlgen" ] || { echo "$prefix/bin/tlgen cannot be run"; failed=1; }
[ $failed = 0 ] || exit 1
installed_program_runs "$prefix" || { echo "the installed program did not run an example"; exit 1; }
if command -v man > /dev/null; then
    [ "$(man -M "$prefix/share/man" -w tlgen 2> /dev/null)" = "$prefix/share/man/man1/tlgen.1.gz" ] ||
        { echo "man does not find the installed manual page"; exit 1; }
fi
# bash-completion looks for a command's completion in the data folders it is given (and
# in ~/.local/share): here the prefix's.
library=/usr/share/bash-completion/bash_completion
if [ -f "$library" ] && command -v bash > /dev/null; then
    loaded=$(XDG_DATA_DIRS=$prefix/share bash -c '. "$1" || exit
        declare -F __load_completion > /dev/null || { echo unknown; exit; }
        __load_completion tlgen && complete -p tlgen' bash "$library" 2> /dev/null)
    case $loaded in
        unknown) echo "this bash-completion loads completions otherwise: not checked" ;;
        *"-F _tlgen"*) ;;
        *) echo "bash-completion does not load the installed completion"; exit 1 ;;
    esac
fi
exit 0
