#!/usr/bin/env bash
# Holds a Debian package to Debian's rules: lintian finds no error and no warning in it (the tags
# of the info level are shown, and docs/releasing.md says why those left stand), and
# hardening-check finds every hardening feature of dpkg-buildflags in each of its programs.
# Usage: check-package.sh DEB
set -euo pipefail
[ $# -eq 1 ] || { echo "Usage: $0 DEB" >&2; exit 2; }
deb=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# lintian warns that it runs as root, which is only what CI does.
lintian --fail-on error,warning --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2)

# Control-flow protection is left out: Debian 12's dpkg-buildflags does not give it, and the C
# library's start-up files that every program is linked with carry no IBT/SHSTK note, so no
# program linked on Debian 12 has it.
dpkg-deb --extract "$deb" "$tree"
programs=("$tree"/usr/bin/*)
hardening-check --nocfprotection "${programs[@]}"
echo "$(basename "$deb"): lintian and hardening-check find nothing."
