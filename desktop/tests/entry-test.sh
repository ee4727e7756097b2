#!/usr/bin/env bash
# The desktop entry is one that desktops read as meant: desktop-file-validate finds neither an
# error nor a warning nor a hint in it.
# Usage: entry-test.sh <desktop entry>
set -uo pipefail

if ! command -v desktop-file-validate >/dev/null; then
    echo "FAILED: desktop-file-validate is missing (scripts/setup.sh installs desktop-file-utils)"
    exit 1
fi
if ! said=$(desktop-file-validate "$1" 2>&1) || [ -n "$said" ]; then
    echo "FAILED: desktop-file-validate $1:"
    echo "$said"
    exit 1
fi
echo "The desktop entry is valid."
