# One short capture under valgrind's memcheck: any memory error, or memory lost at exit, fails.
# The module streams as fast as it is read, so the slow-down cannot overflow its buffer.
# -D VALGRIND, TOOL, SCENARIO, TOOL_ARGS (blank-separated words), WORK_DIR
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(READ ${SCENARIO} scenario_text)
file(WRITE ${WORK_DIR}/scenario.txt "${scenario_text}\npacing as_fast_as_read\n")
set(ENV{E502_SIM_SCENARIO} ${WORK_DIR}/scenario.txt)
separate_arguments(words UNIX_COMMAND "${TOOL_ARGS}")
execute_process(
  COMMAND ${VALGRIND} --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect
          --errors-for-leak-kinds=definite,indirect ${TOOL} ${words}
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "memcheck of ${TOOL} ${TOOL_ARGS}: exit status ${status}\n${err}")
endif()
if(NOT out MATCHES "\nCaptured ")
  message(FATAL_ERROR "${TOOL} ${TOOL_ARGS} did not finish its capture:\n${out}\n${err}")
endif()
