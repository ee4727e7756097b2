#!/usr/bin/env bash
# The updater on the kernel's own USB stack: builds build/ (scripts/build.sh) and runs the terminal
# update against arc4-gadget inside scripts/guest.sh's machine (programs/tests/guest/). Exits
# non-zero when a test fails or when the machine cannot run them, with the reason.
# Usage: test-guest.sh [TEST]...   (descriptors update unplug power_cut permission idle; default all)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh
scripts/guest.sh --timeout 480 bash programs/tests/guest/gadget-tests.sh build "$@"
