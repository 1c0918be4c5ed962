#!/bin/sh
# failed_build.sh SOURCE BUILD — a web build of SOURCE in BUILD that fails (its bundler's
# node is false) leaves no folder that looks complete, not even the one an earlier build
# left there.
set -eu
source=$1 build=$2
rm -rf "$build"
mkdir -p "$build/web"
: > "$build/web/index.html"
if { emcmake cmake -S "$source" -B "$build" -DTLGEN_WEB_NODE=/bin/false &&
     cmake --build "$build" -j 4; } > "$build.log" 2>&1; then
    echo "FAIL: the web build with a broken bundler did not fail"
    exit 1
fi
if ! grep -q "Bundling the page's script" "$build.log"; then
    echo "FAIL: the web build failed before it bundled the page's script:"
    tail -n 20 "$build.log"
    exit 1
fi
for left in "$build/web" "$build/web.partial"; do
    if [ -e "$left" ]; then
        echo "FAIL: the failed web build left $left"
        exit 1
    fi
done
echo "the failed web build left no web folder"
