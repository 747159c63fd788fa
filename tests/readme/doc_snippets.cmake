cmake_minimum_required(VERSION 3.20)
# Compiles every ```cpp block of the guides in docs/ (syntax and types, against the library's
# headers), so that no guide shows code that does not compile. Each block becomes the body of
# a function of its own; the objects the guides refer to without declaring them (`layer`, the
# DataLayer of the guide) are declared once outside.
# Inputs (-D): DOCS (the docs folder), SOURCE_DIR, CXX_COMPILER, WORK_DIR.
foreach(var DOCS SOURCE_DIR CXX_COMPILER WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "doc_snippets.cmake: ${var} not given")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(GLOB guides ${DOCS}/*.md)
string(CONCAT unit "#include <cstdint>\n#include <iostream>\n#include <memory>\n\n"
       "#include \"bontaro/bontaro.h\"\n\n"
       "namespace {\nstd::shared_ptr<bontaro::DataLayer> layer = bontaro::DataLayer::Create();\n}\n\n")
set(count 0)
foreach(guide IN LISTS guides)
  file(READ "${guide}" text)
  get_filename_component(name ${guide} NAME_WE)
  string(MAKE_C_IDENTIFIER "${name}" name)
  while(TRUE)
    string(FIND "${text}" "```cpp\n" start)
    if(start EQUAL -1)
      break()
    endif()
    math(EXPR start "${start} + 7")
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "```" end)
    string(SUBSTRING "${text}" 0 ${end} block)
    string(SUBSTRING "${text}" ${end} -1 text)
    math(EXPR count "${count} + 1")
    # An include line of a block goes to the top of the unit, the rest into its function.
    string(REGEX REPLACE "#include [^\n]*\n" "" block "${block}")
    string(APPEND unit "[[maybe_unused]] void ${name}_${count}() {\n#line 1 \"${guide} block ${count}\"\n${block}}\n\n")
  endwhile()
endforeach()
file(WRITE ${WORK_DIR}/doc_snippets.cpp "${unit}")
execute_process(COMMAND ${CXX_COMPILER} -std=c++20 -fsyntax-only -Wall -I${SOURCE_DIR}
                        ${WORK_DIR}/doc_snippets.cpp
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a C++ block in docs/ does not compile:\n${err}")
endif()
message(STATUS "docs/: ${count} C++ blocks compile")
