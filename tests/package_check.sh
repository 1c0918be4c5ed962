#!/bin/sh
# package_check.sh CPACK BUILD SOURCE — make the packages of BUILD as
# `cmake --build BUILD --target package` does, and check that the .deb names its computed
# dependencies, its maintainer and description, that both packages hold every file an
# installation must, and that the program unpacked from the .deb runs an example.
set -u
cpack=$1
build=$2
source=$3
for tool in dpkg-deb dpkg-shlibdeps; do
    command -v $tool > /dev/null || { echo "skipped: $tool not found"; exit 77; }
done
. "$source/tests/installed_files.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-package.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -B "$work" > "$work/log" 2>&1 ||
    { cat "$work/log"; echo "cpack failed"; exit 1; }
set -- "$work"/*.deb
deb=$1
set -- "$work"/*.tar.gz
tgz=$1
[ -f "$deb" ] && [ -f "$tgz" ] || { ls "$work"; echo "cpack made no .deb or no .tar.gz"; exit 1; }

failed=0
field() { dpkg-deb -f "$deb" "$1"; }
# The dependencies come from the program's shared libraries, with their versions (a
# sanitizer build needs the sanitizers' libraries besides the C library).
field Depends | grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' ||
    { echo "Depends is not computed: $(field Depends)"; failed=1; }
field Maintainer | grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' ||
    { echo "Maintainer is not a name and an address: $(field Maintainer)"; failed=1; }
[ "$(field Description | wc -l)" -gt 1 ] ||
    { echo "the Description has no long description"; failed=1; }

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./usr/||' > "$work/deb.list"
tar -tzf "$tgz" | sed 's|^[^/]*/||' > "$work/tgz.list"
for file in $(installed_files "$source"); do
    grep -qx "$file" "$work/deb.list" || { echo "the .deb lacks /usr/$file"; failed=1; }
    grep -qx "$file" "$work/tgz.list" || { echo "the .tar.gz lacks $file"; failed=1; }
done
[ $failed = 0 ] || exit 1

# Debian's own checks of a package find no error in it (a copyright file, a compressed
# manual page and changelog among them), where lintian is installed.
if command -v lintian > /dev/null; then
    lintian --allow-root "$deb" > "$work/lintian" 2>&1
    if grep -q '^E: ' "$work/lintian"; then
        grep '^E: ' "$work/lintian"
        echo "lintian finds errors in the .deb"
        exit 1
    fi
fi

dpkg-deb -x "$deb" "$work/root"
installed_program_runs "$work/root/usr" || { echo "the packaged program did not run an example"; exit 1; }
echo "$(basename "$deb") and $(basename "$tgz") hold what they should"
