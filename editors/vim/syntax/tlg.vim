" Vim syntax file for the two-level grammars that tlgen reads (*.tlg).
" It follows the reader: three sections, each closed by a point, a lexer that knows
" comments, escapes and metanotions with primes, and the refusals that show in the text.

if exists('b:current_syntax')
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

" Which section a point closes depends on everything before it.
syntax sync fromstart

" ---- Marks, wherever the reader reads --------------------------------------------------

" '#' to the end of the line; a '#' behind a backslash is a plain character.
syntax match tlgComment /#.*/
" The comment lines from the very first line on, each with '#' in its first column: the
" ones tlgen copies to its output.
syntax match tlgHeader /\%^\%(#.*\n\)*#.*/
" A backslash makes the next character, newline included, a plain character.
syntax match tlgEscape /\\\_./ contained
" ... except a byte above 127, which is refused like an unescaped one.
syntax match tlgBadEscape /\\[^\x00-\x7f]/ contained
" A capital letter with the apostrophes right behind it is one metanotion.
syntax match tlgMetanotion /\u'*/ contained
" An apostrophe that no capital letter has taken is dropped with an error.
syntax match tlgStrayPrime /'/
" Bytes other than tab, newline and 32 to 127 are dropped with an error; a carriage
" return right before a newline is dropped without one.
syntax match tlgBadByte /[^\t\r\x20-\x7f]\|\r\%($\)\@!/

syntax match tlgComma /,/ contained
syntax match tlgSemicolon /;/ contained
syntax match tlgColon /:/ contained
syntax match tlgPoint /\./ contained
" A colon where a right-hand side or the startwords are read ends the run.
syntax match tlgIllegalSeparator /:/ contained

syntax cluster tlgLayout contains=tlgComment,tlgStrayPrime,tlgBadByte
syntax cluster tlgNotion contains=@tlgLayout,tlgEscape,tlgBadEscape,tlgMetanotion,tlgManyPrimes

" ---- Metarules: X :: alternative; alternative. ... then a lone point ------------------

" A metarule must begin with a capital letter: anything else ends the run. The rest of
" such a rule, up to its point, is not taken for the metarules' lone point.
syntax region tlgBadMetarule matchgroup=tlgNotMetanotion start=/[^ \t\r#'A-Z.]\|\\\_./
      \ matchgroup=tlgPoint end=/\./ contains=@tlgNotion
syntax region tlgMetarule matchgroup=tlgMetaDefined start=/\u/ matchgroup=tlgPoint end=/\./
      \ contains=@tlgLayout,tlgDefinitionPrimes,tlgColonsMissing,tlgMetaColon
" The letter a metarule defines carries no primes.
syntax match tlgDefinitionPrimes /\%(\u\)\@<='\+/ contained
" Behind the letter come two colons and nothing else.
syntax match tlgColonsMissing /[^ \t\r#':.]/ contained
syntax region tlgMetaColon matchgroup=tlgMetaColons start=/:/ end=/\ze\./ contained
      \ contains=@tlgLayout,tlgColonsMissing,tlgMetaAlternatives
syntax region tlgMetaAlternatives matchgroup=tlgMetaColons start=/:/ end=/\ze\./ contained
      \ contains=@tlgNotion,tlgSemicolon,tlgPrimedMetanotion,tlgMetaComma,tlgMetaColonError
" Alternatives hold characters and metanotions without primes: no commas, no colons.
syntax match tlgPrimedMetanotion /\u'\+/ contained contains=tlgPrimesInMetarule
syntax match tlgPrimesInMetarule /'\+/ contained
" A mark holds 127 primes at most (wherever a metanotion may stand).
syntax match tlgManyPrimes /\u'\{128,}/ contained
syntax match tlgMetaComma /,/ contained
syntax match tlgMetaColonError /:/ contained

" ---- Hyperrules: left-hand side : notion, notion; notion. ... then a lone point -------

syntax region tlgHyperrules matchgroup=tlgSectionEnd start=/\./ end=/\%$/
      \ contains=@tlgLayout,tlgHyperLHS,tlgMissingColon,tlgHyperRHS,tlgSymbolRHS,tlgStartwords
" The left-hand side is one notion, ended by the colon; a comma, semicolon or point
" before it ends the run, also as the rule's first mark.
syntax region tlgHyperLHS start=/[^ \t\r#'.:,;]\@=/ end=/\ze:/
      \ matchgroup=tlgMissingColon end=/[,;.]/ contained contains=@tlgNotion
syntax match tlgMissingColon /[,;]/ contained
syntax region tlgHyperRHS matchgroup=tlgColon start=/:/ matchgroup=tlgPoint end=/\./ contained
      \ contains=@tlgNotion,tlgComma,tlgSemicolon,tlgIllegalSeparator
" A right-hand side that is a lone + or - makes the rule a symbol rule.
syntax match tlgSymbolRHS /:\%(\_s\|#.*\n\)*\\\=[+-]\%(\_s\|#.*\n\)*\./ contained
      \ contains=tlgComment,tlgColon,tlgSymbolSign,tlgPoint
syntax match tlgSymbolSign /\\\=[+-]/ contained

" ---- Startwords: notion, notion; notion. and nothing after it is read -----------------

syntax region tlgStartwords matchgroup=tlgSectionEnd start=/\./ end=/\%$/ contained
      \ contains=@tlgNotion,tlgComma,tlgSemicolon,tlgIllegalSeparator,tlgUnread
syntax region tlgUnread matchgroup=tlgSectionEnd start=/\./ end=/\%$/ contained

" ---- Colours ---------------------------------------------------------------------------

highlight default link tlgComment Comment
highlight default link tlgHeader Comment
highlight default link tlgUnread Comment
highlight default link tlgEscape SpecialChar
highlight default link tlgMetanotion Identifier
highlight default link tlgPrimedMetanotion Identifier
highlight default link tlgMetaDefined Type
highlight default link tlgMetaColons Operator
highlight default link tlgHyperLHS Function
highlight default link tlgColon Operator
highlight default link tlgComma Delimiter
highlight default link tlgSemicolon Delimiter
highlight default link tlgPoint Delimiter
highlight default link tlgSectionEnd Statement
highlight default link tlgSymbolSign Keyword
highlight default link tlgError Error
highlight default link tlgBadEscape tlgError
highlight default link tlgManyPrimes tlgError
highlight default link tlgStrayPrime tlgError
highlight default link tlgBadByte tlgError
highlight default link tlgIllegalSeparator tlgError
highlight default link tlgNotMetanotion tlgError
highlight default link tlgDefinitionPrimes tlgError
highlight default link tlgColonsMissing tlgError
highlight default link tlgPrimesInMetarule tlgError
highlight default link tlgMetaComma tlgError
highlight default link tlgMetaColonError tlgError
highlight default link tlgMissingColon tlgError

let b:current_syntax = 'tlg'
let &cpo = s:cpo_save
unlet s:cpo_save
