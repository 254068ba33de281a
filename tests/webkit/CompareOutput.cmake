# Runs PROBE (through RUN, the emulator of a cross build, when set) and fails
# unless it ends well and prints exactly the text of EXPECTED.
execute_process(COMMAND ${RUN} ${PROBE} OUTPUT_VARIABLE output RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROBE} ended with ${status}:\n${output}")
endif()
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${PROBE} printed\n${output}\ninstead of (${EXPECTED})\n${expected}")
endif()
