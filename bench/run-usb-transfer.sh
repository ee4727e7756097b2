#!/usr/bin/env bash
# Builds the whole-transfer benchmark and the instrument program optimised, in their own tree
# build-bench-usb/, and runs the benchmark: two virtual instruments in update mode on a private
# bus, one for the updater's USB layer and one for the minimal client. The minimal client's
# instrument is listed under a class of its own, which the USB layer does not look for, so that
# only the minimal client opens it. Both are unplugged at the end.
#
# Usage: run-usb-transfer.sh [--one-core] [--runs N]
# --one-core runs the instruments and the benchmark on the first core alone, so that every
# hand-over between threads stays on one core, as the minimal client's round trips do.
set -euo pipefail
cd "$(dirname "$0")/.."

pin=()
if [ "${1:-}" = --one-core ]; then
    pin=(taskset -c 0)
    shift
fi

scripts/setup.sh
cmake -S . -B build-bench-usb -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench-usb -j"$(nproc)" --target arc4_instrument arc4_usb_transfer_bench

source bench/private-bus.sh build-bench-usb/sim/program/arc4-instrument

plug_in usb-side --update-mode --boot-time 0 --quiet
plug_in direct-side --update-mode --boot-time 0 --quiet --class 4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8bff
socket_of usb-side >/dev/null
direct=$(socket_of direct-side)

QUARNEL_USB_BUS="$bus" "${pin[@]}" build-bench-usb/bench/arc4_usb_transfer_bench --direct "$direct" "$@"
