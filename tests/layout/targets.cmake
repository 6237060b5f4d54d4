# The project's own layout: every source includes only the headers of the
# libraries its library links, as declared in CMakeLists.txt.
add_test(NAME include_edges
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/include_edges.cmake)
add_test(NAME include_edges_check
         COMMAND ${CMAKE_COMMAND} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/include_edges_cases
                 -DCHECK=${CMAKE_CURRENT_LIST_DIR}/include_edges.cmake
                 -P ${CMAKE_CURRENT_LIST_DIR}/include_edges_test.cmake)
# Who owns what: the table of docs/architecture.md held to the sources, and
# the check itself on small trees.
add_test(NAME ownership COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/ownership.py ${PROJECT_SOURCE_DIR})
add_test(NAME ownership_check COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/ownership.py --self-test)
