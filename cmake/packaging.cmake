# Installation and the Debian package of the bench tools.
#   cmake --install <build> [--prefix /usr/local]
#   cpack --config <build>/CPackConfig.cmake -G DEB
include(GNUInstallDirs)

# Installing and packaging take what the build made; they do not build the
# whole tree (tests included) again first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS macstamp macstamp-sim macstamp-ledger RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Debian policy: man pages compressed with gzip -9n (no name or time stamp, so
# the package builds the same every time), and the copyright file in the
# package's doc directory.
find_program(GZIP gzip REQUIRED)
set(_man_gz)
foreach(_page macstamp.1 macstamp-ledger.1)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${_page}.gz
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/${_page} > ${PROJECT_BINARY_DIR}/${_page}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${_page}
    COMMENT "Compressing the man page ${_page}")
  list(APPEND _man_gz ${PROJECT_BINARY_DIR}/${_page}.gz)
endforeach()
add_custom_target(man_page ALL DEPENDS ${_man_gz})
install(FILES ${_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/macstamp/examples
        FILES_MATCHING PATTERN "*.eep")

set(CPACK_PACKAGE_NAME macstamp)
set(CPACK_PACKAGE_VENDOR "macstamp authors")
set(CPACK_PACKAGE_CONTACT "macstamp authors <macstamp@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "program the MAC address into the serial EEPROM of PCI Ethernet controllers")
set(CPACK_PACKAGE_DESCRIPTION
    "macstamp writes each port's MAC address and an EEP template into the\n\
93C46/93C66 EEPROM of 8255x and 8254x PCI Ethernet controllers, and dumps\n\
the EEPROM back. It is a production bench tool, run as root with raw x86\n\
port I/O. macstamp-sim runs the same program on a simulated bench PC.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "macstamp authors <macstamp@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# The dependencies come from the shared libraries the programs are linked
# with (dpkg-shlibdeps), whether macstamp is built static or not.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
