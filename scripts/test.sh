#!/usr/bin/env bash
# Runs every test. Usage: test.sh [--sanitize | --thread | --windows]
# With --sanitize the tests run built with AddressSanitizer and UndefinedBehaviorSanitizer; with
# --thread the tests of everything that runs threads (platform, USB layer, ports, the instrument
# on the bus, the update across processes, the window) run built with ThreadSanitizer. Both
# sanitizers are told of what they find inside the desktop's own libraries (scripts/*.supp). With
# --windows the tests of the Windows build (every folder but the benchmarks and fuzz targets) run under
# wine, and then the window program's whole update (scripts/windows/run-window.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh "$@"
scripts/build.sh "$@"

dir=build
filter=()
runner=()
case "${1:-}" in
  --sanitize)
    dir=build-sanitize
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
    ;;
  --thread)
    dir=build-thread
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp
    filter=(-L threads)
    ;;
  --windows)
    dir=build-windows
    runner=(scripts/windows/with-wine.sh "$PWD/build-windows/wine")
    ;;
esac
"${runner[@]}" ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "${filter[@]}"
# Then the window program as a person works it, on a display of its own: the whole update pressed
# through, with its screenshots kept in build-windows/screenshots/ (about 10 s).
if [ "${1:-}" = --windows ]; then
    scripts/windows/run-window.sh --built
fi
