#!/usr/bin/env bash
# Builds the Windows installer, arc4-update-<version>-win64.exe, into OUT_DIR: in a tree of its own
# (build-installer/, made anew), cross-built with mingw-w64 against the cached libraries
# (scripts/windows/deps.sh), optimised, and only what the installer holds: the two programs. Its
# times come from SOURCE_DATE_EPOCH, by default the time of the commit checked out, and nothing of
# the folder it is built in or of the time it is built at reaches the programs, so that two builds
# of one commit give the same programs (docs/releasing.md).
# Usage: installer.sh OUT_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "Usage: $0 OUT_DIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/../.."
src=$PWD

source scripts/source-date.sh

dir=$src/build-installer
rm -rf "$dir"
# The generators of the carried image and of the window's pictures, built for this machine.
cmake -S "$src" -B "$dir/host" -DCMAKE_BUILD_TYPE=None >/dev/null
cmake --build "$dir/host" -j"$(nproc)" --target arc4_image_generator arc4_art_generator >/dev/null

mapfile -t prefixes < <(scripts/windows/deps.sh)
wx_config=$(find "${prefixes[@]}" -path '*/bin/wx-config' | head -1)
# The source folder, build-installer/ within it, and the folder of the cached libraries, whose
# headers the toolkit's assertions name, are "." in what the compiler writes. The time in the
# programs' headers, which the linker writes and the strip before packing writes again, is
# SOURCE_DATE_EPOCH: Debian's mingw-w64 binutils take it from there.
cache=$(dirname "${prefixes[0]}")
export CFLAGS="-O2 -ffile-prefix-map=$src=. -ffile-prefix-map=$cache=."
export CXXFLAGS=$CFLAGS
cmake -S "$src" -B "$dir/windows" -DCMAKE_BUILD_TYPE=None -DARC4_WERROR=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
      -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
      "-DARC4_WINDOWS_PREFIXES=$(IFS=';' && echo "${prefixes[*]}")" \
      -DwxWidgets_CONFIG_EXECUTABLE="$wx_config" -DARC4_HOST_BUILD="$dir/host" >/dev/null
cmake --build "$dir/windows" -j"$(nproc)" --target arc4-update arc4_instrument
(cd "$dir/windows" && cpack -G NSIS -B "$dir/cpack" >/dev/null)

# Two builds on one machine share the cache, so comparing them cannot show a folder of the machine
# that a program keeps: the programs as packed are held to naming neither the source folder nor
# the cache's.
for program in "$dir"/cpack/_CPack_Packages/win64/NSIS/arc4-update-*-win64/*.exe; do
    found=$(strings -a "$program" | grep -m 3 -F -e "$src" -e "$cache" || true)
    if [ -n "$found" ]; then
        echo "installer.sh: $(basename "$program") names folders of the machine that built it, among them:" >&2
        echo "$found" >&2
        exit 1
    fi
done
cp "$dir"/cpack/arc4-update-*-win64.exe "$out"/
