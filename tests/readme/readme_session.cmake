# Runs the "bontaro" session shown in README.md, command by command in a fresh folder, and
# compares what each command prints with what the README shows. Lines "bontaro> X" after
# "$ bontaro shell ..." are fed to the shell as its input (without a terminal it prints no
# prompt, so they are not part of its expected output).
# Inputs (-D): TOOL, README, WORK_DIR.
foreach(var TOOL README WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "readme_session.cmake: ${var} not given")
  endif()
endforeach()
file(READ ${README} text)
string(FIND "${text}" "```console\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "README.md has no ```console block")
endif()
math(EXPR start "${start} + 11")
string(SUBSTRING "${text}" ${start} -1 text)
string(FIND "${text}" "```" end)
string(SUBSTRING "${text}" 0 ${end} session)
# One list entry per line; semicolons in the text would split entries, so they are replaced.
string(REPLACE ";" "<semicolon>" session "${session}")
string(REPLACE "\n" ";" lines "${session}")

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(env HOME=${WORK_DIR} XDG_CONFIG_HOME=${WORK_DIR}/config XDG_STATE_HOME=${WORK_DIR}/state
        XDG_DATA_HOME=${WORK_DIR}/data LANG=C.UTF-8 LC_ALL=)

set(commands 0)
function(run_command line expected input)
  string(REPLACE "<semicolon>" ";" line "${line}")
  string(REPLACE "<semicolon>" ";" expected "${expected}")
  string(REPLACE "<semicolon>" ";" input "${input}")
  separate_arguments(argv UNIX_COMMAND "${line}")
  list(REMOVE_AT argv 0)  # "bontaro"
  file(WRITE ${WORK_DIR}/stdin "${input}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${TOOL} ${argv}
                  WORKING_DIRECTORY ${WORK_DIR} INPUT_FILE ${WORK_DIR}/stdin
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "README command failed (${rc}): ${line}\n${err}")
  endif()
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "README command prints other text: ${line}\n--- README:\n${expected}"
                        "--- tool:\n${out}")
  endif()
endfunction()

set(current "")
set(expected "")
set(input "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\$ (bontaro .*)$")
    if(NOT current STREQUAL "")
      run_command("${current}" "${expected}" "${input}")
      math(EXPR commands "${commands} + 1")
    endif()
    set(current "${CMAKE_MATCH_1}")
    set(expected "")
    set(input "")
  elseif(line MATCHES "^bontaro> (.*)$")
    string(APPEND input "${CMAKE_MATCH_1}\n")
  else()
    string(APPEND expected "${line}\n")
  endif()
endforeach()
# The block ends with a line break, which made one empty line too many.
string(REGEX REPLACE "\n$" "" expected "${expected}")
run_command("${current}" "${expected}" "${input}")
math(EXPR commands "${commands} + 1")
message(STATUS "README session: ${commands} commands print what the README shows")
