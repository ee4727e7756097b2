#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` makes it in the build directory, made here into a scratch
# directory: its name and fields, the libraries it depends on, the files of an installation, and
# maintainer scripts that end well where udev does not run. The build directory must be built:
# cpack only checks it before it packs.
# Usage: package-test.sh <build dir>
set -uo pipefail

build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

failed=0
fail() {
    echo "FAILED: $1"
    failed=1
}

if ! log=$(cd "$build" && cpack -G DEB -B "$out" 2>&1); then
    echo "FAILED: cpack -G DEB:"
    echo "$log"
    exit 1
fi
debs=("$out"/arc4-update_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "FAILED: cpack made no single arc4-update_*.deb: $(ls "$out")"
    exit 1
fi
deb=${debs[0]}
# The program's version, said once in the top CMakeLists.txt, with the packaging's revision.
version=$(sed -n 's/^project(Arc4Updater VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")-1
[ "$(basename "$deb")" = "arc4-update_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "the package is named $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = arc4-update ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the project's is $version"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Description) == *Zenthe\ Arc\ 4* ]] || fail "Description: $(field Description)"
# The toolkit's libraries that the programs are linked with.
for library in libwxgtk3.2-1 libwxbase3.2-1 libstdc++6 libc6; do
    [[ ", $(field Depends)," == *", $library "[\(,]* ]] || fail "Depends lacks $library: $(field Depends)"
done

expected="./usr/bin/arc4-instrument
./usr/bin/arc4-update
./usr/lib/udev/rules.d/70-zenthe-arc4.rules
./usr/share/applications/arc4-update.desktop
./usr/share/doc/arc4-update/changelog.Debian.gz
./usr/share/doc/arc4-update/copyright
./usr/share/icons/hicolor/32x32/apps/arc4-update.png
./usr/share/lintian/overrides/arc4-update
./usr/share/man/man1/arc4-instrument.1.gz
./usr/share/man/man1/arc4-update.1.gz"
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | LC_ALL=C sort)
[ "$files" = "$expected" ] || { fail "the package's files are not those expected:"; diff <(echo "$expected") <(echo "$files"); }
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ && $NF ~ /bin\// && ($1 != "-rwxr-xr-x" || $2 != "root/root") { bad = 1 } END { exit bad }' ||
    fail "a program is not root's and mode 0755"

# The maintainer scripts, with a udevadm that only notes that it was called and fails: where udev
# runs (its control socket is there) the rule is read again, elsewhere udevadm is left alone, and
# neither fails the installation.
control=$out/control
dpkg-deb --control "$deb" "$control"
mkdir "$out/bin"
printf '#!/bin/sh\necho "$*" >> "%s"\nexit 1\n' "$out/udevadm-calls" > "$out/bin/udevadm"
chmod +x "$out/bin/udevadm"
for script in "postinst configure" "postrm remove" "postrm purge"; do
    set -- $script
    [ -x "$control/$1" ] || { fail "the package has no $1 that runs"; continue; }
    rm -f "$out/udevadm-calls"
    PATH=$out/bin:$PATH sh "$control/$1" "$2" || fail "$script ended with status $?"
    if [ -S /run/udev/control ]; then
        grep -q -- '--reload-rules' "$out/udevadm-calls" 2>/dev/null || fail "$script did not have udev read the rules again"
    elif [ -e "$out/udevadm-calls" ]; then
        fail "$script called udevadm where udev does not run: $(cat "$out/udevadm-calls")"
    fi
done

[ $failed -eq 0 ] && echo "The Debian package holds the installation and installs where udev does not run."
exit $failed
