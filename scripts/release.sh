#!/usr/bin/env bash
# Builds every file of a release of the commit checked out into OUT_DIR (release/ unless named),
# with SHA256SUMS beside them: the Debian package (scripts/package.sh), checked by
# scripts/check-package.sh, the Windows installer (scripts/windows/installer.sh), and the source
# archive. Each is built from a clone of the commit in a folder of its own, with SOURCE_DATE_EPOCH
# the commit's time, so that a release of one commit gives the same bytes wherever and whenever it
# is made (docs/releasing.md).
# Usage: release.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-release}
if [ -e "$out" ] && [ -n "$(ls -A "$out")" ]; then
    echo "release.sh: $out is not empty: a release is made into a folder of its own" >&2
    exit 2
fi
if ! git diff --quiet HEAD; then
    echo "release.sh: the tree has changes that are not committed: a release is made of a commit" >&2
    exit 2
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
scripts/setup.sh --windows

commit=$(git rev-parse HEAD)
export SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
version=$(sed -n 's/^project(Arc4Updater VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
echo "Release $version of commit $commit, dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T') UTC"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet --no-checkout "$PWD" "$work/arc4-update"
git -C "$work/arc4-update" checkout --quiet --detach "$commit"

# The Linux files: the Debian package, held to Debian's rules before it is let out.
"$work/arc4-update/scripts/package.sh" "$out"
for deb in "$out"/*.deb; do
    scripts/check-package.sh "$deb"
done
# The sources of the release, as a person builds them without git.
git archive --format=tar.gz --prefix="arc4-update-$version/" -o "$out/arc4-update-$version.tar.gz" "$commit"
# The Windows file: the installer, which holds both programs (the programs are not published
# beside it: the installer is how they reach a person, with the Start-menu entry and the
# uninstaller).
"$work/arc4-update/scripts/windows/installer.sh" "$out"

(cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort |
    xargs sha256sum -- > SHA256SUMS)
echo "The release is in $out:"
cat "$out/SHA256SUMS"
