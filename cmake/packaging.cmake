# Installation and the Debian package of the bench tools.
#   cmake --install <build> [--prefix /usr/local]
#   cpack --config <build>/CPackConfig.cmake -G DEB
include(GNUInstallDirs)

# Installing and packaging take what the build made; they do not build the
# whole tree (tests included) again first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The same modes whatever the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(_programs macstamp macstamp-sim macstamp-ledger)
install(TARGETS ${_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package) also drops the compiler's notes, which
# nothing at run time reads.
foreach(_p ${_programs})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${_p}\" COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endforeach()

# The man pages carry the release of project(). Debian policy: compressed
# with gzip -9n (no name or time stamp, so the package builds the same every
# time).
find_program(GZIP gzip REQUIRED)
set(MACSTAMP_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(_man_gz)
foreach(_page macstamp.1 macstamp-sim.1 macstamp-ledger.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${_page} ${MACSTAMP_MAN_DIR}/${_page} @ONLY)
  add_custom_command(OUTPUT ${MACSTAMP_MAN_DIR}/${_page}.gz
    COMMAND ${GZIP} -9n -c ${MACSTAMP_MAN_DIR}/${_page} > ${MACSTAMP_MAN_DIR}/${_page}.gz
    DEPENDS ${MACSTAMP_MAN_DIR}/${_page}
    COMMENT "Compressing the man page ${_page}")
  list(APPEND _man_gz ${MACSTAMP_MAN_DIR}/${_page}.gz)
endforeach()

# The changelog's newest entry names the release, which must be the one of
# project(), and the maintainer, who is the package's.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/changelog _changelog_head LIMIT_COUNT 1)
if(NOT _changelog_head MATCHES "^macstamp \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "docs/changelog begins with \"${_changelog_head}\"; "
                      "a release ${PROJECT_VERSION} needs its entry there first")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/changelog _changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- (.*>)  .*$" "\\1" MACSTAMP_MAINTAINER "${_changelog_trailer}")
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog
  COMMENT "Compressing the changelog")
add_custom_target(man_page ALL DEPENDS ${_man_gz} ${PROJECT_BINARY_DIR}/changelog.gz)

install(FILES ${_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/macstamp/examples
        FILES_MATCHING PATTERN "*.eep")
# bash-completion loads a program's completion by its name; one file serves
# all three.
foreach(_p ${_programs})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/macstamp.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${_p})
endforeach()

set(CPACK_PACKAGE_NAME macstamp)
set(CPACK_PACKAGE_VENDOR "macstamp authors")
set(CPACK_PACKAGE_CONTACT "${MACSTAMP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "program the MAC address into the serial EEPROM of PCI Ethernet controllers")
set(CPACK_PACKAGE_DESCRIPTION
    "macstamp writes each port's MAC address and an EEP template into the\n\
93C46/93C66 EEPROM of 8255x and 8254x PCI Ethernet controllers, and dumps\n\
the EEPROM back. It is a production bench tool, run as root with raw x86\n\
port I/O. macstamp-sim runs the same program on a simulated bench PC.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MACSTAMP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# The dependencies come from the shared libraries the programs are linked
# with (dpkg-shlibdeps), whether macstamp is built static or not.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package-time.cmake.in ${PROJECT_BINARY_DIR}/package-time.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package-time.cmake)
include(CPack)
