#!/usr/bin/env bash
# fuzz/triage.sh [crashes|hangs|FILE...]
#
# Reruns what a campaign of fuzz/run.sh saved ($WORK/out-<set>/*/crashes or hangs; both
# without an argument) or the named files, and says what each one is. The option set is
# taken from the out-<set> folder the input lies in, or from TLGEN_TRIAGE_OPTIONS.
#
# Crashes are run with the sanitizer build of the campaign ($WORK/afl-asan/tlgen, or
# TLGEN_ASAN_BIN) and with the plain build (TLGEN_PLAIN_BIN, default build/tlgen, the README's build).
# Inputs of the sets with the small store run with the small builds instead:
# $WORK/afl-asan-small/tlgen (TLGEN_SMALL_ASAN_BIN) and build/tests/tlgen-store-2048
# (TLGEN_SMALL_PLAIN_BIN).
#
# Hangs are run with the plain build for TLGEN_TRIAGE_SECONDS (default 20). One that ends
# in that time was only slow. For one that does not, gdb reads the number of productions
# created so far (Total_Productions) twice, TLGEN_TRIAGE_GAP seconds apart (default 5):
# when it grew, the production loop is still taking steps (an infinite grammar, which is
# allowed: "STEPS"); when it did not, the run is stuck inside one step ("STUCK", with the
# stacks), which is a fault unless the work of that step can be seen to be finite (a
# trace option can make one step print for minutes: try a longer TLGEN_TRIAGE_GAP).
# This needs gdb; the plain build's symbol table is enough. Status 1 when a crash is a
# fault under the sanitizers or a run is stuck.
set -u
. "$(dirname "$0")/common.sh"

ASAN_BIN=${TLGEN_ASAN_BIN:-$WORK/afl-asan/tlgen}
PLAIN_BIN=${TLGEN_PLAIN_BIN:-$REPO/build/tlgen}
SMALL_ASAN_BIN=${TLGEN_SMALL_ASAN_BIN:-$WORK/afl-asan-small/tlgen}
SMALL_PLAIN_BIN=${TLGEN_SMALL_PLAIN_BIN:-$REPO/build/tests/tlgen-store-$SMALL_STORE_BYTES}
SECS=${TLGEN_TRIAGE_SECONDS:-20}

# set_of FILE: the option set whose out-<set> folder holds the input, or nothing.
set_of() {
    local path=/$1 set
    case $path in
        */out-*/*) set=${path##*/out-}; echo "${set%%/*}" ;;
    esac
}

options_for() {
    if [ -n "${TLGEN_TRIAGE_OPTIONS+x}" ]; then echo "$TLGEN_TRIAGE_OPTIONS"; return; fi
    local set
    set=$(set_of "$1")
    if [ -n "$set" ]; then set_options "$set"; fi
}

# bin_for FILE KIND: the build, asan or plain, that runs the input.
bin_for() {
    if small_set "$(set_of "$1")"; then
        if [ "$2" = asan ]; then echo "$SMALL_ASAN_BIN"; else echo "$SMALL_PLAIN_BIN"; fi
    elif [ "$2" = asan ]; then echo "$ASAN_BIN"; else echo "$PLAIN_BIN"; fi
}

triage_crash() {
    local f=$1 opts
    opts=$(options_for "$f")
    echo "== crash: tlgen $opts $f"
    run_one "$(bin_for "$f" asan)" "$opts" "$f" 30
    echo "   sanitizer build: $RUN_CLASS (status $RUN_STATUS)"
    if [ "$RUN_CLASS" = finding ]; then
        faults=$((faults + 1))
        grep -E 'ERROR:|runtime error|SUMMARY|#[0-9]+ ' "$RUN_ERR" | head -n 12 | sed 's/^/     /'
        tail -n 2 "$RUN_OUT" | sed 's/^/     stdout: /'
    fi
    run_one "$(bin_for "$f" plain)" "$opts" "$f" 30
    echo "   plain build: $RUN_CLASS (status $RUN_STATUS)"
    tail -n 2 "$RUN_OUT" | sed 's/^/     stdout: /'
    head -n 2 "$RUN_ERR" | sed 's/^/     stderr: /'
}

# sample PID: the number of productions created so far, read from the running process.
sample() {
    gdb -p "$1" -batch -ex "print *(long long *)&'tlg::Total_Productions'" </dev/null 2>/dev/null |
        awk '/^\$1 = / { print $3 }'
}

# alive PID: the process still runs (an ended child stays a zombie until it is waited for).
alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    case $state in Z*) return 1 ;; esac
}

triage_hang() {
    local f=$1 opts pid waited=0 a b
    opts=$(options_for "$f")
    # shellcheck disable=SC2086
    "$(bin_for "$f" plain)" $opts "$f" >/dev/null 2>&1 </dev/null &
    pid=$!
    while [ "$waited" -lt "$SECS" ] && alive "$pid"; do
        sleep 1
        waited=$((waited + 1))
    done
    if ! alive "$pid"; then
        wait "$pid"
        echo "SLOW    (ends with status $?, after about $waited s): tlgen $opts $f"
        return
    fi
    a=$(sample "$pid")
    sleep "${TLGEN_TRIAGE_GAP:-5}"
    b=$(sample "$pid")
    if ! alive "$pid"; then
        wait "$pid"
        echo "SLOW    (ends with status $?, after more than $waited s): tlgen $opts $f"
        return
    fi
    if [ -z "$a" ] || [ -z "$b" ]; then
        echo "UNKNOWN (gdb could not read the count; is gdb there, has $(bin_for "$f" plain) symbols?): tlgen $opts $f"
    elif [ "$b" -gt "$a" ]; then
        echo "STEPS   (productions created $a -> $b): tlgen $opts $f"
    else
        echo "STUCK   (productions created $a -> $b): tlgen $opts $f"
        faults=$((faults + 1))
        gdb -p "$pid" -batch -ex 'thread apply all bt 12' </dev/null 2>/dev/null |
            grep -E '^#' | head -n 24 | sed 's/^/     /'
    fi
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

faults=0
if [ $# -eq 0 ]; then set -- crashes hangs; fi
for arg in "$@"; do
    case $arg in
        crashes) for f in "$WORK"/out-*/*/crashes/id:*; do [ -f "$f" ] && triage_crash "$f"; done ;;
        hangs) for f in "$WORK"/out-*/*/hangs/id:*; do [ -f "$f" ] && triage_hang "$f"; done ;;
        *) case $arg in */crashes/*) triage_crash "$arg" ;; *) triage_hang "$arg" ;; esac ;;
    esac
done
# Status 1 when a crash is a fault under the sanitizers or a run is stuck inside one step.
[ "$faults" -eq 0 ]
