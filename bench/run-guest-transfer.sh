#!/usr/bin/env bash
# Builds the instrument as a USB gadget and the whole-transfer benchmark on the system's USB
# optimised, in their own tree build-bench-guest/, and runs them in scripts/guest.sh's machine:
# arc4-gadget in update mode with no boot time, presented through GadgetFS on the dummy controller,
# and the image transfer through the updater's USB layer beside a minimal client of libusb's
# synchronous bulk transfers, the two taking turns on the same device in one run. The guest runs
# under qemu's software emulation on two virtual processors, so that its figures compare with each
# other, not with the bus's on the host.
#
# Usage: run-guest-transfer.sh [--runs N]   (N transfers per side; default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

tree=build-bench-guest
if [ "${1:-}" = --in-guest ]; then
    shift
    device=/sys/bus/usb/devices/1-1
    log=$(mktemp)
    "$tree"/sim/gadget/arc4-gadget --update-mode --boot-time 0 --quiet > "$log" 2>&1 &
    gadget=$!
    trap 'kill "$gadget" 2>/dev/null; wait "$gadget" 2>/dev/null; rm -f "$log"' EXIT
    for _ in $(seq 200); do
        [ -e "$device/idVendor" ] && break
        sleep 0.05
    done
    if [ ! -e "$device/idVendor" ]; then
        echo "the gadget was not enumerated:" >&2
        cat "$log" >&2
        exit 1
    fi
    echo "guest: $(nproc) processors, $(uname -r); the gadget at $(cat "$device/speed") Mbit/s"
    "$tree"/bench/arc4_guest_transfer_bench "$@"
    exit
fi

scripts/setup.sh
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tree" -j"$(nproc)" --target arc4_gadget arc4_guest_transfer_bench
echo "host: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
scripts/guest.sh --timeout 900 bench/run-guest-transfer.sh --in-guest "$@"
