# Installs the build tree into a fresh prefix, then configures, builds and runs the client
# project in consumer/ against it through find_package(bontaro).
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
                  lib/cmake/bontaro/bontaroConfig.cmake lib/cmake/bontaro/bontaroConfigVersion.cmake)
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
