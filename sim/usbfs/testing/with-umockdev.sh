#!/usr/bin/env bash
# Runs a test program under umockdev's preload, so that the /sys and /dev it sees are the testbed
# it makes (sim/usbfs/testing). A program built with AddressSanitizer is told not to insist on
# coming first among the libraries loaded, since the preload must.
set -euo pipefail
export LD_PRELOAD="libumockdev-preload.so.0${LD_PRELOAD:+:$LD_PRELOAD}"
export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
exec "$@"
