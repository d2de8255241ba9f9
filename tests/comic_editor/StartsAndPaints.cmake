# Starts the program PROGRAM, which quits after its first paint: it passes
# when the program told its first paint and then ended by itself with status
# 0. What the program writes on its standard error (a sanitizer's report)
# goes through to the test's output.
execute_process(COMMAND "${PROGRAM}" OUTPUT_VARIABLE output RESULT_VARIABLE result)
message("${output}")
if(NOT output MATCHES "first paint after [0-9]+ ms")
  message(FATAL_ERROR "${PROGRAM} did not tell its first paint")
endif()
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} ended with ${result}")
endif()
