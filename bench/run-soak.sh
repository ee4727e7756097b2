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

bus=$(mktemp -d /tmp/arc4-soak-bus-XXXXXX)
chmod 700 "$bus"
log=$bus.instrument.log
instrument_pid=
cleanup() {
    if [ -n "$instrument_pid" ]; then
        kill "$instrument_pid" 2>/dev/null || true
        wait "$instrument_pid" 2>/dev/null || true
    fi
    rm -rf "$bus" "$log"
}
trap cleanup EXIT

build-bench-usb/sim/program/arc4-instrument --bus "$bus" --name arc4-soak --boot-time 300 --quiet >"$log" &
instrument_pid=$!
for _ in $(seq 100); do
    grep -q '^ready ' "$log" && break
    sleep 0.05
done
grep -q '^ready ' "$log" || { echo "The instrument did not come on the bus." >&2; exit 1; }

QUARNEL_USB_BUS="$bus" build-bench-usb/bench/arc4_soak_bench --updates "$updates"
