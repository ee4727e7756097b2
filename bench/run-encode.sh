#!/usr/bin/env bash
# Builds the image-frame benchmark optimised, in its own tree build-bench/, and runs it.
# Extra arguments go to the benchmark, e.g. --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target arc4_image_frames_bench
build-bench/bench/arc4_image_frames_bench "$@"
