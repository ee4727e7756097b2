#!/usr/bin/env bash
# Runs a command on a virtual display of its own (Xvfb), as the window's tests run: a screen large
# enough for the window, and no accessibility bus for the toolkit to look for. With
# ARC4_ACCESSIBILITY_BUS=1 the command has a session bus of its own instead, on which the
# accessibility bus starts when the toolkit or a reader of the accessible tree first asks for it;
# both buses end with the command.
#
# The server picks a free display number itself (-displayfd), so that displays started at the same
# time never take the same one; only clients with the display's cookie may use it.
set -euo pipefail

dir=$(mktemp -d -t arc4-display.XXXXXX)
server=
finish() {
  if [ -n "$server" ]; then
    # A server that does not end on SIGTERM (seen under heavy load) would keep the command from
    # ever ending: it gets 5 s, then SIGKILL.
    kill "$server" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap finish EXIT

# The server takes every cookie in its file, whatever display an entry names; a client takes the
# entry of its own display, added once the number is known.
cookie=$(mcookie)
touch "$dir/auth"
xauth -q -f "$dir/auth" add :0 . "$cookie"
mkfifo "$dir/display"
Xvfb -displayfd 3 -auth "$dir/auth" -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
if ! read -r number <"$dir/display"; then
  cat "$dir/log" >&2
  exit 1
fi
xauth -q -f "$dir/auth" add ":$number" . "$cookie"
export DISPLAY=":$number" XAUTHORITY="$dir/auth"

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
