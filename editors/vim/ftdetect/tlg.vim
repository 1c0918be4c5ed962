" Grammars for tlgen are *.tlg files: they get the filetype tlg, and so its syntax and
" its settings.
autocmd BufRead,BufNewFile *.tlg setfiletype tlg
