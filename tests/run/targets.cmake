# The libFuzzer targets of the parsers, one program per parser; built only
# with clang and the sanitizers:
#   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
#         -DTELWARD_SANITIZE=ON -DTELWARD_FUZZ=ON
# The normal suite runs the same checks on seeded random input instead
# (fuzz_test.cpp) and replays the inputs kept in fuzz/corpus.
option(TELWARD_FUZZ "Build the libFuzzer targets of the parsers (clang only)" OFF)
if(TELWARD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT TELWARD_SANITIZE)
    message(FATAL_ERROR "TELWARD_FUZZ needs clang and TELWARD_SANITIZE: "
                        "-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTELWARD_SANITIZE=ON")
  endif()
  # Coverage for the fuzzer in the code of the parsers.
  foreach(library tw_platform tw_common tw_screening tw_board tw_run)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  set(fuzz_targets split_caller_line board_config_line schedule_line node_line user_record line_matches)
  foreach(target ${fuzz_targets})
    add_executable(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_target.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/parser_properties.cpp)
    target_compile_definitions(fuzz_${target} PRIVATE TELWARD_FUZZ_TARGET="${target}")
    target_include_directories(fuzz_${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${target} PRIVATE telward_core)
    set_target_properties(fuzz_${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endif()

# The sample board's test runs the demo script, which needs the board writer.
if(TARGET test_run)
  add_dependencies(test_run make_sample_board)
endif()

# The posting's memory test measures a run's peak resident memory as
# bench/run does, through bench's spawner: started from that small process,
# the run's peak is its own, not the test program's.
if(TARGET test_run)
  add_executable(telward_test_spawn_timed ${PROJECT_SOURCE_DIR}/bench/spawn_timed.cpp)
  add_dependencies(test_run telward_test_spawn_timed)
  target_compile_definitions(test_run PRIVATE TELWARD_SPAWN_TIMED="$<TARGET_FILE:telward_test_spawn_timed>")
endif()
