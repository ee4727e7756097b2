#!/usr/bin/env bash
# Sets everything up, builds, plugs a virtual Zenthe Arc 4 at OS v1.20 into a private bus and opens
# the updater's window on it. With a display the window is left to you; without one it runs on a
# virtual display, where scripts/drive-window.sh presses Update, keeps screenshots and presses
# Done. The instrument is unplugged at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh

bus=$(mktemp -d /tmp/arc4-run-XXXXXX)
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

echo "== plugging in a virtual Zenthe Arc 4 at OS v1.20 on the private bus $bus"
build/sim/program/arc4-instrument --bus "$bus" --name arc4-demo --os-version 120 \
    > >(tee "$log" | sed -u 's/^/    instrument: /') &
instrument_pid=$!
for _ in $(seq 50); do
    if grep -q '^ready ' "$log" 2>/dev/null; then
        break
    fi
    sleep 0.1
done

export QUARNEL_USB_BUS=$bus
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "== opening the updater's window on $DISPLAY; it is yours until you close it"
    build/programs/arc4-update/arc4-update
else
    shots=$PWD/build/screenshots
    echo "== no display: the window opens on a virtual one; screenshots go to $shots"
    NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
        scripts/drive-window.sh "$log" "$shots" build/programs/arc4-update/arc4-update
fi
