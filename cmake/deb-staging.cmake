# Run by CPack on the tree it is about to pack into the Debian package. Manual
# pages, the changelog and every other document over 4 KiB (the README) go in
# compressed as Debian does it, `gzip -9n` (no name, no time stamp, so the same
# sources give the same package); copyright stays as it is, where Debian wants it. The package's version
# has no Debian revision: it is a native package, whose changelog is changelog.gz.
# The program loses the sections that only say how it was built, as dh_strip does.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
find_program(GZIP gzip REQUIRED)

file(GLOB_RECURSE manuals LIST_DIRECTORIES false ${root}/share/man/*.1)
foreach(manual IN LISTS manuals)
  execute_process(COMMAND ${GZIP} -9nf ${manual} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(COPY_FILE ${CPACK_SWEEP_CHANGELOG} ${root}/share/doc/progonka/changelog)
execute_process(COMMAND ${GZIP} -9nf ${root}/share/doc/progonka/changelog COMMAND_ERROR_IS_FATAL ANY)
file(GLOB documents LIST_DIRECTORIES false ${root}/share/doc/progonka/*)
foreach(document IN LISTS documents)
  file(SIZE ${document} size)
  if(size GREATER 4096 AND NOT document MATCHES "/copyright$|\\.gz$")
    execute_process(COMMAND ${GZIP} -9nf ${document} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

execute_process(COMMAND ${CPACK_SWEEP_STRIP} --remove-section=.comment --remove-section=.note
                        ${root}/bin/progonka COMMAND_ERROR_IS_FATAL ANY)
