# What the script tests of scripts/tests share, sourced with the test's name and its parent folder:
#   source "$(dirname "${BASH_SOURCE[0]}")/test-folder.sh" NAME "${1:-}"
# sets root (this tree) and work (a new folder NAME.XXXXXX in the parent, removed at the end unless
# TK_TEST_KEEP is set), and defines fail MESSAGE (prints "FAIL: MESSAGE" and ends the test).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${2:?usage: $1.sh PARENT}/$1.XXXXXX")
trap '[ -n "${TK_TEST_KEEP:-}" ] || rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
