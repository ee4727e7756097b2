#!/usr/bin/env bash
# Runs the updater on the current (virtual) display and works its window as a person would:
# presses Update once the instrument has been read, follows the update by the instrument's own
# lines, keeps screenshots of the window at the start, during the transfer and at the end, and
# presses Done. Exits 0 only when the window ended through Done, which it offers only once the
# instrument has come back with the carried OS and the updater has verified it.
#
# Usage: drive-window.sh <instrument's output file> <screenshot folder> <updater command...>
set -euo pipefail

instrument_log=$1
shots=$2
shift 2
title="Zenthe Arc 4 OS Update"
rm -rf "$shots"
mkdir -p "$shots"

step() { echo "== $*"; }

# Waits up to $2 seconds for a line of the instrument's output that matches $1.
wait_for_instrument() {
    local pattern=$1 seconds=$2
    for _ in $(seq $((seconds * 10))); do
        if grep -q -- "$pattern" "$instrument_log"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

screenshot() {
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "$shots/$1"
    step "screenshot $shots/$1"
}

# The button's centre, from the window as it looks: on the window's middle column, the lowest run
# of pixels that are not the panel's red (#B31515) is the button (the build label sits right).
button_position() {
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pamcut -left "$((width / 2))" -width 1 | pnmtoplainpnm |
        awk 'NR == 2 { height = $2 } NR > 3 { for (i = 1; i <= NF; i++) values[n++] = $i }
             END {
                 for (y = height - 1; y >= 0; y--) {
                     red = values[3 * y] == 179 && values[3 * y + 1] == 21 && values[3 * y + 2] == 21
                     if (!red && bottom == "") bottom = y
                     if (red && bottom != "") { print int((y + 1 + bottom) / 2); exit }
                 }
             }'
}

click_button() {
    local y
    y=$(button_position)
    xdotool mousemove --window "$window" "$((width / 2))" "$y" click 1
}

step "starting the updater: $*"
"$@" &
updater_pid=$!
ended_by_done=false
stop_updater() {
    if kill -0 "$updater_pid" 2>/dev/null; then
        kill "$updater_pid" 2>/dev/null || true
    fi
    wait "$updater_pid" 2>/dev/null || true
}
trap stop_updater EXIT

window=
for _ in $(seq 100); do
    window=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "The updater's window did not open." >&2
    exit 1
fi
eval "$(xwininfo -id "$window" | awk '/Width:/ { print "width=" $2 } /Height:/ { print "height=" $2 }')"
step "the window is open (${width}x${height})"
sleep 1
screenshot 1-start.png

# The button takes a click once the instrument's versions are read; until then a click does
# nothing, so it is pressed until the instrument starts into its update mode.
step "pressing Update"
pressed=false
for _ in $(seq 20); do
    click_button
    if wait_for_instrument '^\[restarting into update mode\]' 1; then
        pressed=true
        break
    fi
done
if ! $pressed; then
    echo "The update did not start." >&2
    exit 1
fi
step "the update runs"

if wait_for_instrument '^progress: 50$' 60; then
    screenshot 2-transfer.png
fi
if ! wait_for_instrument '^\[OS 130 build 804\]$' 60; then
    echo "The instrument did not come back with the carried OS." >&2
    screenshot 3-end.png
    exit 1
fi
step "the instrument is back with OS v1.30; waiting for the updater to verify it"
sleep 2
screenshot 3-end.png

step "pressing Done"
click_button
for _ in $(seq 50); do
    if ! kill -0 "$updater_pid" 2>/dev/null; then
        ended_by_done=true
        break
    fi
    sleep 0.1
done
if ! $ended_by_done; then
    echo "The window offered no Done: the update was not verified." >&2
    exit 1
fi
wait "$updater_pid"
step "the updater has ended through Done: the update was verified"
