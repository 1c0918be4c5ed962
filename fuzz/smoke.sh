#!/usr/bin/env bash
# fuzz/smoke.sh [SECONDS] [TLGEN]
#
# A short fuzzing run for CI (SECONDS in all, default 60). Exits with status 1 and prints
# the input on any fault: a signal, a sanitizer report, an abort other than tlgen's
# "out of memory", or an exit status other than 0 and 1. Timeouts are counted, not failed:
# a grammar may be infinite.
#
# With afl-fuzz and afl-clang-fast++ on the PATH (and TLGEN_SMOKE_NO_AFL unset) it builds
# the instrumented sanitizer tlgen as fuzz/run.sh does and runs one afl-fuzz instance per
# option set (no option, -o, -lN, -dT), one after the other, SECONDS/4 each, over the seed
# grammars; then it reruns every crash outside afl-fuzz.
#
# Otherwise it builds fuzz/mutate.cpp with the system C++ compiler (CXX, default c++) and
# lets it mutate the seeds and run a sanitizer build of tlgen on each mutant, the option
# sets in turn. The tlgen run is TLGEN (the second argument), or $TLGEN_BIN, or else a
# sanitizer build made here with CMake (-DTLGEN_SANITIZE=ON) in $WORK/asan; any build
# made with -DTLGEN_SANITIZE=ON will do (for instance build-asan/tlgen).
#
# Environment: TLGEN_FUZZ_WORK (default fuzz/.build), TLGEN_SMOKE_TIMEOUT_MS (default
# 2000), TLGEN_SMOKE_SEED (the mutator's random seed; default: the time).
set -u
. "$(dirname "$0")/common.sh"

SECS=${1:-60}
TLGEN=${2:-${TLGEN_BIN:-}}
TIMEOUT_MS=${TLGEN_SMOKE_TIMEOUT_MS:-2000}
if ! [ "$SECS" -gt 0 ] 2>/dev/null; then
    echo "usage: fuzz/smoke.sh [SECONDS] [TLGEN]" >&2
    exit 2
fi
mkdir -p "$WORK"
make_seeds "$WORK/smoke-seeds"

if [ -z "${TLGEN_SMOKE_NO_AFL:-}" ] && command -v afl-fuzz >/dev/null && command -v afl-clang-fast++ >/dev/null; then
    BIN_DIR=$WORK/afl-asan
    echo "smoke: afl-fuzz, ${SECS} s over $(ls "$WORK/smoke-seeds" | wc -l) seeds; building $BIN_DIR"
    build_tlgen "$BIN_DIR" "$(command -v afl-clang-fast++)" || exit 2
    BIN=$BIN_DIR/tlgen
    # report_fault OPTIONS FILE: the last run_one found a fault.
    report_fault() {
        echo "FAULT: tlgen $1 $2"
        show_run
        show_input "$2"
        faults=$((faults + 1))
    }
    per=$((SECS / 4))
    [ "$per" -ge 5 ] || per=5
    faults=0
    for set in $OPTION_SETS; do
        opts=$(set_options "$set")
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
if [ -z "$TLGEN" ]; then
    BIN_DIR=$WORK/asan
    echo "smoke: building a sanitizer tlgen in $BIN_DIR"
    build_tlgen "$BIN_DIR" "$(command -v "${CXX:-c++}")" || exit 2
    TLGEN=$BIN_DIR/tlgen
fi
[ -x "$TLGEN" ] || { echo "smoke: cannot run $TLGEN" >&2; exit 2; }
MUTATE=$WORK/mutate
if [ ! -x "$MUTATE" ] || [ "$FUZZ_DIR/mutate.cpp" -nt "$MUTATE" ]; then
    "${CXX:-c++}" -std=c++17 -O2 -o "$MUTATE" "$FUZZ_DIR/mutate.cpp" || { echo "smoke: cannot build mutate" >&2; exit 2; }
fi
echo "smoke: mutate, ${SECS} s over $(ls "$WORK/smoke-seeds" | wc -l) seeds, running $TLGEN"
seed_args=()
[ -n "${TLGEN_SMOKE_SEED:-}" ] && seed_args=(--seed "$TLGEN_SMOKE_SEED")
"$MUTATE" --seconds "$SECS" --timeout-ms "$TIMEOUT_MS" --dict "$DICT" --seeds "$WORK/smoke-seeds" \
    --out "$WORK" "${seed_args[@]}" -- "$TLGEN"
status=$?
[ "$status" = 0 ] || [ "$status" = 1 ] || { echo "smoke: mutate failed ($status)" >&2; exit 2; }
exit "$status"
