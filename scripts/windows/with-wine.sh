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
#
# One run to a prefix: a run ends by stopping the prefix's wine server, and the tests of another
# run on the same prefix that are under way then end at once with nothing printed. A prefix that a
# wine server serves already is refused.
set -euo pipefail

export WINEPREFIX=$1
shift
export WINEDEBUG=${WINEDEBUG:--all}
wine=$(command -v wine64 || dpkg -L wine64 | grep -m1 '/wine64$')
wineserver=$(dirname "$wine")/wineserver
mkdir -p "$WINEPREFIX"
# wineserver -w waits for the prefix's server to end, and returns at once when there is none.
if ! timeout 1 "$wineserver" -w; then
    echo "with-wine.sh: a wine server serves $WINEPREFIX already, another run's; wait for it, or end" \
         "it with: WINEPREFIX=$WINEPREFIX $wineserver -k" >&2
    exit 1
fi

source "$(dirname "$0")/../display-server.sh"
stop() {
    # Waited for, so that the next run on the prefix finds no server.
    "$wineserver" -k 2>/dev/null || true
    timeout 10 "$wineserver" -w 2>/dev/null || true
    stop_display
}
trap stop EXIT
start_display

setsid "$wineserver" -p </dev/null >/dev/null 2>&1
setsid "$wine" cmd /c exit </dev/null >/dev/null 2>&1
# A program on wine's desktop for the whole run, waiting for a key on a pipe that no one writes:
# wine closes the desktop a second after the last program on it has ended, and the next program
# starts explorer.exe for a new one, which keeps that program's standard error, so that CTest
# waits for the test until explorer.exe ends too (measured under load on 2 cores: 106 s and
# 650 s for tests of half a second).
desktopKey=$(mktemp -u)
mkfifo "$desktopKey"
setsid "$wine" cmd /c pause <"$desktopKey" >/dev/null 2>&1 &
exec {desktopKeyFd}>"$desktopKey"
rm -f "$desktopKey"
"$@"
