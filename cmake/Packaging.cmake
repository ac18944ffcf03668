# The Debian package of the client: `make package` (cpack in the build tree)
# writes vesk_<version>_<arch>.deb there from the same install rules as
# `cmake --install`, plus what a Debian package carries besides: the copyright
# file, the changelog and the manual pages.

include(GNUInstallDirs)

# Installed directories are world-readable whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Manual pages and the changelog ship gzipped, without a name or time stamp in
# the header, so that the same sources give the same package. The manual
# pages name the project's version.
set(VESK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VESK_GZIP_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${VESK_PACKAGING_DIR}/man/vesk.1 ${VESK_GZIP_DIR}/vesk.1 @ONLY)
configure_file(${VESK_PACKAGING_DIR}/man/vesk-cli.1 ${VESK_GZIP_DIR}/vesk-cli.1 @ONLY)
configure_file(${VESK_PACKAGING_DIR}/changelog ${VESK_GZIP_DIR}/changelog COPYONLY)
set(VESK_GZIPPED)
foreach(name vesk.1 vesk-cli.1 changelog)
  add_custom_command(
    OUTPUT ${VESK_GZIP_DIR}/${name}.gz
    COMMAND gzip -9nkf ${VESK_GZIP_DIR}/${name}
    DEPENDS ${VESK_GZIP_DIR}/${name}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND VESK_GZIPPED ${VESK_GZIP_DIR}/${name}.gz)
endforeach()
add_custom_target(vesk_gzipped_docs ALL DEPENDS ${VESK_GZIPPED})

install(FILES ${VESK_GZIP_DIR}/vesk.1.gz ${VESK_GZIP_DIR}/vesk-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VESK_PACKAGING_DIR}/copyright ${VESK_GZIP_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VENDOR "The vesk team")
set(CPACK_PACKAGE_CONTACT "vesk developers <vesk@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for a hi-res music service")
# Read here rather than named as CPACK_PACKAGE_DESCRIPTION_FILE, which CPack
# escapes as XML on its way into the control file.
file(READ ${VESK_PACKAGING_DIR}/description CPACK_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VESK_PACKAGING_DIR}/description)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vesk.github.io/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

include(CPack)
