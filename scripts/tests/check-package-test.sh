#!/usr/bin/env bash
# The package check refuses what it is there to refuse: the package of the tests' own debug build,
# which is built without the flags of dpkg-buildflags, fails it for the hardening it lacks.
# Usage: check-package-test.sh <build dir>
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! log=$(cd "$build" && cpack -G DEB -B "$out" 2>&1); then
    echo "FAILED: cpack -G DEB:"
    echo "$log"
    exit 1
fi
if report=$(bash "$root/scripts/check-package.sh" "$out"/arc4-update_*.deb 2>&1); then
    echo "FAILED: the check passed a package built without hardening:"
    echo "$report"
    exit 1
fi
failed=0
for lack in "Fortify Source functions: no" "Immediate binding: no"; do
    [[ $report == *"$lack"* ]] || { echo "FAILED: the check did not say '$lack':"; failed=1; }
done
[ $failed -eq 0 ] || echo "$report"
[ $failed -eq 0 ] && echo "The package check refuses a package built without hardening."
exit $failed
