# The opening of the start command's tests, sourced once `exe` names the game's program: `root`
# (the tree), TK_BUILD_DIR (the Windows build folder, by default the one that holds the program's
# folder) and `fail`.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
: "${TK_BUILD_DIR:=$(cd "$(dirname "$exe")/.." && pwd)}"
export TK_BUILD_DIR

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
