#!/usr/bin/env bash
# The build's packing step: makes the one data tree of the game (the text data of data/Media and
# the generator's models and images) and packs it with TPKer under Wine into a first package:
#   pack.sh TPKer.exe <text Media folder> <generated Media folder> <data tree> <package file> <log file>
# The tree is made anew (times kept, so that an update package made from a copy of it holds only
# what was changed there). TPKer leaves out, silently, an effect that does not compile; every file
# of the tree must therefore appear in its listing, or the step fails naming the files left out.
# TPKer's output goes to the log (printed when the step fails).
set -uo pipefail
export LC_ALL=C
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tpker="$1" texts="$2" generated="$3" tree="$4" package="$5" log="$6"

fail() {
  [ -f "$log" ] && cat "$log" >&2
  echo "pack.sh: $*" >&2
  exit 1
}

rm -rf "$tree.new"
mkdir -p "$tree.new" || fail "cannot make $tree.new"
cp -a "$texts/." "$tree.new/" && cp -a "$generated/." "$tree.new/" || fail "cannot copy the data into $tree.new"
rm -rf "$tree" && mv "$tree.new" "$tree" || fail "cannot replace $tree"

# TPKer writes the next free number of its template: it packs into an empty folder of its own.
work="$(dirname "$package")/pack.work"
rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
(cd "$work" && bash "$here/../scripts/wine-run.sh" "$tpker" /n -s data0000.tpk "Z:${tree//\//\\}") \
  >"$log" 2>&1 </dev/null || fail "TPKer failed"
grep -q '^Done\.' "$log" || fail "TPKer did not finish"
[ -f "$work/data0000.tpk" ] || fail "TPKer wrote no data0000.tpk"

# Every file of the tree, as TPKer names it, with its "...Ok".
packed=$(tr -d '\r' <"$log" | sed -n 's/\.\.\.Ok$//p' | tr '\\' '/' | sort)
missing=$(cd "$tree" && find . -type f ! -name '.*' ! -name '*.tpk' | sed 's|^\./||' | sort | comm -23 - <(echo "$packed"))
[ -z "$missing" ] || fail "not packed (an effect that does not compile?): $(echo $missing)"

mkdir -p "$(dirname "$package")" && mv -f "$work/data0000.tpk" "$package" || fail "cannot move the package to $package"
rm -rf "$work"
