# assemble.cmake — puts the web folder OUT together from FILES (names separated by commas),
# the parts built in PARTS:
# in a folder beside it first, renamed to OUT only once every part is there, so that a
# failed build never leaves a folder that looks complete.
set(partial ${OUT}.partial)
file(REMOVE_RECURSE ${partial} ${OUT})
file(MAKE_DIRECTORY ${partial})
string(REPLACE "," ";" files "${FILES}")
foreach(file ${files})
  if(NOT EXISTS ${PARTS}/${file})
    message(FATAL_ERROR "The web folder lacks ${file}: a part of the build failed")
  endif()
  file(COPY ${PARTS}/${file} DESTINATION ${partial})
endforeach()
file(RENAME ${partial} ${OUT})
