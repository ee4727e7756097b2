#!/usr/bin/env bash
# Runs a command on a virtual display of its own (Xvfb), as the window's tests run: a screen large
# enough for the window, and no accessibility bus for the toolkit to look for.
set -euo pipefail
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
