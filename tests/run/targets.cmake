# The libFuzzer targets, one program per parser or whole-file reader; built
# only with clang and the sanitizers (`make fuzz` and `make fuzz-check` do
# this in build-fuzz):
#   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
#         -DTELWARD_SANITIZE=ON -DTELWARD_FUZZ=ON
#   cmake --build build-fuzz --target fuzz_targets
# The normal suite runs the same checks on seeded random input instead
# (fuzz_test.cpp) and replays the inputs kept in fuzz/corpus. The whole-file
# targets' seeds are written by make_fuzz_seeds into fuzz/seeds of the build.
option(TELWARD_FUZZ "Build the libFuzzer targets of the parsers (clang only)" OFF)
if(TELWARD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT TELWARD_SANITIZE)
    message(FATAL_ERROR "TELWARD_FUZZ needs clang and TELWARD_SANITIZE: "
                        "-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTELWARD_SANITIZE=ON")
  endif()
  # Coverage for the fuzzer in the code of the parsers and readers.
  foreach(library tw_pc tw_host tw_text tw_screening tw_board tw_report tw_msgbase tw_run tw_check)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  # The promises the targets check, built once for all of them.
  add_library(tw_fuzz_properties STATIC ${CMAKE_CURRENT_LIST_DIR}/parser_properties.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/file_properties.cpp)
  target_include_directories(tw_fuzz_properties PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(tw_fuzz_properties PUBLIC tw_test_support)
  add_executable(make_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz/make_fuzz_seeds.cpp)
  target_link_libraries(make_fuzz_seeds PRIVATE tw_fuzz_properties)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/fuzz/seeds/written
                     COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/fuzz/seeds
                     COMMAND make_fuzz_seeds ${CMAKE_BINARY_DIR}/fuzz/seeds
                     COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/fuzz/seeds/written
                     DEPENDS make_fuzz_seeds
                     COMMENT "Writing the whole-file fuzz targets' seeds")
  add_custom_target(fuzz_targets ALL DEPENDS ${CMAKE_BINARY_DIR}/fuzz/seeds/written)
  set(fuzz_targets split_caller_line board_config_line schedule_line node_line user_record line_matches
                   user_file message_base report_file incident_log banned_list screening_list current_caller
                   board_config)
  foreach(target ${fuzz_targets})
    add_executable(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_target.cpp)
    target_compile_definitions(fuzz_${target} PRIVATE TELWARD_FUZZ_TARGET="${target}")
    target_compile_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${target} PRIVATE tw_fuzz_properties)
    set_target_properties(fuzz_${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzz_targets fuzz_${target})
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
