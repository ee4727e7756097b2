#!/usr/bin/env bash
# Builds the fuzz targets with clang in a tree of their own (build-fuzz/) and runs each, starting
# from its seeds and regression inputs, for the given number of seconds or of executions; prints
# the executions and the findings of each. A finding (or a slow input) is written to
# build-fuzz/findings/<target>/.
# Usage: fuzz/run.sh <seconds> [target]...
#        fuzz/run.sh --runs <executions> [target]...
# Without target names, every target runs, one after the other.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: fuzz/run.sh <seconds> | --runs <executions>  [target]..."
if [ "${1:-}" = --runs ]; then
    limit=(-runs="${2:?$usage}")
    shift 2
else
    limit=(-max_total_time="${1:?$usage}")
    shift
fi
all=(port_raw port_framed image bus instrument ctrl_messages it_messages ui_messages engine bus_host bus_instrument)
targets=("${@:-${all[@]}}")
for target in "${targets[@]}"; do
    if [[ ! " ${all[*]} " =~ " $target " ]]; then
        echo "Unknown fuzz target: $target (targets: ${all[*]})" >&2
        exit 2
    fi
done

# Optimised a little, as fuzzing usually is, with assertions kept.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DCMAKE_CXX_COMPILER=clang++-14 -DARC4_FUZZ=ON >/dev/null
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
    # A target's own libFuzzer options, when it has any, one per line; lines starting with # say
    # why.
    options=()
    [ -f "fuzz/$target/libfuzzer-options" ] && mapfile -t options < <(grep -v '^#' "fuzz/$target/libfuzzer-options")
    result=passed
    start=$SECONDS
    if ! build-fuzz/fuzz/fuzz_"$target" "${limit[@]}" ${options[@]+"${options[@]}"} -print_final_stats=1 \
            -artifact_prefix="$findings/" "${inputs[@]}" >"$log" 2>&1; then
        result=FAILED
        status=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    # A slow unit is an input that took over 10 s on a machine that may have been busy: kept for
    # a look, but no finding.
    found=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
    slow=$(find "$findings" -type f -name 'slow-unit-*' | wc -l)
    echo "$target: ${runs:-?} executions in $((SECONDS - start)) s, $found finding(s), $slow slow unit(s), $result (log $log)"
done
exit $status
