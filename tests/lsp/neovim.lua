-- neovim.lua — Neovim as the language server's client: the grammar in TLGEN_GRAMMAR is
-- opened with `tlgen --lsp` (TLGEN) attached, and what the client receives is written
-- to TLGEN_OUT: the diagnostics, the hover over a metanotion and over a notion, and the
-- definitions of both. Written for Neovim 0.7's interface, which later ones keep.
local out = {}
local function say(line) table.insert(out, line) end

vim.cmd('edit ' .. vim.fn.fnameescape(vim.env.TLGEN_GRAMMAR))
local client = vim.lsp.start_client({
  name = 'tlgen',
  cmd = { vim.env.TLGEN, '--lsp' },
  root_dir = vim.fn.fnamemodify(vim.env.TLGEN_GRAMMAR, ':h'),
})
vim.lsp.buf_attach_client(0, client)
if not vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20) then say('no diagnostics came') end
local diagnostics = vim.diagnostic.get(0)
table.sort(diagnostics, function(a, b) return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col) end)
for _, d in ipairs(diagnostics) do
  say(string.format('diagnostic %d:%d-%d:%d severity %d: %s', d.lnum + 1, d.col + 1, d.end_lnum + 1, d.end_col + 1,
                    d.severity, d.message))
end

local function ask(method, line, character)
  local params = { textDocument = { uri = vim.uri_from_bufnr(0) }, position = { line = line, character = character } }
  local answers = vim.lsp.buf_request_sync(0, method, params, 10000) or {}
  for _, answer in pairs(answers) do return answer.result end
end

local function say_hover(line, character)
  local hover = ask('textDocument/hover', line, character)
  say(string.format('hover %d:%d:', line + 1, character + 1))
  for _, text in ipairs(vim.split(hover and hover.contents.value or '(none)', '\n')) do say('  ' .. text) end
end

local function say_definition(line, character)
  local found = ask('textDocument/definition', line, character) or {}
  if found.uri then found = { found } end
  for _, location in ipairs(found) do
    say(string.format('definition of %d:%d: %s %d:%d', line + 1, character + 1,
                      vim.fn.fnamemodify(vim.uri_to_fname(location.uri), ':t'),
                      location.range.start.line + 1, location.range.start.character + 1))
  end
end

say_hover(2, 26)        -- the N of "verb N"
say_hover(2, 22)        -- the notion "verb N"
say_hover(3, 20)        -- the terminal "cat"
say_definition(2, 26)
say_definition(2, 22)
vim.fn.writefile(out, vim.env.TLGEN_OUT)
vim.lsp.stop_client(client)
vim.cmd('qall!')
