#!/usr/bin/env bash
# Draws the pictures of docs/: writes docs/pictures/layers.dot from the layer table in
# docs/architecture.md, then renders every docs/pictures/*.dot to an .svg beside it with Graphviz,
# which it installs first when it is missing. The other .dot files are written by hand.
#
# Usage: draw-pictures.sh                      # writes layers.dot, renders every picture
#        draw-pictures.sh --layers-dot [PAGE]  # prints the layers' .dot drawn from PAGE's table
#                                              # (default docs/architecture.md); needs no Graphviz
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The layers as a graph: one box per row of the table under '## Layers', an arrow from a folder to
# each folder of its "may include" column. The tests' own column is left out. A page without the
# table draws nothing and fails, so that no empty picture replaces the last one.
layers_dot() {
    local page=$1
    if [ ! -f "$page" ]; then
        echo "draw-pictures.sh: no page $page" >&2
        return 1
    fi
    local drawn
    if ! drawn=$(sed -n '/^## Layers/,/^## /p' "$page" | grep '^|' | awk -F'|' '
        function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
        function folders(s) { gsub(/[`,]/, "", s); gsub(/—/, "", s); return trim(s) }
        function quoted(s) { gsub(/\\/, "\\\\", s); gsub(/"/, "\\\"", s); return "\"" s "\"" }
        {
            folder = $2; gsub(/[ `]/, "", folder)
            if (folder !~ /\/$/) next
            holds = trim($3); gsub(/`/, "", holds)
            rows++
            name[rows] = folder; tip[rows] = holds; uses[rows] = folders($4)
        }
        END {
            if (rows == 0) exit 1
            print "// The layers, drawn by scripts/draw-pictures.sh from the layer table in docs/architecture.md."
            print "// Change the table, not this file, and run the script again."
            print "digraph layers {"
            print "  graph [rankdir=TB, nodesep=0.2, ranksep=0.45, fontname=\"Helvetica\", tooltip=\"The layers\"];"
            print "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#dbe9f6\", color=\"#4a6c8c\", fontname=\"Helvetica\", fontsize=11];"
            print "  edge [color=\"#6b7b8c\", arrowsize=0.6];"
            for (i = 1; i <= rows; i++) {
                style = name[i] ~ /testing\/$/ ? ", style=\"rounded,dashed\", fillcolor=\"#ffffff\"" : ""
                print "  " quoted(name[i]) " [tooltip=" quoted(tip[i]) style "];"
            }
            for (i = 1; i <= rows; i++) {
                n = split(uses[i], used, /[ \t]+/)
                for (j = 1; j <= n; j++) {
                    if (used[j] != "") print "  " quoted(name[i]) " -> " quoted(used[j]) ";"
                }
            }
            print "}"
        }'); then
        echo "draw-pictures.sh: $page has no layer table under '## Layers'" >&2
        return 1
    fi
    printf '%s\n' "$drawn"
}

if [ "${1:-}" = --layers-dot ]; then
    layers_dot "${2:-$root/docs/architecture.md}"
    exit
fi

# Graphviz is only for drawing: it is installed here, the way scripts/setup.sh installs packages,
# and the build and the tests never need it.
if ! dpkg-query -W -f='${Status}' graphviz 2>/dev/null | grep -q "install ok installed"; then
    echo "Installing: graphviz"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends graphviz
fi

cd "$root"
layers=$(layers_dot docs/architecture.md)
printf '%s\n' "$layers" > docs/pictures/layers.dot
for source in docs/pictures/*.dot; do
    dot -Tsvg "$source" -o "${source%.dot}.svg"
    echo "drew ${source%.dot}.svg from $source"
done
