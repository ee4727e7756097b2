#!/usr/bin/env bash
# An installation under /usr, made into a scratch directory as a package would make it: every file
# where the system looks for it and nothing else, the programs run from there, the desktop entry
# names the installed program and icon, the icon is the size of its folder, and the manual pages
# are compressed and render without a warning.
# Usage: install-test.sh <build dir>
set -uo pipefail

build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

failed=0
fail() {
    echo "FAILED: $1"
    failed=1
}

if ! log=$(DESTDIR=$stage cmake --install "$build" --prefix /usr 2>&1); then
    echo "FAILED: cmake --install:"
    echo "$log"
    exit 1
fi
root=$stage/usr

expected="bin/arc4-instrument
bin/arc4-update
lib/udev/rules.d/70-zenthe-arc4.rules
share/applications/arc4-update.desktop
share/doc/arc4-update/changelog.Debian.gz
share/doc/arc4-update/copyright
share/icons/hicolor/32x32/apps/arc4-update.png
share/lintian/overrides/arc4-update
share/man/man1/arc4-instrument.1.gz
share/man/man1/arc4-update.1.gz"
installed=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$installed" != "$expected" ]; then
    fail "the installed files are not those expected:"
    diff <(echo "$expected") <(echo "$installed")
fi

# The programs run from where they were installed; no display is needed for their answers.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/arc4-update" --version 2>&1) ||
    fail "the installed arc4-update --version failed: $version"
[[ $version == "arc4-update "[0-9]* ]] || fail "the installed arc4-update --version said: $version"
"$root/bin/arc4-instrument" --help >/dev/null 2>&1 || fail "the installed arc4-instrument --help failed"

# The desktop entry starts the installed program with the installed icon.
entry=$root/share/applications/arc4-update.desktop
exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -n "$exec" ] && [ -x "$root/bin/$exec" ] || fail "the desktop entry's Exec=$exec is no installed program"
icons=("$root"/share/icons/hicolor/*/apps/"$icon".png)
[ -n "$icon" ] && [ -f "${icons[0]}" ] || fail "the desktop entry's Icon=$icon is no installed icon"

# A PNG whose header gives the size that its folder names: the width and height of IHDR.
for png in "$root"/share/icons/hicolor/*/apps/*.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    [ "$signature" = 89504e470d0a1a0a ] || fail "$png is no PNG"
    [ "${width}x${height}" = "$size" ] || fail "$png is ${width}x${height}, in the folder $size"
done

# Manual pages: compressed whole, and groff finds nothing to warn of.
for page in "$root"/share/man/man1/*.1.gz; do
    if ! gzip -t "$page" 2>/dev/null; then
        fail "$page is not a whole gzip file"
        continue
    fi
    warnings=$(zcat "$page" | LC_ALL=C groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff warns of $page: $warnings"
    zcat "$page" | grep -q '^\.SH NAME' || fail "$page has no NAME section"
done

[ $failed -eq 0 ] && echo "An installation puts every file where it belongs."
exit $failed
