#!/usr/bin/env bash
# Fails when folders of the tree include each other in a cycle: a file of engine/a includes
# "engine/b/..." while engine/b, directly or through other folders, includes "engine/a/...".
# A folder's tests and fuzz targets count as the folder. The test command runs it (CTest test
# host.include_cycles); it takes well under a second.
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}"

dirs=()
for d in engine platform game tools; do
    [ -d "$d" ] && dirs+=("$d")
done

# "from to" for each folder that includes another one; every folder also names itself, so that
# tsort lists folders without such includes too.
edges=$(grep -rEo --include='*.h' --include='*.cpp' '^#include "(engine|platform|game|tools)/[A-Za-z0-9_]+/' "${dirs[@]}" |
        sed -E 's#^((engine|platform|game|tools)/[A-Za-z0-9_]+)/[^:]*:\#include "(.*)/$#\1 \3#' |
        awk '{ print $1, $1; if ($1 != $2) print $1, $2 }' | sort -u)

if ! loops=$(printf '%s\n' "$edges" | tsort 2>&1 >/dev/null) || [ -n "$loops" ]; then
    echo "include cycle between folders (each includes the next, the last the first):" >&2
    printf '%s\n' "$loops" | sed -n 's/^tsort: \([^-].*\)$/  \1/p' >&2
    exit 1
fi
echo "no include cycle between $(printf '%s\n' "$edges" | awk '{ print $1 }' | sort -u | wc -l) folders"
