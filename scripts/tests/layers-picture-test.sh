#!/usr/bin/env bash
# The layer picture and its table: the committed docs/pictures/layers.dot is what
# scripts/draw-pictures.sh draws from the table in docs/architecture.md today, and the drawing
# follows a table's rows on a small page of its own. Needs no Graphviz: only the .dot is compared.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
draw=$root/scripts/draw-pictures.sh
page=$(mktemp)
trap 'rm -f "$page"' EXIT

failed=0
fail() {
    echo "FAILED: $1"
    failed=1
}

# The committed picture against the table.
if ! drawn=$(bash "$draw" --layers-dot "$root/docs/architecture.md"); then
    fail "the layer table in docs/architecture.md cannot be drawn"
elif ! difference=$(diff -u "$root/docs/pictures/layers.dot" - <<<"$drawn"); then
    fail "docs/pictures/layers.dot is not the layer table's picture: run scripts/draw-pictures.sh"
    echo "$difference"
fi

# A page of its own: what each row and column becomes.
cat > "$page" <<'EOF'
## Layers

| folder | holds | may include | its tests also use |
|---|---|---|---|
| low/ | the "bottom" | — | — |
| low/testing/ | its test support | low/ | — |
| high/ | above it | `low/`, low/testing/ | top/ |
| top/ | above both | high/ | — |

## Elsewhere

| stray/ | a table of another section | top/ | — |
EOF
drawn=$(bash "$draw" --layers-dot "$page") || fail "a page with a table cannot be drawn"
# Each case: whether the line must be there (yes) or not (no), and the line.
while IFS='|' read -r want line; do
    if grep -qxF "  $line" <<<"$drawn"; then there=yes; else there=no; fi
    [ "$there" = "$want" ] || fail "the line '$line' is there: $there, wanted: $want"
done <<'EOF'
yes|"high/" -> "low/";
yes|"high/" -> "low/testing/";
yes|"top/" -> "high/";
yes|"low/testing/" -> "low/";
no|"high/" -> "top/";
no|"stray/" [tooltip="a table of another section"];
yes|"low/" [tooltip="the \"bottom\""];
yes|"low/testing/" [tooltip="its test support", style="rounded,dashed", fillcolor="#ffffff"];
yes|"top/" [tooltip="above both"];
EOF
[ "$(grep -c -- '->' <<<"$drawn")" -eq 4 ] || fail "a small table draws 4 arrows, not $(grep -c -- '->' <<<"$drawn")"

# A page without the section, or with a table of no rows, draws nothing and fails, so that no
# empty picture replaces the last one.
for text in '# A page\n\nNo layers here.\n' \
            '## Layers\n\n| folder | holds | may include | its tests also use |\n|---|---|---|---|\n'; do
    printf "$text" > "$page"
    if output=$(bash "$draw" --layers-dot "$page" 2>/dev/null) || [ -n "$output" ]; then
        fail "a page without layers was drawn: $text"
    fi
done

[ $failed -eq 0 ] && echo "The layer picture keeps to its table."
exit $failed
