#!/usr/bin/env bash
# The Windows installer as `cpack -G NSIS` makes it from the Windows build directory, installed and
# removed under wine as a silent installation does it: the two programs and the licence in Program
# Files, the installed updater answering --version as the built one does, the updater's Start-menu
# entry, the entry in Add/Remove Programs, and the uninstaller that entry names taking everything
# away again. The build directory must be built: cpack only checks it before it packs.
#
# Usage: installer-test.sh <Windows build dir>   (inside scripts/windows/with-wine.sh, which gives
# WINEPREFIX and the display)
set -uo pipefail

build=$1
wine=$(command -v wine64 || dpkg -L wine64 | grep -m1 '/wine64$')
export WINEDEBUG=-all
# Wine's menu builder would copy the Start-menu entry into the Linux user's own menu.
export WINEDLLOVERRIDES=winemenubuilder.exe=d
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

failed=0
fail() {
    echo "FAILED: $1"
    failed=1
}
# A program's output under wine, its lines ending in LF alone.
run() { "$wine" "$@" | tr -d '\r'; }

name="Zenthe Arc 4 OS Update"
folder_windows="C:\\Program Files\\$name"
folder=$(run winepath -u "$folder_windows")
menu=$(run winepath -u "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$name")
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\arc4-update'
vendor_key='HKLM\Software\Quarnel\arc4-update'
registry_value() { run reg query "$key" /v "$1" 2>/dev/null | sed -n "s/^ *$1 *REG_SZ *//p"; }
has_key() { "$wine" reg query "$1" >/dev/null 2>&1; }

# The prefix outlives a run: what a run that stopped half way installed goes first, so that the
# installer finds no earlier installation to remove.
rm -rf "$folder" "$menu"
for k in "$key" "$vendor_key"; do
    "$wine" reg delete "$k" /f >/dev/null 2>&1
done

if ! log=$(cd "$build" && cpack -G NSIS -B "$out" 2>&1); then
    echo "FAILED: cpack -G NSIS:"
    echo "$log"
    exit 1
fi
version=$(sed -n 's/^project(Arc4Updater VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../../CMakeLists.txt")
installer=$out/arc4-update-$version-win64.exe
if [ ! -f "$installer" ]; then
    echo "FAILED: cpack made no arc4-update-$version-win64.exe: $(ls "$out")"
    exit 1
fi
x86_64-w64-mingw32-objdump -f "$installer" | grep -q 'file format pei-x86-64' ||
    fail "the installer is not a 64-bit program: $(x86_64-w64-mingw32-objdump -f "$installer" | grep format)"

"$wine" "$installer" /S || fail "the silent installation ended with status $?"

expected="LICENSE.txt
Uninstall.exe
arc4-instrument.exe
arc4-update.exe"
files=$(cd "$folder" 2>/dev/null && ls -A | LC_ALL=C sort)
[ "$files" = "$expected" ] ||
    { fail "$folder_windows holds not the files expected:"; diff <(echo "$expected") <(echo "$files"); }
cmp -s "$folder/LICENSE.txt" "$(dirname "$0")/../../../LICENSE" || fail "LICENSE.txt is not the tree's LICENSE"

# The installed programs run from where they are, with no DLL beside them: the updater names its
# version and the OS it carries as the built program does, the instrument gives its usage.
installed=$(run "$folder/arc4-update.exe" --version)
built=$(run "$build/programs/arc4-update/arc4-update.exe" --version)
[[ $installed =~ ^arc4-update\ $version$'\n'Carries\ Zenthe\ Arc\ 4\ OS\ v[0-9]+\.[0-9]+,\ build\ [0-9]+$ ]] ||
    fail "the installed arc4-update.exe --version says: $installed"
[ "$installed" = "$built" ] || fail "the installed updater says '$installed', the built one '$built'"
run "$folder/arc4-instrument.exe" --help | grep -q '^Usage: arc4-instrument' ||
    fail "the installed arc4-instrument.exe gives no usage"

# The Start menu has the updater, pointing at the installed program, and the uninstaller; not the
# virtual instrument, a program for the terminal.
entries=$(cd "$menu" 2>/dev/null && ls -A | LC_ALL=C sort)
[ "$entries" = "Uninstall.lnk"$'\n'"$name.lnk" ] || fail "the Start menu's folder holds: $entries"
strings -a "$menu/$name.lnk" 2>/dev/null | grep -qxF "$folder_windows\\arc4-update.exe" ||
    fail "the Start-menu entry does not start $folder_windows\\arc4-update.exe"

# The entry in Add/Remove Programs.
[ "$(registry_value DisplayName)" = "$name" ] || fail "DisplayName: $(registry_value DisplayName)"
[ "$(registry_value DisplayVersion)" = "$version" ] || fail "DisplayVersion: $(registry_value DisplayVersion)"
[ "$(registry_value Publisher)" = Quarnel ] || fail "Publisher: $(registry_value Publisher)"
uninstaller=$(registry_value UninstallString)
[ "$uninstaller" = "\"$folder_windows\\Uninstall.exe\"" ] || fail "UninstallString: $uninstaller"

# Removing it, as Add/Remove Programs does, silently. The uninstaller copies itself into the temporary
# folder, starts the copy and ends at once (under wine after 0.1 s, every file still there); the
# copy removes the files, the registry's entries and the Start menu's folder in that order, which
# is waited for.
uninstaller=${uninstaller#\"}
"$wine" "${uninstaller%\"}" /S || fail "the silent uninstallation ended with status $?"
for _ in $(seq 1200); do
    [ ! -e "$folder" ] && [ ! -e "$menu" ] && ! has_key "$key" && ! has_key "$vendor_key" && break
    sleep 0.1
done
[ ! -e "$folder" ] || fail "after the uninstallation $folder_windows holds: $(ls -A "$folder")"
[ ! -e "$menu" ] || fail "after the uninstallation the Start menu's folder holds: $(ls -A "$menu")"
! has_key "$key" || fail "after the uninstallation Add/Remove Programs has its entry still"
! has_key "$vendor_key" || fail "after the uninstallation $vendor_key is still there"

[ $failed -eq 0 ] && echo "The installer installs both programs, the Start-menu entry and the uninstaller, and the uninstaller removes them."
exit $failed
