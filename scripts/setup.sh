#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing. Safe to run again.
# Usage: setup.sh [--windows]: with --windows, also what the Windows build and its tests under wine
# need.
set -euo pipefail

packages=(
  g++ cmake make
  libgtest-dev libgmock-dev
  libbenchmark-dev
  libwxgtk3.2-dev
  libglib2.0-dev pkg-config zlib1g-dev
  xvfb xauth xdotool x11-apps x11-utils netpbm libx11-dev time
  dbus-daemon
  libgtk-3-dev  # the window's accessible names and roles, set on the toolkit's own widgets
  at-spi2-core python3-gi gir1.2-atspi-2.0  # the window's tests read its accessible tree over the accessibility bus
  desktop-file-utils groff-base  # the desktop entry's and the manual pages' checks
  dpkg-dev file  # cpack -G DEB: dpkg-shlibdeps finds the packages of the programs' libraries
  lintian devscripts  # the release package's checks: Debian's rules, and hardening-check on its programs
  libusb-1.0-0-dev umockdev libumockdev-dev  # the USB device emulated at the kernel's usbfs, for tests
  clang-14 libclang-rt-14-dev  # fuzz/run.sh: libFuzzer's runtime is only a recommendation of clang's
  qemu-system-x86  # scripts/guest.sh: the virtual machine whose kernel's own USB stack the updater meets
)
if [ "${1:-}" = --windows ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix  # the cross compiler, with std::thread
    googletest  # GoogleTest's sources, cross-built once per machine (scripts/windows/deps.sh)
    libz-mingw-w64-dev  # zlib for the toolkit's and libpng's Windows builds; the toolkit's source strips its own
    xz-utils  # unpacks Debian's source packages of the cross-built libraries (dpkg-source, of dpkg-dev)
    wine64  # runs the Windows tests
    nsis  # cpack -G NSIS: the Windows installer (makensis)
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
