#!/usr/bin/env bash
# scripts/windows/wine.sh, on a stand-in for wine64 that plays each case's program: a program that
# ended with status 1 before it printed anything is started once more; one that printed keeps its
# status, and so does one that wine never starts.
set -uo pipefail

wineSh=$(cd "$(dirname "$0")/../windows" && pwd)/wine.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The stand-in runs the shell words of its first argument, with the count of its starts so far.
cat >"$dir/wine64" <<'STANDIN'
#!/usr/bin/env bash
count=$(($(cat "$STARTS" 2>/dev/null || echo 0) + 1))
echo "$count" >"$STARTS"
eval "$1"
STANDIN
chmod +x "$dir/wine64"

failed=0
# case name | the program's words | status expected | starts expected | output expected
while IFS='|' read -r name program status starts output; do
    export STARTS=$dir/starts-$name
    said=$(PATH="$dir:$PATH" "$wineSh" "$program" 2>/dev/null)
    got=$?
    gotStarts=$(cat "$STARTS")
    if [ "$got" != "$status" ] || [ "$gotStarts" != "$starts" ] || [ "$said" != "$output" ]; then
        echo "FAILED: $name: status $got, $gotStarts starts, output '$said'; expected $status, $starts, '$output'"
        failed=1
    fi
done <<'CASES'
silent-then-runs|[ $count -gt 1 ] && { echo ran; exit 0; }; exit 1|0|2|ran
silent-twice|exit 1|1|2|
printed-then-failed|echo Running; exit 1|1|1|Running
other-status|exit 3|3|1|
passes|echo ok|0|1|ok
CASES
exit "$failed"
