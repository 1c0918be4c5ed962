#!/bin/sh
# completion_check.sh SOURCE — the bash completion of SOURCE/completion/tlgen.bash offers
# the option letters before the grammar's name, grammars and folders, and nothing after
# the name: once on its own and once with bash-completion's helpers, where installed.
set -u
source=$1
command -v bash > /dev/null || { echo "skipped: bash not found"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tlgen-completion.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
mkdir "$work/grammars" && cd "$work" &&
    touch first.tlg "two words.tlg" notes.txt grammars/inner.tlg || exit 2

# A case: what must be offered, then the command line; its last word is the one being
# completed, and "_" stands for an empty one.
cases() {
    cat <<'END'
-- --check --explain --explain-format --explain-number --help --lsp --store --version -d -lE -lN -lW -o|tlgen -
-- --check --explain --explain-format --explain-number --help --lsp --store --version|tlgen --
--help|tlgen --h
--check|tlgen --c
--lsp|tlgen --l
first.tlg grammars two words.tlg|tlgen --check _
|tlgen --check first.tlg _
--explain --explain-format --explain-number|tlgen --ex
|tlgen --explain _
|tlgen --explain-number _
dot json text|tlgen --explain-format _
dot|tlgen --explain-format d
json|tlgen --explain-format=j
first.tlg grammars two words.tlg|tlgen --explain-format dot --explain x _
first.tlg grammars two words.tlg|tlgen --explain-number=2 _
--store|tlgen --st
1G 20000000 256M 4G 64M|tlgen --store _
64M|tlgen --store=6
first.tlg grammars two words.tlg|tlgen --store 64M _
first.tlg grammars two words.tlg|tlgen --store=64M _
first.tlg grammars two words.tlg|tlgen -- _
|tlgen -- first.tlg _
|tlgen --help first.tlg _
-dG -dI -dM -dP -dS -dT -ds|tlgen -d
-dGsI -dGsM -dGsP -dGsS -dGsT|tlgen -dGs
-lE -lN -lW|tlgen -l
-lW|tlgen -lW
-o|tlgen -o
first.tlg grammars two words.tlg|tlgen _
first.tlg grammars two words.tlg|tlgen -dG -o _
grammars/inner.tlg|tlgen grammars/
two words.tlg|tlgen two
|tlgen notes
|tlgen first.tlg _
|tlgen first.tlg -
|tlgen - _
END
}

# run LIBRARY: each case through _tlgen, in a bash that has sourced LIBRARY first (if any).
run() {
    cases | bash -c '
        [ -n "$1" ] && . "$1"
        . "$2"
        complete -p tlgen 2> /dev/null | grep -q -- "-F _tlgen" || echo "$3: _tlgen does not complete tlgen"
        while IFS="|" read -r wanted line; do
            read -r -a COMP_WORDS <<< "$line"
            [ "${COMP_WORDS[-1]}" = _ ] && COMP_WORDS[-1]=""
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE="${COMP_WORDS[*]}"
            COMP_POINT=${#COMP_LINE}
            COMPREPLY=()
            _tlgen tlgen "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            got=$(printf "%s\n" "${COMPREPLY[@]}" | sort | paste -s -d " " -)
            [ "$got" = "$wanted" ] ||
                echo "$3: completing \"${COMP_WORDS[COMP_CWORD]}\" in \"$line\" offers \"$got\", not \"$wanted\""
        done' bash "$1" "$source/completion/tlgen.bash" "$2"
}

failures=$(run "" "on its own")
library=/usr/share/bash-completion/bash_completion
if [ -f "$library" ]; then
    failures=$(printf '%s\n%s' "$failures" "$(run "$library" "with bash-completion")")
else
    echo "bash-completion not installed: checked on its own only"
fi
failures=$(printf '%s' "$failures" | sed '/^$/d')
[ -z "$failures" ] || { echo "$failures"; exit 1; }
echo "the completion offers what it should"
