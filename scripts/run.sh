#!/usr/bin/env bash
# Sets everything up, builds, and runs one whole update through the USB layer against a virtual
# instrument: the instrument program on a private bus, the terminal update on the same bus. The
# instrument is unplugged when the update has ended.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh

bus=$(mktemp -d /tmp/arc4-run-XXXXXX)
chmod 700 "$bus"
instrument_pid=
cleanup() {
    if [ -n "$instrument_pid" ]; then
        kill "$instrument_pid" 2>/dev/null || true
        wait "$instrument_pid" 2>/dev/null || true
    fi
    rm -rf "$bus"
}
trap cleanup EXIT

build/sim/program/arc4-instrument --bus "$bus" --name arc4-demo > >(sed -u 's/^/    instrument: /') &
instrument_pid=$!
for _ in $(seq 50); do
    if compgen -G "$bus/*.sock" >/dev/null; then
        break
    fi
    sleep 0.1
done

QUARNEL_USB_BUS="$bus" build/programs/console-update/arc4_console_update
