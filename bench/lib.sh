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

# bench_grammars HERE WORK: every bench grammar of the folder HERE, made or copied, in WORK:
# the heavy ones, and the small finite languages of peers/ (a^n b^n c^n up to 60 made from
# sentences-heavy.sh as sentences-60)
bench_grammars() {
    for script in "$1"/*-heavy.sh; do sh "$script" > "$2/$(basename "$script" .sh).tlg"; done
    cp "$1"/*.tlg "$1"/peers/*.tlg "$2/"
    sed "s/^sentences up to i*\.\$/sentences up to $(head -c 60 /dev/zero | tr '\0' i)./" \
        "$2/sentences-heavy.tlg" > "$2/sentences-60.tlg"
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

# family_grammars HERE WORK: the grammars whose cost outgrew their output, each in WORK
# under its name, with the option it runs with in WORK/NAME.options (empty for none)
#   three-1600         X :: ; X i. and X X' X'' y : ok. over 1,600 i and a z: no output
#   right-300-o        a^n b^n c^n up to 300 with the count N :: i; i N., top down
#   ambiguous-17-o     A :: a; A A. and A y : ok. over 16 a and a z, top down
#   strings            every string over a and b, until the store's end
#   losing-6500        X :: x; X x., s x X : s X. and s x : t. over s and 6,500 x
#   sentences-N[-o]    a^n b^n c^n for every n up to N (sentences-heavy.sh), 300 and 600
family_grammars() {
    _marks() { head -c "$2" /dev/zero | tr '\0' "$1"; }
    _family() { printf '%s\n' "$3" > "$2/$1.options"; cat > "$2/$1.tlg"; }
    printf "X :: ; X i.\n.\nX X' X'' y : ok.\n.\n%sz.\n" "$(_marks i 1600)" | _family three-1600 "$2" ""
    sh "$1/sentences-heavy.sh" | sed 's/^N :: i; N i\./N :: i; i N./' | _family right-300-o "$2" -o
    printf 'A :: a; A A.\n.\nA y : ok.\n.\n%sz.\n' "$(_marks a 16)" | _family ambiguous-17-o "$2" -o
    printf 'X :: ; X a; X b.\n.\nw X : w X a; w X b.\n.\nw.\n' | _family strings "$2" ""
    printf 'X :: x; X x.\n.\ns x X : s X.\ns x : t.\n.\ns %s.\n' "$(_marks x 6500)" | _family losing-6500 "$2" ""
    for _bound in 300 600; do
        sh "$1/sentences-heavy.sh" |
            sed "s/^sentences up to i*\\.\$/sentences up to $(_marks i $_bound)./" > "$2/sentences-$_bound.tlg"
        printf '\n' > "$2/sentences-$_bound.options"
        cp "$2/sentences-$_bound.tlg" "$2/sentences-$_bound-o.tlg"
        printf '%s\n' -o > "$2/sentences-$_bound-o.options"
    done
}
