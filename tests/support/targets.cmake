# Helper targets of the shared test support: the fault injector, a preload
# library that fails one chosen system call, a small program that runs the
# host file layer under it, and the allocation failer, a preload library
# that fails one chosen memory request.
enable_language(C)

# A preloaded library must not bring a sanitizer runtime of its own.
function(tw_without_sanitizer target)
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "sanitize")
      set_target_properties(${target} PROPERTIES ${property} "${options}")
    endif()
  endforeach()
endfunction()

add_library(tw_fault_injector SHARED ${CMAKE_CURRENT_LIST_DIR}/fault_injector/fault_injector.c)
set_target_properties(tw_fault_injector PROPERTIES C_STANDARD 11 C_EXTENSIONS ON PREFIX "")
target_compile_options(tw_fault_injector PRIVATE -U_FORTIFY_SOURCE)
target_link_libraries(tw_fault_injector PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
tw_without_sanitizer(tw_fault_injector)

add_library(tw_allocation_failer SHARED ${CMAKE_CURRENT_LIST_DIR}/fault_injector/allocation_failer.c)
set_target_properties(tw_allocation_failer PROPERTIES C_STANDARD 11 C_EXTENSIONS ON PREFIX "")
target_link_libraries(tw_allocation_failer PRIVATE ${CMAKE_DL_LIBS})
tw_without_sanitizer(tw_allocation_failer)

add_executable(tw_fault_probe ${CMAKE_CURRENT_LIST_DIR}/fault_injector/probe.cpp)
target_link_libraries(tw_fault_probe PRIVATE tw_host)

target_compile_definitions(tw_test_support PUBLIC
  TELWARD_FAULT_INJECTOR="$<TARGET_FILE:tw_fault_injector>"
  TELWARD_FAULT_PROBE="$<TARGET_FILE:tw_fault_probe>"
  TELWARD_ALLOCATION_FAILER="$<TARGET_FILE:tw_allocation_failer>")
# The allocation failer cannot stand in for a sanitizer's allocator: the
# tests that need it know when the programs were built with one.
if(TELWARD_SANITIZE)
  target_compile_definitions(tw_test_support PUBLIC TELWARD_SANITIZED=1)
endif()
add_dependencies(tw_test_support tw_fault_injector tw_fault_probe tw_allocation_failer)

# The launcher that gives a run a system log and a journal of the test's
# own, in a private mount namespace (root only, as CI runs).
add_executable(tw_private_log ${CMAKE_CURRENT_LIST_DIR}/private_log/private_log.cpp)
target_compile_definitions(tw_test_support PUBLIC TELWARD_PRIVATE_LOG="$<TARGET_FILE:tw_private_log>")
add_dependencies(tw_test_support tw_private_log)
