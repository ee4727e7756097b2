#!/usr/bin/env bash
# Builds the soak benchmark and the instrument program optimised, in their own tree
# build-bench-usb/, and runs whole updates back to back against one virtual instrument on a
# private bus (restarts of 300 ms, just over the USB layer's 250 ms refresh debounce). Prints the
# time per update and the updater's descriptors, threads and memory after the first and the last.
# Usage: bench/run-soak.sh [updates]   (default 100)
set -euo pipefail
cd "$(dirname "$0")/.."

updates=${1:-100}

scripts/setup.sh
cmake -S . -B build-bench-usb -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench-usb -j"$(nproc)" --target arc4_instrument arc4_soak_bench

source bench/private-bus.sh build-bench-usb/sim/program/arc4-instrument
plug_in arc4-soak --boot-time 300 --quiet
socket_of arc4-soak >/dev/null

QUARNEL_USB_BUS="$bus" build-bench-usb/bench/arc4_soak_bench --updates "$updates"
