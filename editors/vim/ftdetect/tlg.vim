" Grammars for tlgen are *.tlg files.
autocmd BufRead,BufNewFile *.tlg setfiletype tlg
