# The Debian package of the updater: `cpack -G DEB` in the build directory packs what
# `cmake --install` installs, under /usr, into arc4-update_<version>_<architecture>.deb. Its
# maintainer scripts have udev read the rule again, where udev runs.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME arc4-update)
set(CPACK_PACKAGE_VENDOR Quarnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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

include(CPack)
