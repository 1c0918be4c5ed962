# lib.sh — what the bench scripts share: medians of repeated whole-process runs, the
# maximum resident memory of one run, and ratios. The caller sets runs (how many runs
# a figure takes) and limit (seconds after which a run is stopped).

# bench_folders HERE: top, the top of the tree that holds the bench folder HERE, and work,
# where the builds and the grammars go (BENCH_WORK, or /tmp/tlgen-bench), made if need be
bench_folders() {
    top=$(cd "$1/.." && pwd)
    work=${BENCH_WORK:-/tmp/tlgen-bench}
    mkdir -p "$work"
}

# build_current TOP WORK: the tree at TOP built in WORK/current, without its tests
build_current() {
    cmake -S "$1" -B "$2/current" -DCMAKE_BUILD_TYPE=Release -DTLGEN_TESTS=OFF > /dev/null
    cmake --build "$2/current" -j 4 > /dev/null
}

# bench_grammars HERE WORK: every bench grammar of the folder HERE, made or copied, in WORK
bench_grammars() {
    for script in "$1"/*-heavy.sh; do sh "$script" > "$2/$(basename "$script" .sh).tlg"; done
    cp "$1"/*.tlg "$2/"
}

# median SECONDS... : the median of the figures given
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# time_runs PROGRAM ARGS... : the median wall time of $runs runs, or >$limit
time_runs() {
    figures=""
    i=0
    while [ $i -lt "$runs" ]; do
        start=$(date +%s.%N)
        status=0
        timeout "$limit" "$@" > /dev/null 2>&1 || status=$?
        end=$(date +%s.%N)
        [ $status -eq 124 ] && { echo ">$limit"; return; }
        figures="$figures $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')"
        i=$((i + 1))
    done
    median $figures
}

# max_rss PROGRAM ARGS... : the maximum resident memory of one run, in MB, or ? without
# /usr/bin/time or when the run was stopped
max_rss() {
    [ -x /usr/bin/time ] || { echo "?"; return; }
    timeout "$limit" /usr/bin/time -v "$@" 2>&1 > /dev/null |
        awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024; found = 1 } END { if (!found) print "?" }'
}

ratio() {
    case $1 in
        ">"*) echo "$1 $2" | awk '{ sub(">", "", $1); printf ">%.1f", $1 / $2 }' ;;
        *) echo "$1 $2" | awk '{ if ($2 > 0) printf "%.1f", $1 / $2; else printf "-" }' ;;
    esac
}
