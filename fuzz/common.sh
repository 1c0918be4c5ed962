# Shared pieces of fuzz/run.sh, fuzz/smoke.sh and fuzz/triage.sh (sourced, bash).
#
# FUZZ_DIR    this folder
# REPO        the repository root
# WORK        where builds, seeds and fuzzer output go (TLGEN_FUZZ_WORK, default fuzz/.build,
#             which git ignores)

FUZZ_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(cd "$FUZZ_DIR/.." && pwd)
WORK=${TLGEN_FUZZ_WORK:-$FUZZ_DIR/.build}
DICT=$FUZZ_DIR/tlgen.dict

# The option sets every campaign covers: a name (used for folders) and the options.
# The sets small and small-o run a build whose store is SMALL_STORE_BYTES, so that small
# inputs reach the store's end, its growth and the closing up of the queue. Two more can
# be asked for (TLGEN_FUZZ_SETS): oT, the traces of the top-down recognizer, and dAll,
# every other trace and dump.
OPTION_SETS="default o lN dT small small-o"
SMALL_STORE_BYTES=2048
set_options() {
    case $1 in
        default | small) echo "" ;;
        o | small-o) echo "-o" ;;
        lN) echo "-lN" ;;
        dT) echo "-dT" ;;
        oT) echo "-o -dT" ;;
        dAll) echo "-dGIMPSs" ;;
        *) echo "unknown option set $1" >&2; return 1 ;;
    esac
}
# small_set SET: the set runs the build with the small store.
small_set() { case $1 in small*) return 0 ;; *) return 1 ;; esac; }
# trace_set SET: the set prints traces, so its runs take longer and its inputs are kept short.
trace_set() { case $(set_options "$1") in *-d*) return 0 ;; *) return 1 ;; esac; }

# Sanitizer settings for runs outside afl-fuzz: a sanitizer report aborts (status 134) and
# is symbolized when a symbolizer is there; leaks are not reported (tlgen frees nothing on
# purpose); a failed allocation returns null, so tlgen's own "out of memory" path runs.
export ASAN_OPTIONS=${TLGEN_ASAN_OPTIONS:-abort_on_error=1:detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=1024:print_summary=1}
export UBSAN_OPTIONS=${TLGEN_UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}
# The same inside afl-fuzz, which insists on symbolize=0 and wants the signals left alone.
AFL_ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=1024:malloc_context_size=0:detect_odr_violation=0:handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0
AFL_UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:malloc_context_size=0:symbolize=0:handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0

# build_tlgen DIR COMPILER [STORE_BYTES]: a sanitizer build of tlgen in DIR with the given
# C++ compiler, and the given size of store (default: the program's own).
build_tlgen() {
    local dir=$1 cxx=$2 store=${3:-20000000}
    mkdir -p "$dir"
    if ! AFL_QUIET=1 cmake -S "$REPO" -B "$dir" -DTLGEN_SANITIZE=ON -DTLGEN_TESTS=OFF \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
            -DTLGEN_STORE_BYTES="$store" >"$dir/cmake.log" 2>&1 ||
       ! AFL_QUIET=1 cmake --build "$dir" -j "${BUILD_JOBS:-2}" >>"$dir/cmake.log" 2>&1; then
        cat "$dir/cmake.log" >&2
        echo "fuzz: building tlgen in $dir failed" >&2
        return 1
    fi
}

# make_seeds DIR: the small grammars of the tests and the examples (64 KiB at most),
# one file per distinct content, named after the case or the example.
make_seeds() {
    local dir=$1 f name sum
    rm -rf "$dir"
    mkdir -p "$dir"
    for f in "$REPO"/tests/cases/*/grammar.tlg "$REPO"/examples/*.tlg; do
        [ -f "$f" ] || continue
        [ "$(wc -c <"$f")" -le 65536 ] || continue
        case $f in
            */tests/cases/*) name=$(basename "$(dirname "$f")") ;;
            *) name=example-$(basename "$f" .tlg) ;;
        esac
        sum=$(cksum <"$f" | cut -d' ' -f1)
        [ -e "$dir/.sum-$sum" ] && continue
        : >"$dir/.sum-$sum"
        cp "$f" "$dir/$name.tlg"
    done
    rm -f "$dir"/.sum-*
}

# run_one BIN OPTIONS FILE SECONDS: runs tlgen once, standard output cut to its last 4 KiB,
# and sets RUN_CLASS to one of
#   ok        status 0 or 1 (a complete run or a fatal condition: both are allowed)
#   oom       abort right after tlgen's own "out of memory" line (allowed)
#   timeout   still running after SECONDS (an infinite grammar, or a hang: see triage.sh)
#   finding   a signal, a sanitizer report, an abort, or another exit status
# RUN_STATUS holds the exit status, RUN_OUT and RUN_ERR the files with the output.
RUN_OUT=$(mktemp /tmp/tlgen-fuzz-out.XXXXXX)
RUN_ERR=$(mktemp /tmp/tlgen-fuzz-err.XXXXXX)
trap 'rm -f "$RUN_OUT" "$RUN_ERR"' EXIT
run_one() {
    local bin=$1 opts=$2 file=$3 secs=$4
    # shellcheck disable=SC2086
    timeout -k 2 "$secs" "$bin" $opts "$file" 2>"$RUN_ERR" </dev/null | tail -c 4096 >"$RUN_OUT"
    RUN_STATUS=${PIPESTATUS[0]}
    if grep -q -E 'ERROR: (Address|Leak|Memory|Thread|UndefinedBehavior)Sanitizer|runtime error:|AddressSanitizer|SUMMARY: ' "$RUN_ERR"; then
        RUN_CLASS=finding
    elif [ "$RUN_STATUS" = 124 ] || [ "$RUN_STATUS" = 137 ]; then
        RUN_CLASS=timeout
    elif [ "$RUN_STATUS" = 0 ] || [ "$RUN_STATUS" = 1 ]; then
        RUN_CLASS=ok
    elif [ "$RUN_STATUS" = 134 ] && [ "$(tail -n 1 "$RUN_OUT")" = "out of memory" ]; then
        RUN_CLASS=oom
    else
        RUN_CLASS=finding
    fi
}

# show_input FILE: the input, printable, for a report (od -c keeps every byte visible).
show_input() {
    echo "---- input $1 ($(wc -c <"$1") bytes):"
    if LC_ALL=C grep -q -P '[^\x09\x0a\x20-\x7e]' "$1" 2>/dev/null; then
        od -A d -c "$1" | head -n 64
    else
        head -c 4096 "$1"
        echo
    fi
    echo "----"
}

# show_run: what the last run_one saw.
show_run() {
    echo "exit status $RUN_STATUS"
    echo "---- standard error (first 60 lines):"
    head -n 60 "$RUN_ERR"
    echo "---- standard output (end):"
    tail -n 5 "$RUN_OUT"
    echo "----"
}
