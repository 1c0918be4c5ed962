" vim_check.vim — run by `vim -es` with the source tree in $TLGEN_SOURCE: loads tlgen's
" Vim files from editors/vim, opens each grammar of tests/editors/places.txt as a user
" would, checks the highlight group at each place, and writes the failures to $TLGEN_REPORT.
set nocompatible encoding=utf-8 fileencodings=ucs-bom,utf-8,latin1
let s:source = $TLGEN_SOURCE
let &runtimepath = s:source . '/editors/vim,' . &runtimepath
filetype plugin on
syntax on

let s:failures = []
let s:checked = 0

function! s:Decode(text) abort
  return substitute(a:text, '\\x\(\x\x\)', '\=nr2char(str2nr(submatch(1), 16))', 'g')
endfunction

" The group a whole kind of scope must fall back on, whatever the tlg group is called.
function! s:LinkedGroup(scope) abort
  if a:scope =~# '^invalid\.' | return 'Error' | endif
  if a:scope =~# '^comment\.' | return 'Comment' | endif
  return ''
endfunction

" Each character of the text at line, column must be highlighted with the group.
function! s:CheckPlace(where, line, column, text, group, scope) abort
  let content = getline(a:line)
  if strcharpart(content, a:column - 1, strchars(a:text)) !=# a:text
    call add(s:failures, a:where . ': the line there reads ' . string(content))
    return
  endif
  for i in range(strchars(a:text))
    let id = synID(a:line, byteidx(content, a:column - 1 + i) + 1, 1)
    let name = synIDattr(id, 'name')
    if name !=# a:group
      call add(s:failures, a:where . ': character ' . (i + 1) . ' is ' . string(name) . ', not ' . a:group)
    endif
    let linked = s:LinkedGroup(a:scope)
    if linked !=# '' && synIDattr(synIDtrans(id), 'name') !=# linked
      call add(s:failures, a:where . ': ' . a:group . ' is not shown as ' . linked)
    endif
  endfor
  let s:checked += 1
endfunction

let s:opened = ''
for s:row in readfile(s:source . '/tests/editors/places.txt')
  if s:row =~# '^\s*$' || s:row =~# '^#'
    continue
  endif
  let [s:file, s:line, s:column, s:text, s:group, s:scope] = split(s:row)
  if s:file !=# s:opened
    let v:errmsg = ''
    execute 'edit! ' . fnameescape(s:source . '/' . s:file)
    let s:opened = s:file
    if v:errmsg !=# ''
      call add(s:failures, s:file . ': ' . v:errmsg)
    endif
    if &filetype !=# 'tlg' || &commentstring !=# '# %s'
      call add(s:failures, s:file . ': filetype ' . string(&filetype) . ', commentstring ' . string(&commentstring))
    endif
  endif
  let s:text = s:Decode(s:text)
  call s:CheckPlace(s:file . ':' . s:line . ':' . s:column . ' ' . string(s:text),
        \ str2nr(s:line), str2nr(s:column), s:text, s:group, s:scope)
endfor

call writefile(s:failures + [s:checked . ' places checked, ' . len(s:failures) . ' failures'], $TLGEN_REPORT)
if empty(s:failures)
  qall!
endif
cquit!
