#!/usr/bin/env bash
# shellcheck disable=SC2016 # the backquotes in single quotes are the page's, not the shell's
# Fails when folders of the tree include each other in a cycle: a file of engine/a includes
# "engine/b/..." while engine/b, directly or through other folders, includes "engine/a/...".
# The folders are those of engine/, platform/, game/, tools/ and data/ (data/generator and
# data/tests). A folder's tests and fuzz targets count as the folder. Fails too when the includes
# leave the order of the layers that docs/architecture.md gives (its section "The layers", five
# paragraphs read here): the engine folders below platform/ include only each other; a file of
# platform/ includes of engine/ only those folders and the headers the page names as going up from
# it; the engine folders that include platform/ are the ones the page names; the generator in
# data/ includes of game/ only the headers the page names as going up from data/; and only the
# tests of the folders the page names include data/. The test command runs it (CTest test
# host.include_cycles); it takes well under a second.
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}"

dirs=()
for d in engine platform game tools data; do
    [ -d "$d" ] && dirs+=("$d")
done

# "from to" for each folder that includes another one; every folder also names itself, so that
# tsort lists folders without such includes too.
edges=$(grep -rEo --include='*.h' --include='*.cpp' '^#include "(engine|platform|game|tools|data)/[A-Za-z0-9_]+/' "${dirs[@]}" |
        sed -E 's#^((engine|platform|game|tools|data)/[A-Za-z0-9_]+)/[^:]*:\#include "(.*)/$#\1 \3#' |
        awk '{ print $1, $1; if ($1 != $2) print $1, $2 }' | sort -u)

if ! loops=$(printf '%s\n' "$edges" | tsort 2>&1 >/dev/null) || [ -n "$loops" ]; then
    echo "include cycle between folders (each includes the next, the last the first):" >&2
    printf '%s\n' "$loops" | sed -n 's/^tsort: \([^-].*\)$/  \1/p' >&2
    exit 1
fi

# The layers. Each list is the paragraph of the page that starts with its lead, as its words in
# backquotes after the lead's own.
doc=docs/architecture.md
listed() {
  awk -v RS= -v lead="$1" '{ sub(/^[ \t]+/, "") } index($0, lead) == 1 { print; exit }' "$doc" |
    { grep -o '`[^`]*`' || true; } | tr -d '`' | tail -n +2 | tr '\n' ' '
}
below=$(listed 'Below `platform/`:')
up=$(listed 'Up from `platform/`:')
including=$(listed 'Including `platform/`:')
dataUp=$(listed 'Up from `data/`:')
dataIncluding=$(listed 'Including `data/`:')
if [ -z "$below" ] || [ -z "$including" ] || [ -z "$dataUp" ] || [ -z "$dataIncluding" ]; then
  echo "$doc no longer gives the layers' lists (\"Below \`platform/\`:\", \"Including \`platform/\`:\"," \
    "\"Up from \`data/\`:\", \"Including \`data/\`:\")" >&2
  exit 1
fi
# "FILE INCLUDED" for each include of engine/, platform/, game/ or data/.
includes=$(grep -rHEo --include='*.h' --include='*.cpp' '^#include "(engine|platform|game|data)/[^"]+"' "${dirs[@]}" |
           sed -E 's/:#include "(.*)"$/ \1/')
faults=$(printf '%s\n' "$includes" | awk -v below="$below" -v up="$up" -v including="$including" -v doc="$doc" \
                                      -v dataUp="$dataUp" -v dataIncluding="$dataIncluding" '
  function folder(path, parts) { split(path, parts, "/"); return parts[1] "/" parts[2] }
  BEGIN {
    n = split(below, words, " "); for (i = 1; i <= n; i++) isBelow[words[i]] = 1
    n = split(up, words, " "); for (i = 1; i < n; i += 2) isUp[words[i] " " words[i + 1]] = 1
    n = split(including, words, " "); for (i = 1; i <= n; i++) named[words[i]] = 1
    n = split(dataUp, words, " "); for (i = 1; i < n; i += 2) isUp[words[i] " " words[i + 1]] = 1
    n = split(dataIncluding, words, " "); for (i = 1; i <= n; i++) namedData[words[i]] = 1
  }
  {
    from = folder($1); to = folder($2)
    if (from == to) next
    if (($1 " " $2) in isUp) { seenUp[$1 " " $2] = 1; next }
    # data/: the generator includes of game/ only what is named up from it; only tests include it.
    if (from ~ /^data\// && from != "data/tests" && to ~ /^game\//) {
      print $1 " includes " $2 ": " doc " does not name this include up from data/"; next
    }
    if (to ~ /^data\// && from !~ /^data\//) {
      if ($1 !~ /\/tests\//) print $1 " includes " $2 ": only tests include data/"
      else dataIncluders[from] = 1
      next
    }
    if (from in isBelow && !(to in isBelow))
      print $1 " includes " $2 ": " from " is below platform/ in " doc ", " to " is not"
    else if (from ~ /^platform\// && to ~ /^engine\// && !(to in isBelow))
      print $1 " includes " $2 ": " to " is not below platform/ in " doc ", nor is this include named up from it"
    else if (from ~ /^engine\// && to ~ /^platform\//)
      includes[from] = 1
  }
  END {
    for (f in isBelow) if (system("test -d " f) != 0) print doc " names " f " below platform/: there is no such folder"
    for (p in isUp) if (!(p in seenUp)) print doc " names the include up from platform/ \"" p "\": there is no such include"
    for (f in includes) if (!(f in named)) print f " includes platform/: " doc " does not name it among those that do"
    for (f in named) if (!(f in includes)) print doc " names " f " as including platform/: no file of it does"
    for (f in dataIncluders) if (!(f in namedData)) print f " includes data/: " doc " does not name it among those that do"
    for (f in namedData) if (!(f in dataIncluders)) print doc " names " f " as including data/: no test of it does"
  }' | sort)
if [ -n "$faults" ]; then
  echo "the includes leave the order of the layers:" >&2
  printf '  %s\n' "$faults" >&2
  exit 1
fi
echo "no include cycle between $(printf '%s\n' "$edges" | awk '{ print $1 }' | sort -u | wc -l) folders;" \
  "the layers hold as $doc gives them"
