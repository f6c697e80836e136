# Installing and packaging: the program with its manual pages, English (the
# default) and Russian, a user's README and the statement of terms, and for
# Windows the user's guide and the statement of terms with the notices of the
# code linked into progonka.exe. On Linux `cpack` makes a Debian package, for
# Windows a zip to unpack.
include(GNUInstallDirs)

set(SWEEP_MANUAL ${PROJECT_SOURCE_DIR}/doc/progonka.1)
set(SWEEP_MANUAL_RU ${PROJECT_SOURCE_DIR}/doc/ru/progonka.1)
set(SWEEP_GUIDE_WINDOWS ${PROJECT_SOURCE_DIR}/doc/ru/windows.1)
set(SWEEP_GUIDE ${PROJECT_BINARY_DIR}/doc/Руководство.txt)
set(SWEEP_COPYRIGHT ${PROJECT_SOURCE_DIR}/packaging/copyright)
set(SWEEP_NOTICES_WINDOWS ${PROJECT_SOURCE_DIR}/packaging/windows-notices)
set(SWEEP_TERMS ${PROJECT_BINARY_DIR}/doc/Лицензии.txt)
# What the linker put into the program, for the test that the notices name it all.
set(SWEEP_LINK_MAP ${PROJECT_BINARY_DIR}/progonka.map)
target_link_options(progonka PRIVATE LINKER:-Map=${SWEEP_LINK_MAP})

# The manual pages, the guide and the Debian changelog name the version they describe.
foreach(manual IN ITEMS ${SWEEP_MANUAL} ${SWEEP_MANUAL_RU} ${SWEEP_GUIDE_WINDOWS})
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
  if(SWEEP_SANITIZE)
    set_tests_properties(ManualPages.SayTheSameAndRenderCleanly
                         PROPERTIES ENVIRONMENT CHECK_PAGES_SANITIZED=1)
  endif()
  # The Windows guide, rendered here from its sources, is a Windows document
  # whose examples write what the Linux build writes under Windows-1251.
  add_test(NAME WindowsGuide.NamesNoLinuxThingAndItsExamplesRun
    COMMAND bash ${PROJECT_SOURCE_DIR}/doc/check_guide.sh $<TARGET_FILE:progonka>)
  set_tests_properties(WindowsGuide.NamesNoLinuxThingAndItsExamplesRun
                       PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

# The notices that go into the package name all the code of others linked in.
if(BUILD_TESTING AND NOT SWEEP_SANITIZE)
  if(WIN32)
    add_test(NAME Notices.NameTheCodeLinkedIn
      COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/linked_code.sh ${SWEEP_LINK_MAP}
              ${SWEEP_NOTICES_WINDOWS})
  else()
    add_test(NAME Notices.NameTheCodeLinkedIn
      COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/linked_code.sh ${SWEEP_LINK_MAP}
              ${SWEEP_COPYRIGHT} $<TARGET_FILE:progonka>)
  endif()
  set_tests_properties(Notices.NameTheCodeLinkedIn PROPERTIES TIMEOUT 60)
endif()

if(WIN32)
  # The guide for Windows users, rendered from its own source with the Russian
  # page's description of the computation, and the statement of terms with the
  # notices of the code linked in, both as Notepad opens them. They are unpacked
  # beside the program.
  find_program(SWEEP_GROFF groff REQUIRED)
  # windows_text(TEXT SCRIPT SOURCE...): TEXT written by cmake/SCRIPT from the sources.
  function(windows_text text script)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
      COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/${script} ${ARGN} ${text}
      DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/${script}
      COMMENT "Writing ${text} with cmake/${script}"
      VERBATIM)
  endfunction()
  windows_text(${SWEEP_GUIDE} guide.sh ${SWEEP_MANUAL_RU} ${SWEEP_GUIDE_WINDOWS})
  windows_text(${SWEEP_TERMS} terms.sh ${SWEEP_COPYRIGHT} ${SWEEP_NOTICES_WINDOWS})
  add_custom_target(sweep_guide ALL DEPENDS ${SWEEP_GUIDE} ${SWEEP_TERMS})
  install(TARGETS progonka RUNTIME DESTINATION .)
  install(FILES ${SWEEP_GUIDE} ${SWEEP_TERMS} DESTINATION .)
  # The guide's examples, run by wine's cmd, and the help that names the guide.
  if(BUILD_TESTING AND CMAKE_CROSSCOMPILING)
    add_test(NAME WindowsGuide.ExamplesRunUnderWine
      COMMAND bash ${PROJECT_SOURCE_DIR}/doc/check_guide.sh $<TARGET_FILE:progonka> ${SWEEP_GUIDE})
    set_tests_properties(WindowsGuide.ExamplesRunUnderWine PROPERTIES
      ENVIRONMENT "WINEDEBUG=-all;WINEPREFIX=${SWEEP_WINEPREFIX}" SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
else()
  # Symbols bound at start, so that the table of their addresses can be read-only.
  target_link_options(progonka PRIVATE LINKER:-z,now)
  install(TARGETS progonka RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${SWEEP_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${SWEEP_MANUAL_RU} DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
  install(FILES packaging/README ${SWEEP_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME progonka)
set(CPACK_PACKAGE_VENDOR "the progonka developers")
set(CPACK_PACKAGE_CONTACT "the progonka developers <progonka@example.org>"
    CACHE STRING "Maintainer of the packages: name and mail address")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "node values of a linear two-point problem by the Thomas algorithm")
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
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-staging.cmake)
endif()
include(CPack)
