#!/usr/bin/env bash
# Builds the Debian package as Debian builds its own, into OUT_DIR: in a tree of its own
# (build-package/, made anew), optimised, with the compiler and linker flags of dpkg-buildflags and
# every hardening feature it knows (fortify, stack protector, relro, now, PIE), and only what the
# package installs. Its times come from SOURCE_DATE_EPOCH, by default the time of the commit
# checked out, so that two builds of one commit give the same bytes (docs/releasing.md).
# Usage: package.sh OUT_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "Usage: $0 OUT_DIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
src=$PWD
# The package's folders take the mode of the folders that the build makes.
umask 022

source scripts/source-date.sh
# dpkg-buildflags maps the folder it runs in, the source, to "." in what the compiler writes.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
# CMake reads no CPPFLAGS: the preprocessor's flags (fortify) go with the compiler's, as Debian's
# own CMake builds pass them.
export CFLAGS="$(flags CFLAGS) $(flags CPPFLAGS)"
export CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)"
export LDFLAGS=$(flags LDFLAGS)

dir=$src/build-package
rm -rf "$dir"
# The build type None adds nothing to the flags above; the install step builds nothing more than
# the targets below, the tests among them left out.
cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=None -DARC4_WERROR=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
      -DCMAKE_STRIP="$src/scripts/package-strip.sh" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target arc4-update arc4_instrument arc4_manual_pages arc4_package_docs
(cd "$dir" && cpack -G DEB -B "$dir/cpack" >/dev/null)
cp "$dir"/cpack/arc4-update_*.deb "$out"/
