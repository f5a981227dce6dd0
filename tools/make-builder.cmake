# Writes OUT, the dictionary builder, from IN (tools/build-dict) with the lines RULES prints (the
# checker's word rules) in place of its marker line.
execute_process(COMMAND ${RULES} OUTPUT_VARIABLE rules RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${RULES} failed: ${status}")
endif()
file(READ ${IN} text)
set(marker "# @word-rules@\n")
string(FIND "${text}" "${marker}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${IN} has no line ${marker}")
endif()
string(REPLACE "${marker}" "${rules}" text "${text}")
file(WRITE ${OUT}.tmp "${text}")
file(CHMOD ${OUT}.tmp PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
file(RENAME ${OUT}.tmp ${OUT})
