# One static library per subsystem folder, so that a subsystem builds and tests on its own.
# Sources are found by glob; a new .cpp in a folder joins its module at the next build.
function(bontaro_module name)
  cmake_parse_arguments(M "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS M_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bontaro/${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(bontaro_${name} STATIC ${srcs})
  target_include_directories(bontaro_${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                                     $<INSTALL_INTERFACE:include>)
  target_link_libraries(bontaro_${name} PUBLIC ${M_DEPS})
endfunction()

# A test folder tests/<dir> becomes one GoogleTest executable test_<dir>.
function(bontaro_test_dir dir)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${dir} ${srcs})
  target_include_directories(test_${dir} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(test_${dir} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The run's PostgreSQL test server (tests/support/pg_server.h) is a CTest fixture.
  target_compile_definitions(test_${dir} PRIVATE
                             BONTARO_PG_STATE_FILE="${PROJECT_BINARY_DIR}/tests/pg_server.state"
                             BONTARO_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(test_${dir} DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "BONTARO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                  FIXTURES_REQUIRED bontaro_pg)
endfunction()
