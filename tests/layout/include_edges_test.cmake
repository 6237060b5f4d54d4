# Runs include_edges.cmake on small project trees, each written fresh under
# WORK_DIR, and checks that it passes a tree that follows its edges and
# stops on each kind of fault with the fault named.
#
#   cmake -DWORK_DIR=<scratch> -DCHECK=<include_edges.cmake> -P include_edges_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failures 0)

# run_case(<name> <PASS|FAIL> <pattern of the output> <path> <text> ...):
# writes the tree, runs the check on it and compares.
function(run_case name expected pattern)
  set(tree "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${tree}")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs path text)
    file(WRITE "${tree}/${path}" "${text}")
  endwhile()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    set(outcome PASS)
  else()
    set(outcome FAIL)
  endif()
  if(NOT outcome STREQUAL expected OR NOT output MATCHES "${pattern}")
    message(NOTICE "include_edges_test: ${name}: expected ${expected} matching '${pattern}', got ${outcome}:\n${output}")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  endif()
endfunction()

set(two_libraries "telward_subsystem(low Threads::Threads)\ntelward_subsystem(high tw_low)\n")
set(low_header "src/low/low.h" "#pragma once\n")
set(high_header "src/high/high.h" "#pragma once\n")
set(high_source "src/high/high.cpp" "#include \"high/high.h\"\n\n#include <string>\n#include \"low/low.h\"\n")

run_case(follows PASS "2 files of 2 libraries follow"
         CMakeLists.txt "${two_libraries}" ${low_header} ${high_source})
run_case(includes_a_library_it_does_not_link FAIL
         "src/low/low.cpp includes \"high/high.h\", but tw_low does not link tw_high"
         CMakeLists.txt "${two_libraries}" ${low_header} ${high_header} ${high_source}
         src/low/low.cpp "#include \"low/low.h\"\n  #  include \"high/high.h\"\n")
run_case(links_a_library_it_does_not_include FAIL
         "tw_high links tw_low, but no file of src/high/ includes a header of it"
         CMakeLists.txt "${two_libraries}" ${low_header} ${high_header}
         src/high/high.cpp "#include \"high/high.h\"\n")
run_case(reaches_a_library_only_through_another FAIL
         "src/high/high.cpp includes \"low/low.h\", but tw_high does not link tw_low"
         CMakeLists.txt "telward_subsystem(low)\ntelward_subsystem(mid tw_low)\ntelward_subsystem(high tw_mid)\n"
         ${low_header} ${high_source}
         src/mid/mid.h "#include \"low/low.h\"\n"
         src/high/high.h "#include \"mid/mid.h\"\n")
run_case(links_in_a_cycle FAIL "the declared links form a cycle among: low, high"
         CMakeLists.txt "telward_subsystem(low tw_high)\ntelward_subsystem(high tw_low)\n"
         ${high_header} ${high_source} src/low/low.h "#include \"high/high.h\"\n")
run_case(has_an_undeclared_folder FAIL "src/extra/ is not declared as a library"
         CMakeLists.txt "${two_libraries}" ${low_header} ${high_source} src/extra/extra.h "#pragma once\n")
run_case(includes_a_header_without_its_folder FAIL "src/high/high.cpp includes \"high.h\", which names no library folder"
         CMakeLists.txt "${two_libraries}" ${low_header} ${high_header}
         src/high/high.cpp "#include \"high.h\"\n#include \"low/low.h\"\n")
run_case(declares_nothing FAIL "no telward_subsystem\\(\\) declarations"
         CMakeLists.txt "add_library(x STATIC x.cpp)\n" ${low_header})

if(failures GREATER 0)
  message(FATAL_ERROR "include_edges_test: ${failures} case(s) failed")
endif()
