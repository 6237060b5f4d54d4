# What `make install` and the Debian package put in place: what a sysop
# runs and reads, nothing for the developer. The programs in bin, their man
# pages (built here from scdoc sources) in share/man/man1, the README (the
# sysop's manual; docs/ is for developers and stays in the source tree), the
# copyright file and the changelog in share/doc/telward, and under its
# examples the files to copy: a logon script, the host-side script and the
# logon batch lines of a DOS board's node, the fail2ban filter for the
# system log's lines, and the sample board, plain and as a DOS board keeps
# it, each with the script that tries it. Then the package itself, through
# CPack.
include(GNUInstallDirs)

set(telward_programs telward telward-check)
set(telward_man_pages telward telward-check)

find_program(SCDOC scdoc REQUIRED)
find_program(GZIP gzip REQUIRED)
set(man_pages_built)
foreach(page ${telward_man_pages})
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.1.scd)
  set(output ${PROJECT_BINARY_DIR}/man/${page}.1)
  add_custom_command(OUTPUT ${output} ${output}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC} -DGZIP=${GZIP} -DSOURCE=${source} -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/render_man_page.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/render_man_page.cmake
    COMMENT "Rendering the man page ${page}(1)" VERBATIM)
  list(APPEND man_pages_built ${output}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages_built})

# The release history, compressed as Debian keeps it.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)

# Directories of the install get the usual modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS ${telward_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_pages_built} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES samples/logon.sh samples/telward-node1 samples/LOGON.BAT
              samples/try-sample-board.sh samples/try-dos-sample-board.sh
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The sample boards, written at build time (cmake/sample_board.cmake).
install(DIRECTORY ${PROJECT_BINARY_DIR}/sample-board ${PROJECT_BINARY_DIR}/sample-board-dos
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The fail2ban filter for the system log's lines, with a sample of them.
install(FILES examples/fail2ban/telward.conf examples/fail2ban/telward-sample.log
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/fail2ban)

# The Debian package: `make package` gives telward_VERSION_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telward)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "TELWARD developer <dev@telward.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen bulletin board callers against banned phone numbers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "TELWARD screens every caller of a bulletin board system against the
sysop's list of banned phone numbers. The board's logon script runs it
once per caller: it reads the caller from the board's files, compares
the caller's phone number with every line of the list, shows each hit on
the sysop's console, writes an incident report and a log entry, posts the
reports to the sysop in the board's message base and exits with status 1
for a banned caller. Its companion telward-check checks the setup, the
banned-number list and the incident log, and tries callers and numbers
without writing a file.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
