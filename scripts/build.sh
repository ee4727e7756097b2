#!/usr/bin/env bash
# Configures and builds one build tree. Usage: build.sh [--sanitize | --thread]
# The plain tree is build/, the AddressSanitizer and UndefinedBehaviorSanitizer tree
# build-sanitize/, the ThreadSanitizer tree build-thread/.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
options=(-DCMAKE_BUILD_TYPE=Debug -DARC4_WERROR=ON)
case "${1:-}" in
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
