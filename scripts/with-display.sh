#!/usr/bin/env bash
# Runs a command on a virtual display of its own (scripts/display-server.sh), as the window's tests
# run: a screen large enough for the window, and no accessibility bus for the toolkit to look for.
# With ARC4_ACCESSIBILITY_BUS=1 the command has a session bus of its own instead, on which the
# accessibility bus starts when the toolkit or a reader of the accessible tree first asks for it;
# both buses end with the command.
set -euo pipefail
source "$(dirname "$0")/display-server.sh"
trap stop_display EXIT
start_display

command=("$@")
if [ "${ARC4_ACCESSIBILITY_BUS:-}" = 1 ]; then
  unset NO_AT_BRIDGE
  command=(dbus-run-session -- "$@")
else
  export NO_AT_BRIDGE=1
fi
status=0
"${command[@]}" || status=$?
exit "$status"
