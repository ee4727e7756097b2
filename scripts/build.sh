#!/usr/bin/env bash
# Configures and builds one build tree. Usage: build.sh [--sanitize]
# The plain tree is build/, the sanitizer tree build-sanitize/.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
options=(-DCMAKE_BUILD_TYPE=Debug -DARC4_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  options+=(-DARC4_SANITIZE=ON)
fi

cmake -S . -B "$dir" "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
