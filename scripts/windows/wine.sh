#!/usr/bin/env bash
# Runs a Windows program under wine: CTest's emulator for the Windows build. Debian's wine64
# installs its wine64 in wine's own library folder, outside PATH. WINEPREFIX and DISPLAY are the
# caller's (scripts/test.sh --windows sets both and starts wine beforehand).
#
# A program that ends with a status other than 0 is named with it on standard error: one that wine
# could not start, or whose wine server went away, ends with nothing of its own printed, and its
# status is then all there is to read (wine gives the low byte of the Windows exit code: 5 for an
# access violation, 0xc0000005). CTest's time limit ends wine with this script: it stops the whole
# process group.
set -uo pipefail
wine=$(command -v wine64 || dpkg -L wine64 | grep -m1 '/wine64$')
export WINEDEBUG=${WINEDEBUG:--all}
# Now and then, on a loaded machine, wine ends a program that it is starting with status 1 before
# any of the program's code has run: nothing is printed, where every test program prints its
# filter or the test it runs first. wine's CreateProcess fails the same way inside the tests
# (ERROR_INTERNAL_ERROR, sim/program/testing/windows/Spawn.cpp). Such a start is tried once more,
# and said so; a program that printed anything keeps its status.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for attempt in 1 2; do
    "$wine" "$@" 2>&1 | tee "$output"
    status=${PIPESTATUS[0]}
    if [ "$status" -ne 1 ] || [ -s "$output" ] || [ "$attempt" -eq 2 ]; then
        break
    fi
    echo "wine.sh: ${1##*/} ended with status 1 before it printed anything: wine did not start it; starting it again" >&2
done
if [ "$status" -ne 0 ]; then
    echo "wine.sh: ${1##*/} ended with status $status" >&2
fi
exit "$status"
