#!/usr/bin/env bash
# Sets everything up, builds, and runs one whole update against a virtual instrument.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh
build/programs/console-update/arc4_console_update
