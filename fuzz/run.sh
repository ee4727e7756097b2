#!/usr/bin/env bash
# Builds the fuzz targets with clang in a tree of their own (build-fuzz/) and runs each for the
# given number of seconds, starting from its seeds and regression inputs; prints the executions
# and the findings of each. A finding is written to build-fuzz/findings/<target>/.
# Usage: fuzz/run.sh <seconds>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh <seconds>}
targets=(port_raw port_framed image bus instrument)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 -DARC4_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    findings=build-fuzz/findings/$target
    log=build-fuzz/$target.log
    rm -rf "$findings"
    mkdir -p "$corpus" "$findings"
    inputs=("$corpus" "fuzz/$target/seeds")
    [ -d "fuzz/$target/regressions" ] && inputs+=("fuzz/$target/regressions")
    result=passed
    if ! build-fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$findings/" "${inputs[@]}" >"$log" 2>&1; then
        result=FAILED
        status=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "$target: ${runs:-?} executions, $(find "$findings" -type f | wc -l) finding(s), $result (log $log)"
done
exit $status
