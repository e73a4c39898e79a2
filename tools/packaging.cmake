# The Debian package: `cpack -G DEB` in the build folder. It holds what `cmake --install` puts
# under /usr: both programs, their man pages (compressed), the bash completion, the desktop entry,
# the icons, and the copyright and changelog Debian asks for.
set(LEDRA_MAINTAINER "Ledra maintainers <maintainers@ledra.dev>"
    CACHE STRING "The package's Maintainer field: name and project address")
set(LEDRA_HOMEPAGE "https://ledra.dev" CACHE STRING "The package's Homepage field")
set(CPACK_PACKAGE_NAME ledra)
set(CPACK_PACKAGE_VENDOR "Ledra")
set(CPACK_PACKAGE_CONTACT "${LEDRA_MAINTAINER}")
# The whole version the programs show, so that every build upgrades the one before.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(LEDRA_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read-only viewer for workstation usage logs")
# Lines of at most 80 characters, as Debian shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "Ledra checks and shows the usage logs of a pay-per-use workstation billing
system: every record line with its length field and checksum, in a 28-column
list. ledra-cli dumps, checks, totals and exports the records, follows a log
as it grows, and seals it. Nothing writes to a log.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LEDRA_HOMEPAGE}")
# Library dependencies come from the programs themselves; the windowing plug-ins are loaded at
# run time, so no library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")

# The copyright file (machine-readable form) and the changelog, compressed as Debian keeps it.
set(ledra_doc ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/copyright ${ledra_doc}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/changelog.in ${ledra_doc}/changelog.Debian
               @ONLY)
add_custom_command(OUTPUT ${ledra_doc}/changelog.Debian.gz
                   COMMAND gzip -9nf -k ${ledra_doc}/changelog.Debian
                   DEPENDS ${ledra_doc}/changelog.Debian)
add_custom_target(ledra_changelog ALL DEPENDS ${ledra_doc}/changelog.Debian.gz)
install(FILES ${ledra_doc}/copyright ${ledra_doc}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ledra)
include(CPack)
