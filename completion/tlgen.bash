# tlgen.bash — completion for tlgen in bash: the letters of -d and -l, -o, and grammars
# (*.tlg files and folders). Options come before the grammar's name, and tlgen takes one
# name at most, so nothing is offered after it.

_tlgen()
{
    local cur words cword
    if declare -F _init_completion > /dev/null; then
        _init_completion || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    # A word of a dash and more is an option; anything else, a lone dash too, names the
    # input.
    local i
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -?* ]] || return 0
    done
    local letter
    COMPREPLY=()
    case $cur in
        -d*)
            # The trace letters combine: offer each one not yet written.
            for letter in G I M P S T s; do
                [[ ${cur:2} == *"$letter"* ]] || COMPREPLY+=("$cur$letter")
            done
            ;;
        -l*) COMPREPLY=($(compgen -W '-lN -lW -lE' -- "$cur")) ;;
        -*) COMPREPLY=($(compgen -W '-d -lN -lW -lE -o' -- "$cur")) ;;
        *)
            if declare -F _filedir > /dev/null; then
                _filedir tlg
            else
                compopt -o filenames 2> /dev/null
                mapfile -t COMPREPLY < <(compgen -f -X '!*.tlg' -- "$cur"; compgen -d -- "$cur")
            fi
            ;;
    esac
}
complete -F _tlgen tlgen
