#!/usr/bin/env bash
# Configures and builds one build tree. Usage: build.sh [--sanitize | --thread | --windows]
# The plain tree is build/, the AddressSanitizer and UndefinedBehaviorSanitizer tree
# build-sanitize/, the ThreadSanitizer tree build-thread/, the Windows tree (cross-built with
# mingw-w64, cmake/mingw-w64.cmake) build-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
options=(-DCMAKE_BUILD_TYPE=Debug -DARC4_WERROR=ON)
case "${1:-}" in
  --windows)
    # What the build runs, it runs on this machine: the generators come from the plain tree,
    # configured as for a plain build so that its next build finds nothing changed.
    cmake -S . -B build "${options[@]}" >/dev/null
    cmake --build build -j"$(nproc)" --target arc4_image_generator arc4_art_generator
    # The cross-built libraries, from this machine's cache (scripts/windows/deps.sh).
    mapfile -t prefixes < <(scripts/windows/deps.sh)
    wx_config=$(find "${prefixes[@]}" -path '*/bin/wx-config' | head -1)
    dir=build-windows
    options+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake"
              "-DARC4_WINDOWS_PREFIXES=$(IFS=';' && echo "${prefixes[*]}")"
              -DwxWidgets_CONFIG_EXECUTABLE="$wx_config"
              -DARC4_HOST_BUILD="$PWD/build")
    ;;
  --sanitize)
    dir=build-sanitize
    options+=(-DARC4_SANITIZE=ON)
    ;;
  --thread)
    dir=build-thread
    options+=(-DARC4_TSAN=ON)
    ;;
esac

cmake -S . -B "$dir" "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
