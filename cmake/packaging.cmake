# Installing: the program with its Russian manual page and user's guide.
include(GNUInstallDirs)

set(SWEEP_MANUAL ${PROJECT_SOURCE_DIR}/doc/sweep.1)
set(SWEEP_GUIDE ${PROJECT_BINARY_DIR}/doc/Руководство.txt)

# The manual page names the version it describes.
file(STRINGS ${SWEEP_MANUAL} manual_title REGEX "^\\.TH ")
if(NOT manual_title MATCHES "\"sweep ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "doc/sweep.1 is not the manual of version ${PROJECT_VERSION}: ${manual_title}")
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
  # The program speaks only Russian, so its Russian page is also the default one.
  install(TARGETS sweep RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${SWEEP_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${SWEEP_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
  install(FILES README.md ${SWEEP_GUIDE} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
