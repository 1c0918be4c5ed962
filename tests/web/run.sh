#!/bin/sh
# run.sh SOURCE BUILD TLGEN PYTHON — make the web build of SOURCE in BUILD, then drive its
# page in headless Chromium against the native program TLGEN (browser_test.py).
set -eu
source=$1 build=$2 tlgen=$3 python=$4
# Debian's emcc at -O2 runs a JavaScript optimizer that needs Debian's acorn module, which
# a node of another origin does not find by itself.
if [ -z "${NODE_PATH:-}" ] && [ -d /usr/share/nodejs ]; then
    export NODE_PATH=/usr/share/nodejs
fi
mkdir -p "$build"
if ! { emcmake cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j 4; } > "$build/build.log" 2>&1; then
    tail -n 40 "$build/build.log"
    echo "the web build failed (all of it in $build/build.log)"
    exit 1
fi
exec "$python" "$source/tests/web/browser_test.py" "$build/web" "$tlgen" "$source/examples" "$source/bench"
