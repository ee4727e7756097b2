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
status=0
"$wine" "$@" || status=$?
if [ "$status" -ne 0 ]; then
    echo "wine.sh: ${1##*/} ended with status $status" >&2
fi
exit "$status"
