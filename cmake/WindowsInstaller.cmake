# The Windows installer of the updater: `cpack -G NSIS` in the Windows build directory packs what
# `cmake --install` installs into arc4-update-<version>-win64.exe, an installer of NSIS (Debian's
# makensis) that puts the two programs and the licence into Program Files, gives the updater its
# Start-menu entry and leaves an uninstaller with its entry in Add/Remove Programs. The installer
# shows the licence before it installs. scripts/windows/installer.sh builds it as a release is
# built (docs/releasing.md).

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME arc4-update)
set(CPACK_PACKAGE_VENDOR Quarnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME arc4-update-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)

# The title of the installer's pages, the name in Add/Remove Programs and the folder in Program
# Files are the name the person knows the program by. The folder and the uninstaller's registry key
# carry no version, so that a later version installs where this one is, and the installer of a
# later version first removes the earlier one (asking, unless it runs silently).
set(arc4_installed_name "Zenthe Arc 4 OS Update")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${arc4_installed_name}")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY arc4-update)
set(CPACK_NSIS_PACKAGE_NAME "${arc4_installed_name}")
set(CPACK_NSIS_DISPLAY_NAME "${arc4_installed_name}")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

# Two lines at the head of the script, before anything is packed, where CPack's script puts
# CPACK_NSIS_DEFINES (CPack splits an option for makensis's command line at its spaces, so -X
# cannot carry them):
# - a 64-bit installer, for 64-bit programs: it runs on 64-bit Windows alone, as the programs do,
#   and neither the file system's nor the registry's redirection of 32-bit programs applies to it,
#   so Program Files is the 64-bit one and the Add/Remove entry is in the 64-bit view of the
#   registry;
# - no file times: makensis would keep the modification time of every file it packs, and those
#   that CPack stages and writes carry the time of the build, so that two builds of one commit
#   would differ in them. The installed files take the time they are installed at.
string(JOIN "\n" CPACK_NSIS_DEFINES "Target amd64-unicode" "SetDateSave off")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")

# The programs stand at the top of their folder, as Windows programs do. The Start menu has the
# updater (beside the uninstaller, which CPack's script always gives): not the virtual instrument,
# a program for a terminal, with options, not one to start from a menu.
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES arc4-update "${arc4_installed_name}")
set(CPACK_NSIS_INSTALLED_ICON_NAME arc4-update.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/resources/window/arc4-update-icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${CPACK_NSIS_MUI_ICON})

set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

include(CPack)
