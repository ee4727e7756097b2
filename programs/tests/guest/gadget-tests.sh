#!/bin/bash
# The terminal update through the kernel's own USB stack: run inside scripts/guest.sh's machine,
# where arc4-gadget presents the instrument through GadgetFS on the dummy controller and the
# updater reaches it through libusb and usbfs, as it reaches a real one: enumeration, restarts as
# new devices at new addresses, hotplug from udevd. Prints each test's result, what it measured,
# and the count.
#
# Usage (in the guest): [THREAD_BUILD=DIR] gadget-tests.sh BUILD_DIR [TEST]...
set -u
build=$(cd "${1:?usage: gadget-tests.sh BUILD_DIR [TEST]...}" && pwd)
shift
gadget=$build/sim/gadget/arc4-gadget
update=$build/programs/console-update/arc4_console_update
holder=$build/programs/tests/arc4-usb-holder
os_descriptors=$build/programs/tests/arc4-usb-os-descriptors
image=$build/resources/firmware.bin
source=$(cd "$(dirname "$0")/../../.." && pwd)
rules_file=$source/desktop/70-zenthe-arc4.rules
device=/sys/bus/usb/devices/1-1
scratch=$(mktemp -d)
gadget_pid=

# The gadget in the background with the given options, its lines in $scratch/gadget.log; returns
# once the host has enumerated it. $gadget_program names another build's gadget.
start_gadget() {
    "${gadget_program:-$gadget}" --quiet "$@" >> "$scratch/gadget.log" 2>&1 &
    gadget_pid=$!
    for _ in $(seq 200); do
        [ -e "$device/idVendor" ] && return 0
        sleep 0.05
    done
    echo "the gadget was not enumerated"
    return 1
}

# True once the gadget has ended by itself within SECONDS, its exit status in $gadget_status;
# otherwise it is killed.
gadget_ended_within() {
    for _ in $(seq $(($1 * 20))); do
        kill -0 "$gadget_pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$gadget_pid" 2>/dev/null; then
        kill -KILL "$gadget_pid"
        wait "$gadget_pid" 2>/dev/null
        gadget_pid=
        return 1
    fi
    wait "$gadget_pid"
    gadget_status=$?
    gadget_pid=
}

stop_gadget() {
    if [ -n "$gadget_pid" ]; then
        kill "$gadget_pid" 2>/dev/null
        wait "$gadget_pid" 2>/dev/null
        gadget_pid=
    fi
    for _ in $(seq 100); do
        [ -e "$device" ] || return 0
        sleep 0.05
    done
}

# Writes each address the device is given, once, to $scratch/addresses, until stopped.
watch_addresses() {
    local last=
    while :; do
        local now
        now=$(cat "$device/devnum" 2>/dev/null)
        if [ -n "$now" ] && [ "$now" != "$last" ]; then
            echo "$now" >> "$scratch/addresses"
            last=$now
        fi
        sleep 0.02
    done
}

expect_line() {  # FILE TEXT: the file has the line
    if ! grep -qxF -- "$2" "$1"; then
        echo "no line '$2' in:"
        sed 's/^/    /' "$1"
        return 1
    fi
}

hex_of() {
    od -An -v -tx1 "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# What the kernel read of the device when it enumerated it: the descriptors and strings of
# docs/usb-device.md, but for bcdUSB, which GadgetFS writes as 0x0200 whatever the device gives.
test_descriptors() {
    start_gadget || return 1
    local expected="12 01 00 02 00 00 00 40 5a 1d 24 00 00 01 01 02 04 01"
    expected+=" 09 02 27 00 01 01 00 c0 32 09 04 00 00 03 ff 00 00 03"
    expected+=" 07 05 01 02 00 02 00 07 05 81 02 00 02 00 07 05 82 03 10 00 04"
    local got
    got=$(hex_of "$device/descriptors")
    if [ "$got" != "$expected" ]; then
        echo "descriptors: $got"
        return 1
    fi
    local strings
    strings="$(cat "$device/manufacturer")|$(cat "$device/product")|$(cat "$device/serial")|$(cat "$device/1-1:1.0/interface")"
    [ "$strings" = "Quarnel Audio|Zenthe Arc 4|A4-000001|Control" ] || { echo "strings: $strings"; return 1; }
    [ "$(cat "$device/speed")" = 480 ] || { echo "speed $(cat "$device/speed")"; return 1; }
}

# What Windows reads to bind its generic USB driver, through libusb on this stack, in the
# instrument's normal and its update mode: the descriptor set that the vendor request returns,
# byte for byte as docs/usb-device.md gives it. GadgetFS gives bcdUSB as 0x0200 and stalls
# GET_DESCRIPTOR(BOS) in the kernel, so the BOS itself is held on the emulation; a kernel that
# passes either through fails this test, for the docs to be told.
test_ms_os_descriptors() {
    local set="0a 00 00 00 00 00 03 06 a2 00"
    set+=" 14 00 03 00 57 49 4e 55 53 42 00 00 00 00 00 00 00 00 00 00"
    set+=" 84 00 04 00 07 00 2a 00"
    set+=" 44 00 65 00 76 00 69 00 63 00 65 00 49 00 6e 00 74 00 65 00 72 00 66 00 61 00 63 00 65 00"
    set+=" 47 00 55 00 49 00 44 00 73 00 00 00"
    set+=" 50 00"
    set+=" 7b 00 34 00 46 00 31 00 43 00 32 00 41 00 39 00 30 00 2d 00 36 00 44 00 33 00 45 00 2d 00"
    set+=" 34 00 42 00 37 00 41 00 2d 00 39 00 45 00 32 00 31 00 2d 00 30 00 41 00 35 00 43 00 37 00"
    set+=" 44 00 33 00 45 00 38 00 42 00 31 00 31 00 7d 00 00 00 00 00"
    for mode in normal update; do
        if [ "$mode" = normal ]; then
            start_gadget || return 1
        else
            stop_gadget
            start_gadget --update-mode || return 1
        fi
        "$os_descriptors" 0x20 > "$scratch/read.out" 2>&1 || { echo "$mode mode:"; cat "$scratch/read.out"; return 1; }
        expect_line "$scratch/read.out" "bcdUSB 0200" || return 1
        expect_line "$scratch/read.out" "BOS LIBUSB_ERROR_PIPE" || return 1
        expect_line "$scratch/read.out" "set $set" || { echo "in $mode mode"; return 1; }
    done
}

# The whole update from v1.20 to v1.30: the restart into update mode and the final one each bring
# the device back at a new address, and the update area holds the carried image byte for byte.
test_update() {
    start_gadget --state "$scratch/flash" || return 1
    watch_addresses &
    local watcher=$!
    timeout 120 "$update" > "$scratch/update.out" 2>&1
    local status=$?
    sleep 0.2
    kill "$watcher"
    wait "$watcher" 2>/dev/null
    [ "$status" -eq 0 ] || { echo "the update exited $status:"; sed 's/^/    /' "$scratch/update.out"; return 1; }
    expect_line "$scratch/update.out" "status:  Your current OS is v1.20." || return 1
    expect_line "$scratch/update.out" "status:  Update completed successfully." || return 1
    expect_line "$scratch/gadget.log" "[installed OS 130 build 804]" || return 1
    local addresses
    addresses=$(sort -u "$scratch/addresses" | wc -l)
    [ "$addresses" -eq 3 ] || { echo "addresses: $(tr '\n' ' ' < "$scratch/addresses")"; return 1; }
    cmp -n "$(stat -c %s "$image")" "$image" "$scratch/flash.area" || { echo "the update area is not the image"; return 1; }
}

# The instrument unplugged in the middle of the transfer: the person reads that contact was lost;
# plugged in again (started on its flash) it is read afresh, in its update mode, and the next
# update completes.
test_unplug() {
    start_gadget --state "$scratch/flash" --unplug-after-data 5 || return 1
    timeout 120 "$update" > "$scratch/update.out" 2>&1
    expect_line "$scratch/update.out" "status:  ERROR: Lost contact with Zenthe Arc 4." || return 1
    wait "$gadget_pid"
    gadget_pid=
    start_gadget --state "$scratch/flash" || return 1
    timeout 120 "$update" > "$scratch/again.out" 2>&1 || { echo "the update after replugging failed:"; sed 's/^/    /' "$scratch/again.out"; return 1; }
    expect_line "$scratch/again.out" "status:  Update completed successfully." || return 1
}

# A restart that never comes back: asked to restart into its update mode, the instrument leaves
# the bus for good. Its boot time passes twice over with the device not listed and no new address
# given, and the updater, still waiting, says it is restarting it. (What it says once it has
# waited a minute is held by the engine's and the fault matrix's tests, which drive that timer.)
test_no_come_back() {
    local boot_ms=1000
    start_gadget --no-come-back --boot-time "$boot_ms" || return 1
    watch_addresses &
    local watcher=$!
    "$update" > "$scratch/update.out" 2>&1 &
    local updater=$!
    for _ in $(seq 400); do
        [ -e "$device" ] || break
        sleep 0.05
    done
    local gone=0
    [ -e "$device" ] || gone=1
    sleep "$(awk -v ms="$boot_ms" 'BEGIN { printf "%.3f", 2 * ms / 1000 }')"
    local listed=0 waiting=0
    [ -e "$device" ] && listed=1
    kill -0 "$updater" 2>/dev/null && waiting=1
    kill "$watcher" "$updater" 2>/dev/null
    wait "$watcher" "$updater" 2>/dev/null
    [ "$gone" -eq 1 ] || { echo "the device did not leave"; return 1; }
    [ "$listed" -eq 0 ] || { echo "the device came back at $(cat "$device/devnum")"; return 1; }
    [ "$(wc -l < "$scratch/addresses")" -eq 1 ] || { echo "addresses: $(tr '\n' ' ' < "$scratch/addresses")"; return 1; }
    gadget_ended_within 1 || { echo "the gadget went on running"; return 1; }
    [ "$gadget_status" -eq 0 ] || { echo "the gadget exited $gadget_status"; return 1; }
    expect_line "$scratch/gadget.log" "[never coming back]" || return 1
    [ "$waiting" -eq 1 ] || { echo "the updater ended:"; grep -v progress "$scratch/update.out" | sed 's/^/    /'; return 1; }
    [ "$(grep '^status:' "$scratch/update.out" | tail -n 1)" = "status:  Rebooting to update mode..." ] ||
        { echo "last status:"; grep -v progress "$scratch/update.out" | sed 's/^/    /'; return 1; }
}

# The power cut at a moment picked at random in the first 8 s of an update (POWER_CUT_MS gives
# one): the gadget killed, started again on its state file, and the next update completes with
# the carried image installed, wherever the cut fell.
test_power_cut() {
    local cut=${POWER_CUT_MS:-$((RANDOM % 8000))}
    echo "power cut after $cut ms"
    start_gadget --state "$scratch/flash" || return 1
    timeout 120 "$update" > "$scratch/update.out" 2>&1 &
    local updater=$!
    sleep "$(awk -v ms="$cut" 'BEGIN { printf "%.3f", ms / 1000 }')"
    kill -KILL "$gadget_pid"
    wait "$gadget_pid" 2>/dev/null
    gadget_pid=
    # What the person then reads is the power-cut rows' matter (programs/tests/PowerCutTest.cpp);
    # here the updater is only let go.
    sleep 2
    kill "$updater" 2>/dev/null
    wait "$updater"
    start_gadget --state "$scratch/flash" || return 1
    timeout 120 "$update" > "$scratch/again.out" 2>&1 || { echo "the update after the cut failed:"; sed 's/^/    /' "$scratch/again.out"; return 1; }
    expect_line "$scratch/again.out" "status:  Update completed successfully." || return 1
    expect_line "$scratch/gadget.log" "[installed OS 130 build 804]" || return 1
    cmp -n "$(stat -c %s "$image")" "$image" "$scratch/flash.area" || { echo "the update area is not the image"; return 1; }
}

# A user who may not open the device's node (mode 0600, root's): the terminal update ends with the
# text that names the missing device rules. The project's rule tags the device for the seated
# user in its normal and in its update mode, as udev applies it.
test_permission() {
    start_gadget || return 1
    chmod 0600 "/dev/bus/usb/$(printf %03d "$(cat "$device/busnum")")/$(printf %03d "$(cat "$device/devnum")")"
    setpriv --reuid=65534 --regid=65534 --clear-groups timeout 60 "$update" > "$scratch/update.out" 2>&1
    [ $? -ne 0 ] || { echo "the update passed"; return 1; }
    local rules="error:   Unable to open device: This user may not open the USB device: its device rules are not installed. "
    rules+="Install the arc4-update package, or from the source tree: "
    rules+="sudo install -m 644 desktop/70-zenthe-arc4.rules /etc/udev/rules.d/ && "
    rules+="sudo udevadm control --reload-rules && "
    rules+="sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=1d5a"
    [ "$(tail -n 1 "$scratch/update.out")" = "$rules" ] || { echo "last line:"; sed 's/^/    /' "$scratch/update.out"; return 1; }
    mkdir -p /run/udev/rules.d
    cp "$rules_file" /run/udev/rules.d/
    for mode in normal update; do
        if [ "$mode" = update ]; then
            stop_gadget
            start_gadget --update-mode || return 1
        fi
        "$GUEST_UDEVADM" test "$device" > "$scratch/udev.out" 2>&1
        grep -q '^TAGS=.*:uaccess:' "$scratch/udev.out" || { echo "no uaccess tag in $mode mode:"; sed 's/^/    /' "$scratch/udev.out" | tail -20; return 1; }
    done
    rm /run/udev/rules.d/"$(basename "$rules_file")"
}

# The context switches so far of the process's threads but its first (the terminal program's own
# event loop, which looks at its condition every 10 ms), and of that first one alone.
switches_of() {
    local pid=$1 which=$2
    for task in /proc/"$pid"/task/*; do
        if { [ "$which" = workers ] && [ "${task##*/}" != "$pid" ]; } || { [ "$which" = main ] && [ "${task##*/}" = "$pid" ]; }; then
            cat "$task/status"
        fi
    done | awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}

# The updater with the instrument open and nothing happening (the instrument leaves its OS version
# query unanswered; the reply time-out is 20 s away): the USB layer's threads and libusb's wake
# not once, since on a real node nothing polls. The counts over 5 s are printed; a tick of a
# millisecond would make thousands.
test_idle() {
    start_gadget --silent ctrl:6@1 || return 1
    "$update" > "$scratch/update.out" 2>&1 &
    local updater=$!
    for _ in $(seq 200); do
        grep -q '^\[silent on' "$scratch/gadget.log" && break
        sleep 0.05
    done
    grep -q '^\[silent on' "$scratch/gadget.log" || { echo "the query was not asked"; kill "$updater"; return 1; }
    sleep 0.5
    local workers main threads
    workers=$(switches_of "$updater" workers)
    main=$(switches_of "$updater" main)
    threads=$(ls /proc/"$updater"/task | wc -l)
    sleep 5
    workers=$(( $(switches_of "$updater" workers) - workers ))
    main=$(( $(switches_of "$updater" main) - main ))
    kill "$updater"
    wait "$updater" 2>/dev/null
    echo "idle for 5 s: $workers wake-ups of the $((threads - 1)) other threads, $main of the terminal loop's"
    [ "$workers" -le 2 ]
}

# Another program holds the interface the whole time: the updater's claim is refused as busy, it
# tries again, and ends with the text of the window's box.
test_held() {
    start_gadget || return 1
    "$holder" now 30000 > "$scratch/holder.out" 2>&1 &
    local holder_pid=$!
    for _ in $(seq 100); do
        grep -q '^held$' "$scratch/holder.out" && break
        sleep 0.05
    done
    grep -q '^held$' "$scratch/holder.out" || { echo "the holder did not hold it:"; cat "$scratch/holder.out"; kill "$holder_pid"; return 1; }
    timeout 60 "$update" > "$scratch/update.out" 2>&1
    local status=$?
    kill "$holder_pid"
    wait "$holder_pid" 2>/dev/null
    [ "$status" -eq 1 ] || { echo "the update exited $status"; return 1; }
    grep -q '^error:   Access denied (slot [0-9]*)$' "$scratch/update.out" || { echo "no refusal:"; sed 's/^/    /' "$scratch/update.out"; return 1; }
    local box="Unable to contact the Zenthe Arc 4 connected to the USB-port. The instrument appears to be in use by another application."
    [ "$(tail -n 1 "$scratch/update.out")" = "$box" ] || { echo "last line:"; sed 's/^/    /' "$scratch/update.out"; return 1; }
}

# Another program holds the instrument for half a second as it comes back in its update mode: the
# person reads that it is held, and the update carries on once it is let go.
test_held_after_restart() {
    start_gadget || return 1
    "$holder" update-mode 500 > "$scratch/holder.out" 2>&1 &
    local holder_pid=$!
    timeout 120 "$update" > "$scratch/update.out" 2>&1
    local status=$?
    wait "$holder_pid"
    grep -q '^released$' "$scratch/holder.out" || { echo "the holder did not hold it:"; cat "$scratch/holder.out"; return 1; }
    [ "$status" -eq 0 ] || { echo "the update exited $status:"; grep -v progress "$scratch/update.out" | sed 's/^/    /'; return 1; }
    grep -q "The Zenthe Arc 4 is back, but another program is using it: close that program, and the update carries on.$" \
        "$scratch/update.out" || { echo "not told it is held:"; grep -v progress "$scratch/update.out" | sed 's/^/    /'; return 1; }
    expect_line "$scratch/update.out" "status:  Update completed successfully."
}

# Whether SIGTERM (15) is in the signal mask FIELD of a /proc status file.
sigterm_in() {  # FILE FIELD
    local mask
    mask=$(awk -v field="$2:" '$1 == field { print $2 }' "$1")
    [ $(((0x$mask >> 14) & 1)) -eq 1 ]
}

# The terminal update and the gadget, both built with ThreadSanitizer (THREAD_BUILD names that
# build's tree), do the whole update on the real stack with no report, and the gadget, its
# endpoints' threads up, ends at once and cleanly on SIGTERM.
test_thread_sanitizer() {
    [ -n "${THREAD_BUILD:-}" ] || { echo "THREAD_BUILD names no ThreadSanitizer build"; return 1; }
    cat "$source/scripts/tsan.supp" "$source/scripts/tsan-guest.supp" > "$scratch/tsan.supp"
    local options="halt_on_error=1:second_deadlock_stack=1:suppressions=$scratch/tsan.supp"
    TSAN_OPTIONS=$options gadget_program=$THREAD_BUILD/sim/gadget/arc4-gadget start_gadget || return 1
    TSAN_OPTIONS=$options timeout 240 "$THREAD_BUILD/programs/console-update/arc4_console_update" > "$scratch/update.out" 2>&1
    local status=$?
    if [ "$status" -ne 0 ] || grep -q ThreadSanitizer "$scratch/update.out"; then
        echo "exited $status:"
        grep -v progress "$scratch/update.out" | sed 's/^/    /'
        return 1
    fi
    expect_line "$scratch/update.out" "status:  Update completed successfully." || return 1
    # No handler takes the stop, which ThreadSanitizer could hold back: every thread blocks it but
    # the one that waits for it in sigwait (the kernel unblocks it there while it waits).
    ! sigterm_in "/proc/$gadget_pid/status" SigCgt || { echo "a handler takes SIGTERM"; return 1; }
    local takers=0 threads=0
    for task in /proc/"$gadget_pid"/task/*; do
        threads=$((threads + 1))
        sigterm_in "$task/status" SigBlk || takers=$((takers + 1))
    done
    [ "$takers" -eq 1 ] || { echo "$takers of its $threads threads may take SIGTERM"; return 1; }
    kill -TERM "$gadget_pid"
    gadget_ended_within 10 || { echo "the gadget did not end on SIGTERM"; return 1; }
    if [ "$gadget_status" -ne 0 ] || grep -q ThreadSanitizer "$scratch/gadget.log"; then
        echo "the gadget exited $gadget_status"
        return 1
    fi
}

tests=("$@")
if [ ${#tests[@]} -eq 0 ]; then
    tests=(descriptors ms_os_descriptors update unplug no_come_back power_cut permission held held_after_restart idle)
    [ -z "${THREAD_BUILD:-}" ] || tests+=(thread_sanitizer)
fi
passed=0
failed=0
for name in "${tests[@]}"; do
    rm -rf "${scratch:?}"/*
    started=$(cut -d' ' -f1 /proc/uptime)
    "test_$name" > "$scratch/result" 2>&1
    result=$?
    stop_gadget
    took=$(awk -v a="$started" -v b="$(cut -d' ' -f1 /proc/uptime)" 'BEGIN { printf "%.1f", b - a }')
    if [ "$result" -eq 0 ]; then
        echo "PASS $name (${took} s)"
        sed 's/^/  /' "$scratch/result"
        passed=$((passed + 1))
    else
        echo "FAIL $name (${took} s)"
        sed 's/^/  /' "$scratch/result"
        echo "  gadget:"
        sed 's/^/    /' "$scratch/gadget.log"
        failed=$((failed + 1))
    fi
done
rm -rf "$scratch"
echo "guest: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
