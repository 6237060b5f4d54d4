# The terminal helper that the tmux tests run inside a real terminal.
add_executable(telward_terminal_helper ${CMAKE_CURRENT_LIST_DIR}/helpers/terminal_helper.cpp)
target_include_directories(telward_terminal_helper PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(telward_terminal_helper PRIVATE tw_host)
if(TARGET test_host)
  add_dependencies(test_host telward_terminal_helper)
  target_include_directories(test_host PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(test_host PRIVATE
    TELWARD_TERMINAL_HELPER="$<TARGET_FILE:telward_terminal_helper>")
endif()
