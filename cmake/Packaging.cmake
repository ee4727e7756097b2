# The Debian package of the updater: `cpack -G DEB` in the build directory packs what
# `cmake --install` installs, under /usr, into arc4-update_<version>-<revision>_<architecture>.deb,
# with the copyright file and the changelog that Debian asks of every package. Its maintainer
# scripts have udev read the rule again, where udev runs. scripts/package.sh builds it as a
# release is built (docs/releasing.md).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME arc4-update)
set(CPACK_PACKAGE_VENDOR Quarnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The packaging's own count within one version of the program, raised when only the package
# changes; the package's version is <version>-<revision>, as Debian's packages of programs that
# are not Debian's own.
set(ARC4_DEBIAN_REVISION 1)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ARC4_DEBIAN_REVISION})
set(arc4_package_version ${PROJECT_VERSION}-${ARC4_DEBIAN_REVISION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OS updater for the Zenthe Arc 4 synthesizer")
# The long description, in lines of Debian's width.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Brings a Zenthe Arc 4 connected by USB to the operating system that the"
       "program carries: it reads the installed versions, restarts the instrument"
       "into its update mode, erases and writes the carried OS, restarts it and"
       "verifies the version it then reports."
       ""
       "The package holds the updater with its desktop entry and icon, the udev rule"
       "that lets the person at the computer open the maker's instruments, and"
       "arc4-instrument, a virtual instrument to try the updater on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(ARC4_PACKAGE_MAINTAINER "Quarnel <arc4-update@quarnel.invalid>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ARC4_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/desktop/postinst ${PROJECT_SOURCE_DIR}/desktop/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The libraries the programs were linked with, as dpkg-shlibdeps finds them (it needs file(1) to
# tell the programs apart); without it, Debian 12's names of the same.
find_program(ARC4_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(ARC4_FILE file)
if(ARC4_DPKG_SHLIBDEPS AND ARC4_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libgcc-s1, libstdc++6, libglib2.0-0, libwxbase3.2-1, libwxgtk3.2-1")
endif()

# The copyright file, in Debian's machine-readable form, and the changelog, compressed as Debian
# keeps it, where Debian looks for them. The changelog's first entry is the package's version: a
# new version of the program is released with an entry of its own.
file(STRINGS ${PROJECT_SOURCE_DIR}/desktop/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^arc4-update \\(${arc4_package_version}\\) ")
  message(FATAL_ERROR "desktop/changelog begins with '${changelog_top}', not with the package's version "
                      "${arc4_package_version}: give the version its entry")
endif()
set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/arc4-update)
add_custom_command(OUTPUT changelog.Debian.gz
                   COMMAND gzip -9 --no-name --stdout ${PROJECT_SOURCE_DIR}/desktop/changelog > changelog.Debian.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/desktop/changelog)
add_custom_target(arc4_package_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
install(FILES desktop/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${package_doc_dir})
# What lintian is told to leave, each tag with the reason beside it.
install(FILES desktop/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME arc4-update)

include(CPack)
