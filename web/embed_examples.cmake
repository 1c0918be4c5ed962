# embed_examples.cmake — writes OUTPUT, a script that defines TLGEN_EXAMPLES: the name
# and the text of each grammar EXAMPLES/*.tlg, in the order of their names. Every byte is
# written as an escape, so the page gets each grammar byte for byte, one character per
# byte.
set(script "// Made by web/embed_examples.cmake from examples/: do not edit.\nconst TLGEN_EXAMPLES = [\n")
file(GLOB grammars ${EXAMPLES}/*.tlg)
list(SORT grammars)
foreach(grammar ${grammars})
  get_filename_component(name ${grammar} NAME)
  file(READ ${grammar} bytes HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" text "${bytes}")
  string(APPEND script "  {name: \"${name}\", text: \"${text}\"},\n")
endforeach()
string(APPEND script "];\n")
file(WRITE ${OUTPUT} "${script}")
