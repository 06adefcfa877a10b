# shellcheck shell=bash
# Sourced by the scripts that write a game folder or start its copy (layout-game.sh,
# start-game.sh): one such command at a time on a folder, so that two copies never share one
# Storage. `lock_game FOLDER` locks the folder itself (flock) for this shell and what it starts,
# or, when another command holds it (a copy runs there), says so in one line and exits with 1.
# The lock goes with the last process that holds it, however that process ends (kill -9 too), so
# it is never left behind. Its descriptors are listed in `game_locks`: a program that can outlive
# the command is started without them (Wine: the server and the desktop process that the game
# starts run on after it).
game_locks=()
lock_game() { # folder
  local fd
  exec {fd}<"$1"
  if ! flock -n "$fd"; then
    echo "${0##*/}: the game in $1 is running already (another command started it): close it first; nothing was started." >&2
    exit 1
  fi
  game_locks+=("$fd")
}
