# The install into a scratch prefix: the files and their modes, the
# installed programs run, the man pages render without a warning. The
# package and `make install DESTDIR=` are checked by `make package-test`.
add_test(NAME Install.IntoScratchPrefix
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/install_check.py prefix ${PROJECT_BINARY_DIR})
set_tests_properties(Install.IntoScratchPrefix PROPERTIES TIMEOUT 300)
