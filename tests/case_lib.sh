# case_lib.sh — what the end-to-end scripts share about a case folder (sourced, POSIX sh).
#
# A case folder holds one grammar and one or more runs of the program on it:
#   grammar.tlg       the grammar text (or make-grammar, a script that writes it)
#   stdin             present: the grammar is fed on standard input
#   cmd               one run: its arguments on one line, blank-separated; {g} is the
#                     grammar's path (without cmd the arguments are just {g}); what it
#                     must give is in expected/stdout, expected/stderr, expected/status
#   runs              several runs instead: one a line, a name and then the arguments;
#                     what each must give is in expected/<name>/
# In the arguments, {_} stands for a blank inside one argument (--explain the{_}cats).
# Processor times ("%8.2f sec") and printed addresses are masked before comparing.

# case_grammar DIR WORK: the path of the case's grammar, written into WORK if a script
# makes it.
case_grammar() {
    if [ -f "$1/make-grammar" ]; then
        sh "$1/make-grammar" > "$2/grammar.tlg" || return 1
        echo "$2/grammar.tlg"
    else
        echo "$1/grammar.tlg"
    fi
}

# case_runs DIR: the case's runs, one a line: the folder of its expected output (relative
# to DIR), then its arguments.
case_runs() {
    if [ -f "$1/runs" ]; then
        sed -n -E 's/^([^ #][^ ]*) *(.*)$/expected\/\1 \2/p' "$1/runs"
    elif [ -f "$1/cmd" ]; then
        printf 'expected %s\n' "$(cat "$1/cmd")"
    else
        echo 'expected {g}'
    fi
}

# case_run PROGRAM DIR GRAMMAR OUT ARGUMENTS: run the program as the case says, its
# standard output, standard error and status into OUT.stdout, OUT.stderr, OUT.status.
# With CASE_LIMIT set the run is stopped after that many seconds; with CASE_HEAD set only
# that many bytes of standard output are read, and the run ends when they have been; with
# CASE_PIPE set standard output goes through a pipe, not into a file.
case_run() {
    _program=$1 _dir=$2 _grammar=$3 _out=$4
    shift 4
    _arguments=$*
    set -f
    set --
    for _word in $_arguments; do
        [ "$_word" = '{g}' ] && _word=$_grammar
        case $_word in *'{_}'*) _word=$(printf '%s\n' "$_word" | sed 's/{_}/ /g') ;; esac
        set -- "$@" "$_word"
    done
    set +f
    _input=/dev/null
    [ -f "$_dir/stdin" ] && _input=$_grammar
    if [ -n "${CASE_HEAD:-}" ]; then
        ${CASE_LIMIT:+timeout "$CASE_LIMIT"} "$_program" "$@" < "$_input" 2> "$_out.stderr" |
            head -c "$CASE_HEAD" > "$_out.stdout"
    elif [ -n "${CASE_PIPE:-}" ]; then
        # Through a pipe instead of into a file; the status is the program's.
        { ${CASE_LIMIT:+timeout "$CASE_LIMIT"} "$_program" "$@" < "$_input" 2> "$_out.stderr"
          echo $? > "$_out.status"; } | cat > "$_out.stdout"
        return
    else
        ${CASE_LIMIT:+timeout "$CASE_LIMIT"} "$_program" "$@" < "$_input" > "$_out.stdout" 2> "$_out.stderr"
    fi
    echo $? > "$_out.status"
}

# mask FILE: the file with processor times and printed addresses masked.
mask() {
    LC_ALL=C sed -E \
        -e 's/ *[0-9]+\.[0-9][0-9] sec/ <T> sec/g' \
        -e 's/(_store_begin = |_store_ff = |_store_end = |nptr = |task at |; next at )[0-7]+/\1<ADDR>/g' \
        "$1"
}
