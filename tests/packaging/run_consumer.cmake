# Installs the build tree into a fresh prefix, then builds and runs the client program in
# consumer/ against it twice: through find_package(bontaro) and through pkg-config (the
# compiler called directly with `pkg-config --cflags --libs bontaro`). Also checks that the
# manual page and the bash completion were installed and work.
# Inputs (-D): BUILD_DIR, WORK_DIR, CXX_COMPILER, BUILD_TYPE.
foreach(var BUILD_DIR WORK_DIR CXX_COMPILER BUILD_TYPE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_consumer.cmake: ${var} not given")
  endif()
endforeach()

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/consumer-build)
set(data ${WORK_DIR}/data)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${data})

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed include/bontaro/bontaro.h include/bontaro/datalayer/data_layer.h bin/bontaro
                  lib/cmake/bontaro/bontaroConfig.cmake lib/cmake/bontaro/bontaroConfigVersion.cmake
                  lib/pkgconfig/bontaro.pc share/man/man1/bontaro.1
                  share/bash-completion/completions/bontaro)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

get_filename_component(consumer_source ${CMAKE_CURRENT_LIST_DIR}/consumer ABSOLUTE)
run_step("configure consumer" ${CMAKE_COMMAND} -S ${consumer_source} -B ${consumer_build}
         -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
         -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run_step("build consumer" ${CMAKE_COMMAND} --build ${consumer_build} -j 4 --target consumer)
run_step("run consumer" ${CMAKE_COMMAND} -E env HOME=${data} XDG_CONFIG_HOME=${data}/config
         XDG_STATE_HOME=${data}/state TMPDIR=${data} ${consumer_build}/consumer ${data})
if(NOT step_output STREQUAL "RecordCount=3\n")
  message(FATAL_ERROR "consumer printed '${step_output}', expected 'RecordCount=3'")
endif()
message(STATUS "consumer: ${step_output}")

# The same program through pkg-config, as a Makefile-only project would build it.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run_step("pkg-config" ${PKG_CONFIG} --cflags --libs bontaro)
string(STRIP "${step_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
set(pc_binary ${WORK_DIR}/consumer-pkg-config)
run_step("build consumer with pkg-config" ${CXX_COMPILER} -std=c++20
         ${consumer_source}/main.cpp -o ${pc_binary} ${flags})
file(REMOVE_RECURSE ${data})
file(MAKE_DIRECTORY ${data})
run_step("run pkg-config consumer" ${CMAKE_COMMAND} -E env HOME=${data}
         XDG_CONFIG_HOME=${data}/config XDG_STATE_HOME=${data}/state TMPDIR=${data} ${pc_binary}
         ${data})
if(NOT step_output STREQUAL "RecordCount=3\n")
  message(FATAL_ERROR "pkg-config consumer printed '${step_output}', expected 'RecordCount=3'")
endif()

# The C++ example of README.md, compiled as it stands there.
if(DEFINED README)
  file(READ ${README} readme)
  string(FIND "${readme}" "```cpp\n" start)
  math(EXPR start "${start} + 7")
  string(SUBSTRING "${readme}" ${start} -1 readme)
  string(FIND "${readme}" "```" end)
  string(SUBSTRING "${readme}" 0 ${end} example)
  file(WRITE ${WORK_DIR}/readme_example.cpp "${example}")
  run_step("build the README example" ${CXX_COMPILER} -std=c++20 ${WORK_DIR}/readme_example.cpp
           -o ${WORK_DIR}/readme_example ${flags})
  file(REMOVE_RECURSE ${data})
  file(MAKE_DIRECTORY ${data})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${data} XDG_CONFIG_HOME=${data}/config
                          XDG_STATE_HOME=${data}/state TMPDIR=${data} ${WORK_DIR}/readme_example
                  WORKING_DIRECTORY ${data} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "Grace\nsaved\n")
    message(FATAL_ERROR "the README example exited ${rc}, printed '${out}' ${err}")
  endif()
endif()

# The manual page names every command of the installed tool; the completion completes them.
run_step("bontaro --help" ${prefix}/bin/bontaro --help)
file(READ ${prefix}/share/man/man1/bontaro.1 man)
string(REGEX MATCHALL "\n  [a-z][a-z-]*" commands "${step_output}")
foreach(command IN LISTS commands)
  string(STRIP "${command}" command)
  string(FIND "${man}" ".SS ${command}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page has no section for '${command}'")
  endif()
endforeach()
file(WRITE ${WORK_DIR}/complete.sh [=[
source "$1"
COMP_WORDS=(bontaro sh)
COMP_CWORD=1
_bontaro
echo "${COMPREPLY[*]}"
COMP_WORDS=(bontaro query db.mdb --so)
COMP_CWORD=3
_bontaro
echo "${COMPREPLY[*]}"
COMP_WORDS=(bontaro workgroup ad)
COMP_CWORD=2
_bontaro
echo "${COMPREPLY[*]}"
]=])
run_step("bash completion" bash ${WORK_DIR}/complete.sh
         ${prefix}/share/bash-completion/completions/bontaro)
if(NOT step_output STREQUAL "shell\n--sort\nadd-user\n")
  message(FATAL_ERROR
          "bash completion gave '${step_output}', expected 'shell', '--sort' and 'add-user'")
endif()
message(STATUS "pkg-config consumer, manual page and completion: fine")
