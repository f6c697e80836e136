# Installing and packaging: the program with its Russian manual page and user's
# guide. On Linux `cpack` makes a Debian package, for Windows a zip to unpack.
include(GNUInstallDirs)

set(SWEEP_MANUAL ${PROJECT_SOURCE_DIR}/doc/sweep.1)
set(SWEEP_GUIDE ${PROJECT_BINARY_DIR}/doc/Руководство.txt)

# The manual page and the Debian changelog name the version they describe.
file(STRINGS ${SWEEP_MANUAL} manual_title REGEX "^\\.TH ")
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT manual_title MATCHES "\"sweep ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "doc/sweep.1 is not the manual of version ${PROJECT_VERSION}: ${manual_title}")
endif()
if(NOT changelog_top MATCHES "^sweep \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}")
endif()

# The guide for Windows users is the manual page rendered as plain text.
find_program(SWEEP_GROFF groff REQUIRED)
add_custom_command(OUTPUT ${SWEEP_GUIDE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/guide.sh ${SWEEP_MANUAL} ${SWEEP_GUIDE}
  DEPENDS ${SWEEP_MANUAL} ${PROJECT_SOURCE_DIR}/cmake/guide.sh
  COMMENT "Rendering the user's guide from doc/sweep.1"
  VERBATIM)
add_custom_target(sweep_guide ALL DEPENDS ${SWEEP_GUIDE})

if(WIN32)
  # What a Windows user unpacks: the program and the guide side by side.
  install(TARGETS sweep RUNTIME DESTINATION .)
  install(FILES ${SWEEP_GUIDE} DESTINATION .)
else()
  # Symbols bound at start, so that the table of their addresses can be read-only.
  target_link_options(sweep PRIVATE LINKER:-z,now)
  # The program speaks only Russian, so its Russian page is also the default one.
  install(TARGETS sweep RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${SWEEP_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${SWEEP_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
  install(FILES README.md ${SWEEP_GUIDE} packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME sweep)
set(CPACK_PACKAGE_VENDOR "the sweep developers")
set(CPACK_PACKAGE_CONTACT "the sweep developers <sweep@example.org>"
    CACHE STRING "Maintainer of the packages: name and mail address")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "two-point boundary-value problem solver using a finite-difference sweep")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME sweep-${PROJECT_VERSION}-win32)
  # Unzipped, the files come in one folder of that name.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Compressed manual pages and the changelog, as a Debian package holds them.
  set(CPACK_SWEEP_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
  set(CPACK_SWEEP_STRIP ${CMAKE_STRIP})
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-staging.cmake)
endif()
include(CPack)
