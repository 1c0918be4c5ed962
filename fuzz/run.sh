#!/usr/bin/env bash
# fuzz/run.sh SECONDS [JOBS]
#
# A fuzzing campaign over tlgen as a user runs it: `tlgen [options] grammar-file`.
#
#  1. Builds tlgen with afl-clang-fast++, AddressSanitizer and UndefinedBehaviorSanitizer
#     (-DTLGEN_SANITIZE=ON -DTLGEN_TESTS=OFF) in $WORK/afl-asan, and the same with a store
#     of 2,048 bytes in $WORK/afl-asan-small for the sets small and small-o.
#  2. Seeds a corpus from tests/cases/*/grammar.tlg and examples/*.tlg (64 KiB at most).
#  3. Runs one afl-fuzz instance per option set (no option, -o, -lN, -dT, and no option
#     and -o with the small store), each for SECONDS (-V), with the grammar tokens of
#     fuzz/tlgen.dict. At most JOBS instances run at once (default 3); the sets that do
#     not fit wait for a free slot, so the run takes SECONDS times ceil(6 / JOBS). With
#     JOBS above 6 the extra instances join the sets without options and with -o as
#     further secondaries.
#  4. Prints the afl-whatsup summary, then reruns every crash outside afl-fuzz and lists
#     the ones that are faults. Exit status 3 if there is one.
#
# Results: $WORK/out-<set>/<instance>/{crashes,hangs,queue}. $WORK is fuzz/.build (ignored
# by git) unless TLGEN_FUZZ_WORK names another folder. Running again with the same $WORK
# resumes the campaign.
#
# Timeouts: -t is TLGEN_FUZZ_TIMEOUT_MS (default 1000 ms; twice that for the sets with
# traces: -dT and the optional oT and dAll). A grammar may be infinite and then runs until
# the store is exhausted, which can take hours, or for ever with a queue that stays small,
# so inputs in hangs/ are expected and are no faults by themselves; fuzz/triage.sh reruns
# them and separates the runs whose production loop keeps taking steps from the ones
# stuck inside one step.
#
# Environment: TLGEN_FUZZ_WORK, TLGEN_FUZZ_TIMEOUT_MS, TLGEN_FUZZ_DT_MAXLEN (AFL's max input
# length for the sets with traces, default 512), TLGEN_FUZZ_SETS (the sets to run, default
# "default o lN dT small small-o"; "oT" adds -o -dT and "dAll" -dGIMPSs).
set -u
. "$(dirname "$0")/common.sh"

if [ $# -lt 1 ] || ! [ "$1" -gt 0 ] 2>/dev/null; then
    echo "usage: fuzz/run.sh SECONDS [JOBS]" >&2
    exit 2
fi
SECONDS_PER_INSTANCE=$1
JOBS=${2:-3}
if ! [ "$JOBS" -gt 0 ] 2>/dev/null; then
    echo "fuzz/run.sh: JOBS must be a positive number" >&2
    exit 2
fi
TIMEOUT_MS=${TLGEN_FUZZ_TIMEOUT_MS:-1000}
DT_MAXLEN=${TLGEN_FUZZ_DT_MAXLEN:-512}
SETS=${TLGEN_FUZZ_SETS:-$OPTION_SETS}

for tool in afl-fuzz afl-clang-fast++ afl-whatsup cmake timeout; do
    command -v "$tool" >/dev/null || { echo "fuzz/run.sh: $tool not found" >&2; exit 2; }
done

BIN_DIR=$WORK/afl-asan
SMALL_BIN_DIR=$WORK/afl-asan-small
echo "== building instrumented tlgen in $BIN_DIR"
build_tlgen "$BIN_DIR" "$(command -v afl-clang-fast++)" || exit 2
for set in $SETS; do
    if small_set "$set"; then
        echo "== building instrumented tlgen with a store of $SMALL_STORE_BYTES bytes in $SMALL_BIN_DIR"
        build_tlgen "$SMALL_BIN_DIR" "$(command -v afl-clang-fast++)" "$SMALL_STORE_BYTES" || exit 2
        break
    fi
done
# set_bin SET: the instrumented program the set runs.
set_bin() { if small_set "$1"; then echo "$SMALL_BIN_DIR/tlgen"; else echo "$BIN_DIR/tlgen"; fi; }

echo "== seeding"
make_seeds "$WORK/seeds"
echo "$(ls "$WORK/seeds" | wc -l) distinct seed grammars"

set_timeout_ms() { if trace_set "$1"; then echo $((TIMEOUT_MS * 2)); else echo "$TIMEOUT_MS"; fi; }

# Each set gets the seeds that its option set runs cleanly within the timeout: afl-fuzz
# refuses seeds that time out, and a seed that already fails is reported here.
seed_failures=0
for set in $SETS; do
    opts=$(set_options "$set") || exit 2
    in=$WORK/in-$set
    rm -rf "$in"
    mkdir -p "$in"
    secs=$(awk -v ms="$(set_timeout_ms "$set")" 'BEGIN { printf "%.3f", ms / 1000 }')
    for f in "$WORK"/seeds/*.tlg; do
        if trace_set "$set" && [ "$(wc -c <"$f")" -gt "$DT_MAXLEN" ]; then continue; fi
        run_one "$(set_bin "$set")" "$opts" "$f" "$secs"
        case $RUN_CLASS in
            ok | oom) cp "$f" "$in/" ;;
            timeout) ;;
            finding)
                echo "!! seed $(basename "$f") with options '$opts' fails:"
                show_run
                seed_failures=$((seed_failures + 1)) ;;
        esac
    done
    echo "set $set ($opts): $(ls "$in" | wc -l) seeds, timeout $(set_timeout_ms "$set") ms"
done

# The instances: one per set, then extra secondaries for the first two sets.
instances=()
for set in $SETS; do instances+=("$set:1"); done
n=2
while [ "${#instances[@]}" -lt "$JOBS" ]; do
    for set in default o; do
        [ "${#instances[@]}" -lt "$JOBS" ] && instances+=("$set:$n")
    done
    n=$((n + 1))
done
waves=$(( (${#instances[@]} + JOBS - 1) / JOBS ))
echo "== ${#instances[@]} afl-fuzz instances, $JOBS at a time, $SECONDS_PER_INSTANCE s each:" \
     "about $((waves * SECONDS_PER_INSTANCE)) s in all"

start_instance() {
    local set=${1%%:*} n=${1##*:} opts extra=()
    opts=$(set_options "$set")
    trace_set "$set" && extra=(-G "$DT_MAXLEN")
    mkdir -p "$WORK/out-$set"
    echo "   start $set$n: tlgen $opts @@ ($(date +%T))"
    # shellcheck disable=SC2086
    AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_TRY_AFFINITY=1 AFL_AUTORESUME=1 \
    AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_SKIP_CRASHES=1 \
    ASAN_OPTIONS=$AFL_ASAN_OPTIONS UBSAN_OPTIONS=$AFL_UBSAN_OPTIONS \
        afl-fuzz -i "$WORK/in-$set" -o "$WORK/out-$set" -S "$set$n" -x "$DICT" \
            -t "$(set_timeout_ms "$set")" -m none -V "$SECONDS_PER_INSTANCE" "${extra[@]}" \
            -- "$(set_bin "$set")" $opts @@ >"$WORK/out-$set/log-$set$n.txt" 2>&1 &
}

running=0
for inst in "${instances[@]}"; do
    if [ "$running" -ge "$JOBS" ]; then
        wait -n
        running=$((running - 1))
    fi
    start_instance "$inst"
    running=$((running + 1))
    sleep 2
done
wait

echo "== summary"
total_execs=0
for set in $SETS; do
    out=$WORK/out-$set
    [ -d "$out" ] || continue
    echo "-- set $set ($(set_options "$set"))"
    afl-whatsup -s -d "$out" 2>/dev/null | grep -E 'Total run time|Total execs|Cumulative speed|Pending items|Crashes saved'
    for stats in "$out"/*/fuzzer_stats; do
        [ -f "$stats" ] || continue
        e=$(awk -F' *: *' '$1 == "execs_done" { print $2 }' "$stats")
        total_execs=$((total_execs + ${e:-0}))
    done
done
echo "total executions: $total_execs"

echo "== crashes, rerun outside afl-fuzz"
faults=$seed_failures
for set in $SETS; do
    opts=$(set_options "$set")
    for f in "$WORK"/out-"$set"/*/crashes/id:*; do
        [ -f "$f" ] || continue
        run_one "$(set_bin "$set")" "$opts" "$f" 10
        case $RUN_CLASS in
            finding)
                faults=$((faults + 1))
                echo "FAULT: tlgen $opts $f (status $RUN_STATUS)"
                grep -m 3 -E 'ERROR|runtime error|SUMMARY|Assertion|abort' "$RUN_ERR" "$RUN_OUT" | sed 's/^/    /' ;;
            *) echo "not a fault ($RUN_CLASS): tlgen $opts $f" ;;
        esac
    done
done
hangs=$(ls "$WORK"/out-*/*/hangs/id:* 2>/dev/null | wc -l)
echo "$hangs inputs in hangs/: check them with fuzz/triage.sh hangs"
if [ "$faults" -gt 0 ]; then
    echo "$faults faulty inputs: minimize with afl-tmin and see fuzz/triage.sh"
    exit 3
fi
exit 0
