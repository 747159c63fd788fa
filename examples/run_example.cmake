# Runs one example program in a fresh folder that is also its HOME, XDG_CONFIG_HOME,
# XDG_STATE_HOME and TMPDIR; fails when the program does not exit with 0.
# Inputs (-D): EXAMPLE (the program), WORK_DIR (the folder, emptied first).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/config ${WORK_DIR}/state)
execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK_DIR}
                        XDG_CONFIG_HOME=${WORK_DIR}/config XDG_STATE_HOME=${WORK_DIR}/state
                        TMPDIR=${WORK_DIR} ${EXAMPLE}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXAMPLE} exited with ${rc}:\n${err}")
endif()
