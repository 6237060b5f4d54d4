# The lookup helper that the board tests run under the fault injector.
add_executable(tw_user_lookup ${CMAKE_CURRENT_LIST_DIR}/helpers/user_lookup.cpp)
target_link_libraries(tw_user_lookup PRIVATE tw_board)
if(TARGET test_board)
  add_dependencies(test_board tw_user_lookup)
  target_compile_definitions(test_board PRIVATE TELWARD_USER_LOOKUP="$<TARGET_FILE:tw_user_lookup>")
endif()
