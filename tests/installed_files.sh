# installed_files.sh — sourced by the checks of an installation and of the packages:
# installed_files SOURCE lists, one a line and relative to the prefix, the files that
# installing the tree SOURCE must put where users and their tools look for them.
installed_files() {
    cat <<'END'
bin/tlgen
share/man/man1/tlgen.1.gz
share/doc/tlgen/copyright
share/doc/tlgen/changelog.gz
share/bash-completion/completions/tlgen
share/vim/vimfiles/syntax/tlg.vim
share/vim/vimfiles/ftdetect/tlg.vim
share/vim/vimfiles/ftplugin/tlg.vim
share/tlgen/vscode/package.json
share/tlgen/vscode/extension.js
share/tlgen/vscode/language-configuration.json
share/tlgen/vscode/syntaxes/tlg.tmLanguage.json
END
    for example in "$1"/examples/*.tlg; do
        echo "share/doc/tlgen/examples/${example##*/}"
    done
}

# installed_program_runs PREFIX: the installed program runs an installed example.
installed_program_runs() {
    "$1/bin/tlgen" "$1/share/doc/tlgen/examples/first.tlg" | grep -q ' sec: red light\.$'
}
