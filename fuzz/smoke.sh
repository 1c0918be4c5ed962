#!/usr/bin/env bash
# fuzz/smoke.sh [SECONDS] [TLGEN] [TLGEN_SMALL]
#
# A short fuzzing run for CI (SECONDS in all, default 60). Exits with status 1 and prints
# the input on any fault: a signal, a sanitizer report, an abort other than tlgen's
# "out of memory", or an exit status other than 0 and 1. Timeouts are counted, not failed:
# a grammar may be infinite.
#
# With afl-fuzz and afl-clang-fast++ on the PATH (and TLGEN_SMOKE_NO_AFL unset) it builds
# the instrumented sanitizer tlgen as fuzz/run.sh does (with the program's store and with
# a store of 2,048 bytes) and runs one afl-fuzz instance per option set (no option, -o,
# -lN, -dT, and no option and -o with the small store), one after the other, SECONDS/6
# each, over the seed grammars; then it reruns every crash outside afl-fuzz.
#
# Otherwise it builds fuzz/mutate.cpp with the system C++ compiler (CXX, default c++) and
# lets it mutate the seeds and run a sanitizer build of tlgen on each mutant, the option
# sets in turn: two thirds of the time the program's own store (no option, -o, -lN, -dT),
# one third the small store (no option, -o). The tlgen runs are TLGEN (the second
# argument, or $TLGEN_BIN) and TLGEN_SMALL (the third, or $TLGEN_SMALL_BIN), or else
# sanitizer builds made here with CMake (-DTLGEN_SANITIZE=ON) in $WORK/asan and
# $WORK/asan-small; any build made with -DTLGEN_SANITIZE=ON will do (for instance
# build-asan/tlgen and build-asan/tests/tlgen-store-2048).
#
# Environment: TLGEN_FUZZ_WORK (default fuzz/.build), TLGEN_SMOKE_TIMEOUT_MS (default
# 2000), TLGEN_SMOKE_SEED (the mutator's random seed; default: the time).
set -u
. "$(dirname "$0")/common.sh"

SECS=${1:-60}
TLGEN=${2:-${TLGEN_BIN:-}}
TLGEN_SMALL=${3:-${TLGEN_SMALL_BIN:-}}
TIMEOUT_MS=${TLGEN_SMOKE_TIMEOUT_MS:-2000}
if ! [ "$SECS" -gt 0 ] 2>/dev/null; then
    echo "usage: fuzz/smoke.sh [SECONDS] [TLGEN]" >&2
    exit 2
fi
mkdir -p "$WORK"
make_seeds "$WORK/smoke-seeds"

if [ -z "${TLGEN_SMOKE_NO_AFL:-}" ] && command -v afl-fuzz >/dev/null && command -v afl-clang-fast++ >/dev/null; then
    BIN_DIR=$WORK/afl-asan
    SMALL_BIN_DIR=$WORK/afl-asan-small
    echo "smoke: afl-fuzz, ${SECS} s over $(ls "$WORK/smoke-seeds" | wc -l) seeds; building $BIN_DIR and $SMALL_BIN_DIR"
    build_tlgen "$BIN_DIR" "$(command -v afl-clang-fast++)" || exit 2
    build_tlgen "$SMALL_BIN_DIR" "$(command -v afl-clang-fast++)" "$SMALL_STORE_BYTES" || exit 2
    # report_fault OPTIONS FILE: the last run_one found a fault.
    report_fault() {
        echo "FAULT: tlgen $1 $2"
        show_run
        show_input "$2"
        faults=$((faults + 1))
    }
    per=$((SECS / $(echo $OPTION_SETS | wc -w)))
    [ "$per" -ge 5 ] || per=5
    faults=0
    for set in $OPTION_SETS; do
        opts=$(set_options "$set")
        BIN=$BIN_DIR/tlgen
        small_set "$set" && BIN=$SMALL_BIN_DIR/tlgen
        in=$WORK/smoke-in-$set
        out=$WORK/smoke-out-$set
        rm -rf "$in" "$out"
        mkdir -p "$in"
        # Seeds that time out are left out (afl-fuzz refuses them); seeds that fail are faults.
        for f in "$WORK"/smoke-seeds/*.tlg; do
            if trace_set "$set" && [ "$(wc -c <"$f")" -gt 512 ]; then continue; fi
            run_one "$BIN" "$opts" "$f" 1
            case $RUN_CLASS in
                ok | oom) cp "$f" "$in/" ;;
                finding) report_fault "$opts" "$f" ;;
            esac
        done
        extra=()
        trace_set "$set" && extra=(-G 512)
        # shellcheck disable=SC2086
        AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_TRY_AFFINITY=1 AFL_SKIP_CRASHES=1 \
        AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_FAST_CAL=1 \
        ASAN_OPTIONS=$AFL_ASAN_OPTIONS UBSAN_OPTIONS=$AFL_UBSAN_OPTIONS \
            afl-fuzz -i "$in" -o "$out" -S smoke -x "$DICT" -t "$TIMEOUT_MS" -m none -V "$per" \
                "${extra[@]}" -- "$BIN" $opts @@ >"$WORK/smoke-$set.log" 2>&1
        execs=$(awk -F' *: *' '$1 == "execs_done" { print $2 }' "$out"/smoke/fuzzer_stats 2>/dev/null)
        hangs=$(ls "$out"/smoke/hangs 2>/dev/null | grep -c '^id:')
        echo "smoke: set '$opts': ${execs:-0} runs, $hangs timeouts (not faults)"
        [ -n "$execs" ] || { tail -n 20 "$WORK/smoke-$set.log"; echo "smoke: afl-fuzz failed" >&2; exit 2; }
        for f in "$out"/smoke/crashes/id:*; do
            [ -f "$f" ] || continue
            run_one "$BIN" "$opts" "$f" 10
            case $RUN_CLASS in
                finding) report_fault "$opts" "$f" ;;
                *) echo "smoke: crash of afl-fuzz is not a fault outside it ($RUN_CLASS): $f" ;;
            esac
        done
    done
    if [ "$faults" -gt 0 ]; then
        echo "smoke: $faults faults"
        exit 1
    fi
    echo "smoke: no fault"
    exit 0
fi

# Fallback without afl-fuzz.
# sanitizer_build VAR DIR [STORE_BYTES]: VAR names a sanitizer tlgen; one is built in DIR
# when it is empty.
sanitizer_build() {
    if [ -z "${!1}" ]; then
        echo "smoke: building a sanitizer tlgen in $2"
        build_tlgen "$2" "$(command -v "${CXX:-c++}")" "${3:-}" || exit 2
        printf -v "$1" '%s' "$2/tlgen"
    fi
    [ -x "${!1}" ] || { echo "smoke: cannot run ${!1}" >&2; exit 2; }
}
sanitizer_build TLGEN "$WORK/asan"
sanitizer_build TLGEN_SMALL "$WORK/asan-small" "$SMALL_STORE_BYTES"
MUTATE=$WORK/mutate
if [ ! -x "$MUTATE" ] || [ "$FUZZ_DIR/mutate.cpp" -nt "$MUTATE" ]; then
    "${CXX:-c++}" -std=c++17 -O2 -o "$MUTATE" "$FUZZ_DIR/mutate.cpp" || { echo "smoke: cannot build mutate" >&2; exit 2; }
fi
seed_args=()
[ -n "${TLGEN_SMOKE_SEED:-}" ] && seed_args=(--seed "$TLGEN_SMOKE_SEED")
# mutate_over SECONDS SETS PROGRAM: one mutate run; its status, 0 or 1, or 2 on a failure.
mutate_over() {
    echo "smoke: mutate, $1 s over $(ls "$WORK/smoke-seeds" | wc -l) seeds, sets $2, running $3"
    "$MUTATE" --seconds "$1" --timeout-ms "$TIMEOUT_MS" --dict "$DICT" --seeds "$WORK/smoke-seeds" \
        --sets "$2" --out "$WORK" "${seed_args[@]}" -- "$3"
    status=$?
    [ "$status" = 0 ] || [ "$status" = 1 ] || { echo "smoke: mutate failed ($status)" >&2; exit 2; }
    return "$status"
}
small_secs=$((SECS / 3))
[ "$small_secs" -ge 1 ] || small_secs=1
mutate_over $((SECS - small_secs)) default,-o,-lN,-dT "$TLGEN" || exit 1
mutate_over "$small_secs" default,-o "$TLGEN_SMALL" || exit 1
exit 0
