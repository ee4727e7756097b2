#!/usr/bin/env bash
# The layer check on a small tree of its own: it passes a tree that keeps to its table, and names
# each include and link that crosses it.
set -uo pipefail

check=$(cd "$(dirname "$0")/.." && pwd)/check-layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree"/{docs,low,low/testing,high,high/tests,top}
cat > "$tree/docs/architecture.md" <<'EOF'
# How it is built

## Layers

Some words about the table, and a picture of it.

| folder | holds | may include | its tests also use |
|---|---|---|---|
| low/ | the bottom | — | — |
| low/testing/ | its test support | low/ | — |
| high/ | above it | low/ | top/ |
| top/ | above both | high/ | — |

## Threads

| thread | not a row |
|---|---|
| elsewhere/ | a table of another section holds no layers |
EOF
echo '#include "low/testing/Fake.h"' > "$tree/high/tests/HighTest.cpp"
echo '#include "top/Top.h"' >> "$tree/high/tests/HighTest.cpp"
echo '#include "low/Low.h"' > "$tree/top/Top.cpp"
echo 'top EXECUTABLE top_lib low_lib=low high_lib=high' > "$tree/links.txt"

failed=0
expect() {
    local what=$1 wantCode=$2 wantText=$3 output code
    output=$(bash "$check" "$tree" "$tree/links.txt" 2>&1)
    code=$?
    if [ "$code" -ne "$wantCode" ] || ! grep -qF "$wantText" <<<"$output"; then
        echo "FAILED: $what (exit $code)"
        echo "$output"
        failed=1
    fi
}

expect "a tree that keeps to its table" 0 "keeps to the layer table in docs/architecture.md"

echo '#include "high/High.h"' > "$tree/low/Low.cpp"
expect "an include upwards" 1 "low/Low.cpp includes high/High.h: crosses the layers"

echo '#include "low/testing/Fake.h"' > "$tree/low/Low.cpp"
expect "library code that includes test support" 1 "low/Low.cpp includes low/testing/Fake.h"

rm "$tree/low/Low.cpp"
echo 'top EXECUTABLE top_lib fake_lib=low/testing' > "$tree/links.txt"
expect "a program that links test support" 1 "top_lib (EXECUTABLE in top/) links fake_lib"

echo 'top EXECUTABLE top_lib' > "$tree/links.txt"
mkdir -p "$tree/elsewhere"
echo 'int x;' > "$tree/elsewhere/Stray.cpp"
expect "code outside every row" 1 "elsewhere/Stray.cpp lies in no folder"

rm -r "$tree/elsewhere"
mv "$tree/docs/architecture.md" "$tree/README.md"
expect "a table left in README.md alone" 1 "docs/architecture.md has no layer table under '## Layers'"

exit $failed
