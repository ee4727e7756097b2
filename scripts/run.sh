#!/usr/bin/env bash
# Sets everything up and builds the project.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh
