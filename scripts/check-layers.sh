#!/usr/bin/env bash
# Holds the tree to the layer table in docs/architecture.md: every folder of code has a row, and
# an include or a link from one folder reaches only the folders that its row allows, directly or
# through the rows of those folders. A folder's tests/ may also use what its row's last column
# names and any testing/ folder that it may reach.
#
# Usage: check-layers.sh <source root> [<link table written by the build>]
set -euo pipefail

root=$1
links=${2:-}
page=$root/docs/architecture.md

declare -A allowed testsUse
folders=()

# Rows of the layer table: | folder/ | holds | may include | its tests also use |
while IFS='|' read -r _ folder _ mayInclude testsAlso _; do
    folder=$(echo "$folder" | tr -d ' `')
    [[ $folder == */ ]] || continue
    folders+=("$folder")
    allowed[$folder]=$(echo "$mayInclude" | tr -d '`,' | sed 's/—//g')
    testsUse[$folder]=$(echo "$testsAlso" | tr -d '`,' | sed 's/—//g')
done < <(sed -n '/^## Layers/,/^## /p' "$page" 2>/dev/null | grep '^|')

if [ ${#folders[@]} -eq 0 ]; then
    echo "docs/architecture.md has no layer table under '## Layers'"
    exit 1
fi

# The folders a folder may reach: its row, and the rows of those, to the bottom.
declare -A reach
closure() {
    local start=$1 todo seen=" " next f
    todo=${allowed[$start]:-}
    while [ -n "${todo// /}" ]; do
        next=""
        for f in $todo; do
            [[ $seen == *" $f "* ]] && continue
            seen="$seen$f "
            next="$next ${allowed[$f]:-}"
        done
        todo=$next
    done
    reach[$start]=$seen
}
for f in "${folders[@]}"; do closure "$f"; done

# The row that owns a path: the longest folder of the table that it lies in.
owner() {
    local path=$1 best="" f
    for f in "${folders[@]}"; do
        if [[ $path == "$f"* ]] && [ ${#f} -gt ${#best} ]; then best=$f; fi
    done
    echo "$best"
}

failures=0
fail() {
    echo "$1"
    failures=$((failures + 1))
}

# May code in folder `from` (inTests: its tests/) use folder `to`?
permitted() {
    local from=$1 inTests=$2 to=$3 f
    [ "$to" = "$from" ] && return 0
    [[ ${reach[$from]} == *" $to "* ]] && return 0
    [ "$inTests" = yes ] || return 1
    [[ $to == */testing/ ]] && [[ " $from ${reach[$from]}" == *" $(owner "${to%testing/}") "* ]] && return 0
    for f in ${testsUse[$from]}; do
        [ "$to" = "$f" ] && return 0
        [[ ${reach[$f]} == *" $to "* ]] && return 0
    done
    return 1
}

# Where a file's code belongs: its folder's row, and whether it is a test of that folder.
place() {
    local dir=$1
    if [[ $dir == */tests/* ]]; then
        echo "yes $(owner "${dir%%tests/*}")"
    else
        echo "no $(owner "$dir")"
    fi
}

cd "$root"
while read -r file; do
    dir=$(dirname "$file")/
    read -r inTests from < <(place "$dir")
    if [ -z "$from" ]; then
        fail "$file lies in no folder of the layer table in docs/architecture.md"
        continue
    fi
    while read -r included; do
        [[ $included == */* ]] || continue
        to=$(owner "$(dirname "$included")/")
        if [ -z "$to" ] || ! permitted "$from" "$inTests" "$to"; then
            fail "$file includes $included: crosses the layers ($from may not include ${to:-an unknown folder})"
        fi
    done < <(sed -n 's/^#include "\(.*\)".*/\1/p' "$file")
done < <(git ls-files '*.h' '*.cpp' '*.S' 2>/dev/null || find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||')

if [ -n "$links" ]; then
    while read -r folder kind target rest; do
        read -r inTests from < <(place "$folder/")
        for link in $rest; do
            to=${link#*=}/
            if ! permitted "$from" "$inTests" "$(owner "$to")"; then
                fail "$target ($kind in $folder/) links ${link%%=*}: crosses the layers"
            fi
        done
    done < "$links"
fi

if [ $failures -gt 0 ]; then
    echo "$failures crossing(s) of the layer table in docs/architecture.md"
    exit 1
fi
echo "Every include and link keeps to the layer table in docs/architecture.md."
