# A virtual display of its own (Xvfb) for a command and the programs it starts, sourced by
# scripts/with-display.sh and scripts/windows/with-wine.sh: start_display starts the server and
# exports DISPLAY and XAUTHORITY, stop_display ends it and removes its files.
#
# The server picks a free display number itself (-displayfd), so that displays started at the same
# time never take the same one; only clients with the display's cookie may use it.

display_dir=
display_server=

start_display() {
  display_dir=$(mktemp -d -t arc4-display.XXXXXX)
  # The server takes every cookie in its file, whatever display an entry names; a client takes the
  # entry of its own display, added once the number is known.
  local cookie number
  cookie=$(mcookie)
  touch "$display_dir/auth"
  xauth -q -f "$display_dir/auth" add :0 . "$cookie"
  mkfifo "$display_dir/display"
  Xvfb -displayfd 3 -auth "$display_dir/auth" -screen 0 1280x1024x24 -nolisten tcp \
    3>"$display_dir/display" 2>"$display_dir/log" &
  display_server=$!
  if ! read -r number <"$display_dir/display"; then
    cat "$display_dir/log" >&2
    return 1
  fi
  xauth -q -f "$display_dir/auth" add ":$number" . "$cookie"
  export DISPLAY=":$number" XAUTHORITY="$display_dir/auth"
}

stop_display() {
  if [ -n "$display_server" ]; then
    # A server that does not end on SIGTERM (seen under heavy load) would keep the command from
    # ever ending: it gets 5 s, then SIGKILL.
    kill "$display_server" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$display_server" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$display_server" 2>/dev/null || true
    wait "$display_server" 2>/dev/null || true
    display_server=
  fi
  if [ -n "$display_dir" ]; then
    rm -rf "$display_dir"
    display_dir=
  fi
}
