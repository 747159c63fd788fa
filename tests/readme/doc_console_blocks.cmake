# Runs every ```console block of a guide, command by command in a fresh folder that holds the
# example database shop.mdb (made by "bontaro demo --db shop.mdb"), and compares what each
# command prints with what the guide shows. "$ bontaro ..." and "$ sqlite3 ..." lines are
# commands; the lines up to the next command are its output. A command that succeeds must
# print exactly that on standard output; one that fails must fail and show that text
# (standard output and error together hold it), so a documented refusal stays a refusal.
# Inputs (-D): TOOL, DOC, WORK_DIR.
foreach(var TOOL DOC WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "doc_console_blocks.cmake: ${var} not given")
  endif()
endforeach()
find_program(SQLITE3 sqlite3 REQUIRED)
get_filename_component(tool_dir ${TOOL} DIRECTORY)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(env HOME=${WORK_DIR} XDG_CONFIG_HOME=${WORK_DIR}/config XDG_STATE_HOME=${WORK_DIR}/state
        XDG_DATA_HOME=${WORK_DIR}/data LANG=C.UTF-8 LC_ALL=)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${TOOL} demo --db shop.mdb
                WORKING_DIRECTORY ${WORK_DIR} OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "bontaro demo failed (${rc})")
endif()

file(READ ${DOC} text)
# One list entry per line; semicolons in the text would split entries, so they are replaced.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(commands 0)
function(run_command line expected)
  string(REPLACE "<semicolon>" ";" expected "${expected}")
  string(REPLACE "<semicolon>" ";" line "${line}")
  # Through sh, so the line is read exactly as a user's shell reads it; "bontaro" is the
  # built tool, first on the PATH.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} PATH=${tool_dir}:/usr/bin:/bin sh -c
                          "${line}"
                  WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    if(NOT out STREQUAL expected)
      message(FATAL_ERROR "${DOC}: the command prints other text: ${line}\n--- guide:\n"
                          "${expected}--- program:\n${out}${err}")
    endif()
  else()
    string(STRIP "${expected}" shown)
    string(FIND "${out}${err}" "${shown}" at)
    if(shown STREQUAL "" OR at EQUAL -1)
      message(FATAL_ERROR "${DOC}: the command fails (${rc}) otherwise than shown: ${line}\n"
                          "--- guide:\n${expected}--- program:\n${out}${err}")
    endif()
  endif()
endfunction()

set(inside FALSE)
set(current "")
set(expected "")
foreach(line IN LISTS lines)
  if(NOT inside)
    if(line STREQUAL "```console")
      set(inside TRUE)
    endif()
    continue()
  endif()
  if(line MATCHES "^\\$ ((bontaro|sqlite3) .*)$" OR line STREQUAL "```")
    if(NOT current STREQUAL "")
      run_command("${current}" "${expected}")
      math(EXPR commands "${commands} + 1")
    endif()
    set(current "")
    set(expected "")
    if(line STREQUAL "```")
      set(inside FALSE)
    else()
      set(current "${CMAKE_MATCH_1}")
    endif()
  else()
    string(APPEND expected "${line}\n")
  endif()
endforeach()
if(commands LESS 3)
  message(FATAL_ERROR "only ${commands} commands found in ${DOC}")
endif()
message(STATUS "${DOC}: ${commands} commands print what the guide shows")
