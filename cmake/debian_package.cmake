# The Debian package built by `cpack -G DEB` (`make package`):
# veldrask_<version>_<arch>.deb with the program, its manual page, the
# README, the copyright file, the changelog and the sample log, its
# dependencies found by dpkg-shlibdeps.
set(VELDRASK_MAINTAINER "VELDRASK maintainers <maintainers@veldrask.org>")

# The changelog names the version it ships, so the two cannot drift apart.
file(STRINGS doc/changelog VELDRASK_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT VELDRASK_CHANGELOG_HEAD MATCHES "^veldrask \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "doc/changelog does not begin with version ${PROJECT_VERSION}")
endif()
set(VELDRASK_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${VELDRASK_CHANGELOG_GZ}
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/doc/changelog > ${VELDRASK_CHANGELOG_GZ}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/changelog
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${VELDRASK_CHANGELOG_GZ})

install(FILES README.md doc/copyright ${VELDRASK_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/access.log DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldrask)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELDRASK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive console tool for nginx access logs")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Loads nginx access logs in the combined format, one file or a directory of\n"
    "rotated logs, narrows the records with inclusion and exclusion filters on\n"
    "status, method, client address, time, user agent and URL path, shows tables,\n"
    "statistics and top-20 rankings, and exports the result as a CSV timeline for\n"
    "Timesketch. The dialogue is in German.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# zlib inflates the gzip rotations; dpkg-shlibdeps finds it too, named here
# so that the package says so whatever the build links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zlib1g")
include(CPack)
