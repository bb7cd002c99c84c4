# Installation and the Debian package of the bench tools.
#   cmake --install <build> [--prefix /usr/local]
#   cpack --config <build>/CPackConfig.cmake -G DEB
include(GNUInstallDirs)

# Installing and packaging take what the build made; they do not build the
# whole tree (tests included) again first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS macstamp macstamp-sim macstamp-ledger RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/macstamp.1 ${PROJECT_SOURCE_DIR}/docs/macstamp-ledger.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
# macstamp is static; macstamp-sim and macstamp-ledger need the C++ runtime and SQLite.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libsqlite3-0 (>= 3.35)")
set(CPACK_GENERATOR DEB)
include(CPack)
