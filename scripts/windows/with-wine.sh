#!/usr/bin/env bash
# Runs a command (CTest, for the Windows tests) with wine ready for the Windows programs it starts:
# a virtual display (scripts/display-server.sh), then the wine server and a first wine process,
# each detached.
#
# Usage: with-wine.sh WINEPREFIX COMMAND...
#
# The order matters. A prefix that wine first brings up without a display is broken for the
# windows of later programs, so Xvfb comes first. A wine process started while no wine server runs
# starts one, with wine's services, and these keep the standard output they inherited: CTest would
# wait for them to end after every test (about 2.6 s each). Started here beforehand, with no output
# of ours (setsid, /dev/null), the server and the services stay up for the whole run and every
# test's wine finds them. The first start of a prefix makes it (about 10 s); later runs reuse it.
set -euo pipefail

export WINEPREFIX=$1
shift
export WINEDEBUG=${WINEDEBUG:--all}
wine=$(command -v wine64 || dpkg -L wine64 | grep -m1 '/wine64$')
wineserver=$(dirname "$wine")/wineserver
mkdir -p "$WINEPREFIX"

source "$(dirname "$0")/../display-server.sh"
stop() {
    "$wineserver" -k 2>/dev/null || true
    stop_display
}
trap stop EXIT
start_display

setsid "$wineserver" -p </dev/null >/dev/null 2>&1
setsid "$wine" cmd /c exit </dev/null >/dev/null 2>&1
"$@"
