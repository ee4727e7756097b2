#!/usr/bin/env bash
# Builds the updater optimised, in its own tree build-bench/, and measures it on a virtual display
# against a virtual instrument at v1.20 on a private bus: the time from its start to its window
# being shown (the median of several starts), and its peak memory (largest resident set) during a
# whole update that scripts/drive-window.sh works through, from Update to Done.
# Usage: bench/run-window.sh [starts]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target arc4-update arc4_instrument arc4_window_start_bench

source bench/private-bus.sh build-bench/sim/program/arc4-instrument
plug_in arc4-bench --os-version 120
socket_of arc4-bench >/dev/null
log=$instrument_logs/arc4-bench
peak=$instrument_logs/peak

export QUARNEL_USB_BUS=$bus NO_AT_BRIDGE=1
updater=build-bench/programs/arc4-update/arc4-update
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    set -euo pipefail
    echo "== start to window shown"
    build-bench/bench/arc4_window_start_bench "$1" "$2"
    echo "== a whole update"
    scripts/drive-window.sh "$3" build-bench/screenshots /usr/bin/time -f %M -o "$4" "$1"
' bench "$updater" "${1:-5}" "$log" "$peak"
echo "peak memory of the updater during a whole update: $(cat "$peak") KiB (largest resident set)"
