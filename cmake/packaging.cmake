# Installing and packaging: the program with its manual pages, English (the
# default) and Russian, and for Windows the user's guide. On Linux `cpack` makes
# a Debian package, for Windows a zip to unpack.
include(GNUInstallDirs)

set(SWEEP_MANUAL ${PROJECT_SOURCE_DIR}/doc/progonka.1)
set(SWEEP_MANUAL_RU ${PROJECT_SOURCE_DIR}/doc/ru/progonka.1)
set(SWEEP_GUIDE_WINDOWS ${PROJECT_SOURCE_DIR}/doc/ru/windows.1)
set(SWEEP_GUIDE ${PROJECT_BINARY_DIR}/doc/Руководство.txt)

# The manual pages and the Debian changelog name the version they describe.
foreach(manual IN ITEMS ${SWEEP_MANUAL} ${SWEEP_MANUAL_RU})
  file(STRINGS ${manual} manual_title REGEX "^\\.TH ")
  if(NOT manual_title MATCHES "\"progonka ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "${manual} is not the manual of version ${PROJECT_VERSION}: ${manual_title}")
  endif()
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^progonka \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}")
endif()

# The two pages say the same, render within 80 and 60 columns without a warning,
# and what they and the head of README show of the program is what it does.
if(BUILD_TESTING AND NOT WIN32)
  add_test(NAME ManualPages.SayTheSameAndRenderCleanly
    COMMAND bash ${PROJECT_SOURCE_DIR}/doc/check_pages.sh $<TARGET_FILE:progonka>)
  set_tests_properties(ManualPages.SayTheSameAndRenderCleanly PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

if(WIN32)
  # The guide for Windows users is the Russian page rendered as plain text, with
  # what only they need. They unpack the program and the guide side by side.
  find_program(SWEEP_GROFF groff REQUIRED)
  add_custom_command(OUTPUT ${SWEEP_GUIDE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/guide.sh ${SWEEP_MANUAL_RU} ${SWEEP_GUIDE_WINDOWS}
               ${SWEEP_GUIDE}
    DEPENDS ${SWEEP_MANUAL_RU} ${SWEEP_GUIDE_WINDOWS} ${PROJECT_SOURCE_DIR}/cmake/guide.sh
    COMMENT "Rendering the user's guide from doc/ru/progonka.1"
    VERBATIM)
  add_custom_target(sweep_guide ALL DEPENDS ${SWEEP_GUIDE})
  install(TARGETS progonka RUNTIME DESTINATION .)
  install(FILES ${SWEEP_GUIDE} DESTINATION .)
else()
  # Symbols bound at start, so that the table of their addresses can be read-only.
  target_link_options(progonka PRIVATE LINKER:-z,now)
  install(TARGETS progonka RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${SWEEP_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${SWEEP_MANUAL_RU} DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
  install(FILES README.md packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME progonka)
set(CPACK_PACKAGE_VENDOR "the progonka developers")
set(CPACK_PACKAGE_CONTACT "the progonka developers <progonka@example.org>"
    CACHE STRING "Maintainer of the packages: name and mail address")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "finite-difference progonka for a linear second-order two-point problem")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME progonka-${PROJECT_VERSION}-win32)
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
  set(CPACK_SWEEP_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-staging.cmake)
endif()
include(CPack)
