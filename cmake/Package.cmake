# `cpack -G DEB` in the build folder makes a Debian package of everything `cmake --install`
# installs, under /usr. The libraries it needs are found by dpkg-shlibdeps; what the program
# loads at run time without linking to it is listed by hand.
set(CPACK_PACKAGE_NAME didezo)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Corvane <info@corvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "join, split and check files, byte for byte")
set(CPACK_PACKAGE_DESCRIPTION
    "Didezo joins files: add any number of source files, choose one destination,
and the destination becomes the byte-for-byte concatenation of the sources,
in the order they were added. It offers the whole set when one part of a
numbered set is added, checks the join against checksum files beside it, and
leaves the destination as it was when a join fails. The window shows its
progress on the taskbar; didezo join does the same from a terminal.
didezo split splits a file into numbered parts with a checksum file that
sha256sum -c passes on the parts alone, and didezo verify checks parts and
files against the checksum files beside them. didezo mount shows numbered
parts as the one read-only file they join to, without writing it (FUSE).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvane <info@corvane.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.corvane.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's platform plugins show the window; the rest makes it look and read as designed,
# bash-completion loads the completion of the commands, and fuse3's fusermount3 lets a user
# other than root mount with didezo mount.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "shared-mime-info, hicolor-icon-theme, libqt6svg6, qt6-translations-l10n, fonts-liberation, bash-completion, fuse3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
