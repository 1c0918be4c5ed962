# tlgen.bash — completion for tlgen in bash: the letters of -d and -l, -o, the long
# options and their values, and grammars (*.tlg files and folders). Options come before
# the grammar's name, and tlgen takes one name at most, so nothing is offered after it.

# The long options. Those that take a value are listed again in _tlgen_values, which
# says what their value may be.
_tlgen_long_options='--help --version --check --lsp --explain --explain-number --explain-format --store --'

# _tlgen_values OPTION: whether OPTION takes its value from the next word (status 0) and,
# where its values are few, which (in COMPREPLY, for the word CUR).
_tlgen_values()
{
    case $1 in
        --explain | --explain-number) return 0 ;;
        --explain-format) COMPREPLY=($(compgen -W 'text dot json' -- "$cur")) ;;
        --store) COMPREPLY=($(compgen -W '20000000 64M 256M 1G 4G' -- "$cur")) ;;
        *) return 1 ;;
    esac
}

_tlgen_grammars()
{
    if declare -F _filedir > /dev/null; then
        _filedir tlg
    else
        compopt -o filenames 2> /dev/null
        mapfile -t COMPREPLY < <(compgen -f -X '!*.tlg' -- "$cur"; compgen -d -- "$cur")
    fi
}

_tlgen()
{
    local cur words cword
    if declare -F _init_completion > /dev/null; then
        _init_completion -n = || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    # A word of a dash and more is an option, up to "--"; anything else, a lone dash too,
    # names the input. The value of a long option is the word after it, unless the option
    # holds it behind an equals sign.
    local i ended=""
    for ((i = 1; i < cword; i++)); do
        if [[ -n $ended || ${words[i]} != -?* ]]; then
            return 0
        elif [[ ${words[i]} == -- ]]; then
            ended=yes
        elif [[ ${words[i]} == --* && ${words[i]} != *=* ]] && _tlgen_values "${words[i]}"; then
            ((i++))
        fi
    done
    # What _tlgen_values offered for the values passed over is not for this word.
    COMPREPLY=()
    local previous=${words[cword - 1]}
    if [[ -z $ended && $cword -gt 1 && $previous == --* && $previous != *=* ]] &&
        _tlgen_values "$previous"; then
        return 0
    fi
    local letter
    if [[ -n $ended ]]; then
        _tlgen_grammars
        return 0
    fi
    case $cur in
        --*=*)
            local option=${cur%%=*}
            cur=${cur#*=}
            _tlgen_values "$option"
            ;;
        --*) COMPREPLY=($(compgen -W "$_tlgen_long_options" -- "$cur")) ;;
        -d*)
            # The trace letters combine: offer each one not yet written.
            for letter in G I M P S T s; do
                [[ ${cur:2} == *"$letter"* ]] || COMPREPLY+=("$cur$letter")
            done
            ;;
        -l*) COMPREPLY=($(compgen -W '-lN -lW -lE' -- "$cur")) ;;
        -*) COMPREPLY=($(compgen -W "-d -lN -lW -lE -o $_tlgen_long_options" -- "$cur")) ;;
        *) _tlgen_grammars ;;
    esac
}
complete -F _tlgen tlgen
