#!/usr/bin/env bash
# Runs a Windows program under wine: CTest's emulator for the Windows build. Debian's wine64
# installs its wine64 in wine's own library folder, outside PATH. WINEPREFIX and DISPLAY are the
# caller's (scripts/test.sh --windows sets both and starts wine beforehand).
set -euo pipefail
wine=$(command -v wine64 || dpkg -L wine64 | grep -m1 '/wine64$')
export WINEDEBUG=${WINEDEBUG:--all}
exec "$wine" "$@"
