# Runs every command line shown in docs/tool.md (the indented "    bontaro ..." lines) on the
# example database, so the guide never shows a command the tool refuses. Lines with a
# placeholder ("...") and the interactive shell are left out.
# Inputs (-D): TOOL, DOC, WORK_DIR.
foreach(var TOOL DOC WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "doc_commands.cmake: ${var} not given")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(env HOME=${WORK_DIR} XDG_CONFIG_HOME=${WORK_DIR}/config XDG_STATE_HOME=${WORK_DIR}/state
        XDG_DATA_HOME=${WORK_DIR}/data LANG=C.UTF-8)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${TOOL} demo --db shop.mdb
                WORKING_DIRECTORY ${WORK_DIR} OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "bontaro demo failed (${rc})")
endif()
file(STRINGS ${DOC} lines REGEX "^    bontaro ")
set(count 0)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line MATCHES "\\.\\.\\.|^bontaro shell")
    continue()
  endif()
  separate_arguments(argv UNIX_COMMAND "${line}")
  list(REMOVE_AT argv 0)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${TOOL} ${argv}
                  WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "docs/tool.md shows a command that fails (${rc}): ${line}\n${out}${err}")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
if(count LESS 3)
  message(FATAL_ERROR "only ${count} commands found in ${DOC}")
endif()
message(STATUS "docs/tool.md: ${count} commands run")
