# The Debian package: `cpack -G DEB` in the build folder. It holds what `cmake --install` puts
# under /usr: both programs, their man pages, the desktop entry and the icons.
set(CPACK_PACKAGE_NAME ledra)
set(CPACK_PACKAGE_VENDOR "Ledra")
set(CPACK_PACKAGE_CONTACT "Ledra maintainers <ledra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Read-only viewer for workstation usage logs")
set(CPACK_PACKAGE_DESCRIPTION
    "Ledra checks and shows the usage logs of a pay-per-use workstation billing system: every \
record line with its length field and checksum, in a 28-column list. ledra-cli dumps the \
records as CSV, TSV or JSON Lines and checks a log for wrong lines. Nothing writes to a log.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/ledra")
# Library dependencies come from the programs themselves; the windowing plug-ins are loaded at
# run time, so no library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
include(CPack)
