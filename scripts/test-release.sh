#!/usr/bin/env bash
# CI's release stage: the release of the commit checked out, made twice, each time from a clone in
# a folder of its own and at another time, gives the same bytes, the Debian package and the
# Windows installer among them, and its Debian package keeps Debian's rules (scripts/release.sh
# checks it with scripts/check-package.sh before it is let out).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=$(mktemp -d)
trap 'rm -rf "$runs"' EXIT

scripts/release.sh "$runs/first"
scripts/release.sh "$runs/second"
(cd "$runs/first" && sha256sum --check --quiet SHA256SUMS)
if ! diff "$runs/first/SHA256SUMS" "$runs/second/SHA256SUMS"; then
    echo "FAILED: two releases of commit $(git rev-parse HEAD) differ"
    exit 1
fi
echo "Two releases of commit $(git rev-parse HEAD), in two folders, are byte for byte the same."
