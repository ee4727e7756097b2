#!/usr/bin/env bash
# The updater's window under wine, worked through a whole update as on Linux (scripts/run.sh):
# builds the Windows tree, plugs arc4-instrument.exe at OS v1.20 into a private bus folder of wine's
# drive C:, and lets scripts/drive-window.sh press Update, keep the three screenshots
# (build-windows/screenshots/) and press Done on arc4-update.exe, all on the virtual display that
# scripts/windows/with-wine.sh starts for wine. Exits 0 only when the window ended through Done.
#
# Usage: run-window.sh            # builds first
#        run-window.sh --built    # the Windows tree is built already (the Windows stage's run)
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "${1:-}" != --built ]; then
    scripts/build.sh --windows
fi

# Inside with-wine.sh: the display and the wine server are up.
if [ "${ARC4_RUN_WINDOW_INNER:-}" != 1 ]; then
    ARC4_RUN_WINDOW_INNER=1 exec scripts/windows/with-wine.sh "$PWD/build-windows/wine" "$0" --built
fi

wine=$(command -v wine64 || dpkg -L wine64 | grep -m1 '/wine64$')
export WINEDEBUG=-all
# A folder that neither exists yet nor is anyone else's: the instrument makes it the user's alone.
name=arc4-run-$$
bus_unix=$WINEPREFIX/drive_c/$name
log=$(mktemp /tmp/arc4-run-window-XXXXXX.log)
instrument_pid=
cleanup() {
    if [ -n "$instrument_pid" ]; then
        kill "$instrument_pid" 2>/dev/null || true
        wait "$instrument_pid" 2>/dev/null || true
    fi
    rm -rf "$bus_unix" "$log"
}
trap cleanup EXIT
rm -rf "$bus_unix"
export QUARNEL_USB_BUS="C:\\$name"

echo "== plugging in a virtual Zenthe Arc 4 at OS v1.20 on the private bus $QUARNEL_USB_BUS"
"$wine" build-windows/sim/program/arc4-instrument.exe --bus "$QUARNEL_USB_BUS" --name arc4-demo --os-version 120 \
    > >(sed -u 's/\r$//' | tee "$log" | sed -u 's/^/    instrument: /') &
instrument_pid=$!
# The program's lines end in CR LF, as Windows writes text; they are kept with LF alone, as
# drive-window.sh reads them.
for _ in $(seq 100); do
    grep -q '^ready ' "$log" 2>/dev/null && break
    sleep 0.1
done

scripts/drive-window.sh "$log" "$PWD/build-windows/screenshots" "$wine" build-windows/programs/arc4-update/arc4-update.exe
