" Settings for editing a grammar for tlgen: '#' starts a comment that runs to the end of
" the line, so comment commands and formatting use it.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1
setlocal comments=:# commentstring=#\ %s
let b:undo_ftplugin = 'setlocal comments< commentstring<'
