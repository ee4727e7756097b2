#!/usr/bin/env bash
# The updater on the kernel's own USB stack: builds build/ and build-thread/ (scripts/build.sh) and
# runs the terminal update against arc4-gadget inside scripts/guest.sh's machine
# (programs/tests/guest/), the ThreadSanitizer build's as well. Exits
# non-zero when a test fails or when the machine cannot run them, with the reason.
# Usage: test-guest.sh [TEST]...   (descriptors ms_os_descriptors update unplug no_come_back
#                                  power_cut permission held held_after_restart idle
#                                  thread_sanitizer; default all)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh
scripts/build.sh --thread
scripts/guest.sh --timeout 540 env THREAD_BUILD="$PWD/build-thread" bash programs/tests/guest/gadget-tests.sh build "$@"
