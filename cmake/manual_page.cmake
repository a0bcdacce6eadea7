# The manual page, compressed as Debian installs manual pages, into
# share/man/man1.
set(VELDRASK_MANUAL_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/doc/veldrask.1)
set(VELDRASK_MANUAL_PAGE_GZ ${CMAKE_CURRENT_BINARY_DIR}/veldrask.1.gz)
add_custom_command(
  OUTPUT ${VELDRASK_MANUAL_PAGE_GZ}
  COMMAND ${CMAKE_COMMAND} -E copy ${VELDRASK_MANUAL_PAGE} ${CMAKE_CURRENT_BINARY_DIR}/veldrask.1
  COMMAND gzip -9 -n -f ${CMAKE_CURRENT_BINARY_DIR}/veldrask.1
  DEPENDS ${VELDRASK_MANUAL_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(manual_page ALL DEPENDS ${VELDRASK_MANUAL_PAGE_GZ})
install(FILES ${VELDRASK_MANUAL_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
