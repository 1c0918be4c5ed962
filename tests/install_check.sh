#!/bin/sh
# install_check.sh CMAKE BUILD — install into a temporary prefix and check that the
# program and its manual page land where users look for them, and that the installed
# program runs.
set -u
cmake=$1
build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-install.XXXXXX") || exit 2
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" > /dev/null || { echo "install failed"; exit 1; }
[ -x "$prefix/bin/tlgen" ] || { echo "no $prefix/bin/tlgen"; exit 1; }
[ -f "$prefix/share/man/man1/tlgen.1" ] || { echo "no $prefix/share/man/man1/tlgen.1"; exit 1; }
printf '.\n.\nhello, world.\n' | "$prefix/bin/tlgen" | grep -q ' sec: hello world\.$' ||
    { echo "the installed program did not run"; exit 1; }
