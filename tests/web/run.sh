#!/bin/sh
# run.sh SOURCE BUILD TLGEN PYTHON — make the web build of SOURCE in BUILD (and one with small
# limits beside it), then drive its page in headless Chromium against the native
# program TLGEN (browser_test.py).
set -eu
source=$1 build=$2 tlgen=$3 python=$4
# The build must work as the README writes it, without NODE_PATH.
unset NODE_PATH
# build DIR OPTIONS...: the web build in DIR; its log is shown if it fails.
build() {
    mkdir -p "$1"
    dir=$1
    shift
    if ! { emcmake cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" &&
           cmake --build "$dir" -j 4; } > "$dir/build.log" 2>&1; then
        tail -n 40 "$dir/build.log"
        echo "the web build failed (all of it in $dir/build.log)"
        exit 1
    fi
}
build "$build"
# Small limits: a stack of 64 KB, which the guard protects before the browser's own stack
# runs out, and at most 256 MB of memory, which a large table of lengths exhausts.
build "$build-small" -DTLGEN_WEB_STACK_BYTES=65536 -DTLGEN_WEB_MAXIMUM_MEMORY=268435456
exec "$python" "$source/tests/web/browser_test.py" "$build/web" "$tlgen" "$source/examples" \
    "$source/bench" "$build-small/web"
