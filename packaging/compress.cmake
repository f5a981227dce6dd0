# Compresses a documentation file as Debian wants it (gzip -9n: no name, no time stamp). A manual
# page gets the project's version put into its .TH line.
#   cmake -DIN=file -DOUT=file.gz -DVERSION=x.y.z -DGZIP=/bin/gzip -P compress.cmake
file(READ ${IN} text)
string(REGEX REPLACE "(\n\\.TH [^\n]*)\"spellcheck [0-9][0-9.]*\"" "\\1\"spellcheck ${VERSION}\""
       text "\n${text}")
string(SUBSTRING "${text}" 1 -1 text)
set(plain ${OUT}.tmp)
file(WRITE ${plain} "${text}")
execute_process(COMMAND ${GZIP} -9n -c ${plain} OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
file(REMOVE ${plain})
if(failed)
  message(FATAL_ERROR "gzip ${IN}: ${failed}")
endif()
