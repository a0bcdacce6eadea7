# The Debian package built by `cpack -G DEB` (`make package`):
# veldrask_<version>_<arch>.deb with the program, its manual page, the
# README and the copyright file, its dependencies found by dpkg-shlibdeps.
install(FILES README.md doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldrask)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VELDRASK developers <veldrask@example.org>")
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
