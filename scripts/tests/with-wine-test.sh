#!/usr/bin/env bash
# Run by the Windows tests' own run, inside scripts/windows/with-wine.sh (WINEPREFIX is its prefix):
# a second run on that prefix is refused, saying why, and leaves the run's wine server serving the
# tests under way, which a second run that went ahead would end when it stopped.
set -uo pipefail

withWine=$(cd "$(dirname "$0")/../windows" && pwd)/with-wine.sh
wine=$(command -v wine64 || dpkg -L wine64 | grep -m1 '/wine64$')
wineserver=$(dirname "$wine")/wineserver
[ -n "${WINEPREFIX:-}" ] || { echo "not inside with-wine.sh: no WINEPREFIX"; exit 1; }

status=0
said=$("$withWine" "$WINEPREFIX" true 2>&1) || status=$?
failed=0
if [ "$status" != 1 ]; then
    echo "a second run on $WINEPREFIX ended with status $status, not 1"
    failed=1
fi
if ! grep -qF "a wine server serves $WINEPREFIX already" <<<"$said"; then
    echo "a second run did not say why it was refused: $said"
    failed=1
fi
# The run's server serves still: waiting for its end outlasts the second.
if timeout 1 "$wineserver" -w; then
    echo "the run's wine server is gone"
    failed=1
fi
exit "$failed"
