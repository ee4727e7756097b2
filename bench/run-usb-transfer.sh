#!/usr/bin/env bash
# Builds the whole-transfer benchmark, the instrument program and the terminal update optimised,
# in their own tree build-bench-usb/, and runs, in one go:
#  1. the transfer side by side on two cores, with no link time: three virtual instruments in
#     update mode on a private bus, one for the updater's USB layer, one for the minimal client and
#     one for the minimal client with the system's hand-over (these two listed under a class of
#     their own, which the USB layer does not look for, so that only the minimal clients open
#     them); then the cost of one hand-over between threads and the ratio it predicts;
#  2. the same with the instruments and the benchmark on the first core alone;
#  3. the same with the three instruments on a USB 2.0 high-speed link (arc4-instrument --link);
#  4. a whole update in the terminal, from pressing Update to the new OS verified, with both
#     restarts at the instrument's own boot time, on a high-speed and on a full-speed link.
# Every instrument is unplugged at the end.
#
# Usage: run-usb-transfer.sh [--runs N]   (N transfers per side in 1 to 3; default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build-bench-usb -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench-usb -j"$(nproc)" --target arc4_instrument arc4_usb_transfer_bench arc4_console_update

source bench/private-bus.sh build-bench-usb/sim/program/arc4-instrument

# side_by_side TITLE [INSTRUMENT OPTION]...: the three instruments on a fresh bus, then the benchmark;
# the caller's `pin` prefixes the instruments and the benchmark.
side_by_side() {
    local title=$1
    shift
    fresh_bus
    plug_in usb-side --update-mode --boot-time 0 --quiet "$@"
    local other_class=4f1c2a90-6d3e-4b7a-9e21-0a5c7d3e8bff
    plug_in direct-side --update-mode --boot-time 0 --quiet --class "$other_class" "$@"
    plug_in hand-over-side --update-mode --boot-time 0 --quiet --class "$other_class" "$@"
    socket_of usb-side >/dev/null
    local direct hand_over
    direct=$(socket_of direct-side)
    hand_over=$(socket_of hand-over-side)
    printf '\n## %s\n\n' "$title"
    QUARNEL_USB_BUS="$bus" ${pin[@]+"${pin[@]}"} build-bench-usb/bench/arc4_usb_transfer_bench --direct "$direct" \
        --hand-over "$hand_over" ${bench_options[@]+"${bench_options[@]}"}
}

# whole_update LINK: a virtual instrument at v1.20 on that link and the terminal update against it;
# sets whole_seconds to the seconds from pressing Update to the verified new OS. It runs in this
# shell, not in a command substitution's, so that the instrument it plugs in is unplugged with the rest.
whole_update() {
    fresh_bus
    plug_in arc4-whole --os-version 120 --link "$1" --quiet
    socket_of arc4-whole >/dev/null
    local pressed="" line now
    while IFS= read -r line; do
        now=$(date +%s.%N)
        case $line in
            "-- Update pressed --") pressed=$now ;;
            *"Update completed successfully."*)
                whole_seconds=$(awk -v a="$pressed" -v b="$now" 'BEGIN { printf "%.2f", b - a }')
                return ;;
        esac
    done < <(QUARNEL_USB_BUS="$bus" build-bench-usb/programs/console-update/arc4_console_update)
    echo "the whole update on the $1 link did not complete" >&2
    return 1
}

bench_options=("$@")
pin=()
side_by_side "Two cores, no link time"
pin=(taskset -c 0)
side_by_side "One core, no link time"
pin=()
side_by_side "Two cores, USB 2.0 high-speed link" --link high-speed

whole_update high-speed
high=$whole_seconds
whole_update full-speed
full=$whole_seconds
printf '\n## A whole update, from pressing Update to the new OS verified\n\n'
printf '| link | seconds |\n|---|---|\n| high speed | %s |\n| full speed | %s |\n' "$high" "$full"
