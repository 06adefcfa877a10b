# The smoke test's case "network" (sourced by smoke-test.sh, whose helpers it uses): two copies of
# the game, each laid out in a folder of its own as it ships, play a network game over 127.0.0.1,
# driven through their menus with the display's mouse and keyboard (X events from xdotool):
#   - both windows side by side on the screen (the second copy's window is moved clear of the
#     first's);
#   - the host: "Network game", "Host", on to the game settings (nine-ball) and the player page,
#     where it makes the profile "Ann" and adds it;
#   - the joiner: "Network game", "Join", makes the profile "Bert" on the join page and adds it,
#     finds the host's session (the name the host publishes, "Table NNNN - Nine-ball"), selects
#     it and presses "play": the waiting pop-up shows;
#   - Bert appears in the host's match; the host presses "play": the match starts on both, the
#     joiner's waiting pop-up closes;
#   - the player in turn strikes in his window (S held, the cue drawn back with the mouse, a
#     click), until each side has struck once (the case "hosts" plays its own shots instead:
#     network_play); after every shot both copies trace the same balls in the same places, the
#     same player in turn and the same score table;
#   - the joiner quits (in-game menu, "quit", "yes", "quit"), then the host: each exits with 0;
#     both error logs stay empty.
# Every wait follows the game's traces (see wait_trace); on a failure both copies are ended and
# both traces' ends and error logs are printed (failure_report). Screenshots of both windows go to $TK_BUILD_DIR/pool-smoke-shots/match-network-*.

network_controls=(startmenu_background/multiplayer page_multiplayer_set/host page_multiplayer_set/join
  page_multiplayer_host/next page_multiplayer_join/new page_multiplayer_join/table0_line_0
  page_multiplayer_join/table1_line_0 page_multiplayer_join/add page_multiplayer_join/play
  ingamemenu_background/resumegame)

# The shots the case plays once the match runs: by default each side strikes once
# (network_each_strikes); a case may set its own.
network_play=network_each_strikes
# What a strike does before the cue is drawn (strike): nothing by default; a case may turn the aim.
network_aim=:
# The globals of smoke-test.sh's helpers (match_dir, the window's client area) for one copy.
declare -A network_window
# A command that each copy's Wine runs under (the case "hosts": inside the copy's namespace, with
# its own prefix), and a teardown the case runs when it ends; none by default.
declare -A network_run
network_teardown=:
# The most shots played until each side has struck once: a player keeps the turn while he pockets
# balls, and a run of five or six happens (nine balls end the rack).
network_most_shots=8
use_copy() { # host | join
  match_dir="$work/$1"
  read -r win_left win_top win_width win_height <<<"${network_window[$1]}"
}

# The end of both copies' traces and their error logs, after a failure (every copy's: see
# failure_report).
network_report() { # exit status
  failure_report "$1"
}

# Starts one copy; its client area is read once its frames run.
start_copy() { # host | join
  local dir="$work/$1" shots="$work/$1/shots"
  layout "$dir"
  # The match's settings (the default keys), in windows of 600 x 450, so that both fit side by
  # side on the screen.
  match_settings "$dir/Storage/global.txt"
  sed -i 's/FullscreenMode 640 480 32/FullscreenMode 600 450 32/' "$dir/Storage/global.txt"
  mkdir -p "$shots"
  # The shots folder's Windows path on the drive Z:, which every prefix maps to / (winepath, a
  # Wine program itself, may fail on a loaded machine and leave the program without its folder).
  (cd "$work" && POOL_SMOKE_DIR="Z:${shots//\//\\}" POOL_SMOKE_FRAMES=5 POOL_SMOKE_HOLD=1 POOL_TRACE=1 \
    exec ${network_run[$1]:-} wine "$dir/Pool.exe" </dev/null 2>"$dir/stderr.txt") &
  network_pid[$1]=$!
  wait_for_frames "$shots"
  network_window[$1]=$(tr -d '\r' <"$shots/window.txt")
}

# The visible windows of the game ("Pool Window" is its window class's title), one X id a line.
game_windows() { xdotool search --onlyvisible --name '^Pool' 2>/dev/null | sort || true; }

# Moves the joiner's window right of the host's (or below it when the screen is too narrow): the
# X window is the one that appeared with the joiner.
place_joiner() { # X windows before the joiner started
  local id="" l t w h hl ht hw hh screen_w screen_h x y since=$SECONDS
  while [ $((SECONDS - since)) -lt "$stall_limit" ]; do
    id=$(comm -13 <(echo "$1") <(game_windows) | head -n 1)
    [ -n "$id" ] && break
    sleep 0.2
  done
  [ -n "$id" ] || fail "the joiner's window was not found on the screen"
  read -r l t w h <<<"${network_window[join]}"
  read -r hl ht hw hh <<<"${network_window[host]}"
  read -r screen_w screen_h < <(xdotool getdisplaygeometry)
  # The client area's new place: clear of the host's, frame included (as far again as its offset).
  if [ $((hl + hw + 2 * hl + w)) -le "$screen_w" ]; then
    x=$((hl + hw + 2 * hl)) y=$t
  else
    x=$l y=$((ht + hh + 2 * ht))
  fi
  xdotool windowmove "$id" "$((x - l + $(xwininfo_left "$id")))" "$((y - t + $(xwininfo_top "$id")))"
  network_window[join]="$x $y $w $h"
  sleep 0.5
  echo "windows: host ${network_window[host]}, joiner ${network_window[join]}"
  [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ] || fail "the two windows do not fit on the screen"
  { [ "$x" -ge $((hl + hw)) ] || [ "$y" -ge $((ht + hh)) ]; } || fail "the windows overlap"
  [ "$(xwininfo_left "$id") $(xwininfo_top "$id")" != "$l $t" ] || fail "the joiner's window did not move"
}
xwininfo_left() { xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: *//p'; }
xwininfo_top() { xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left Y: *//p'; }

# Clicks row k of a table: its first row's hit area ("TABLE_line_0") moved down by k rows of the
# table's row offset (document pixels).
click_row() { # page table row row-offset
  local l t r b h
  read -r l t r b < <(control_box "$1" "$2_line_0")
  h=$(grep -F -- "$1/$2_line_0 " <<<"$control_boxes" | cut -d' ' -f7)
  t=$((t + $3 * $4 * win_height / h)) b=$((b + $3 * $4 * win_height / h))
  step="click $1 / $2 row $3"
  echo "[${SECONDS}s] click $1 / $2 row $3 at $(((l + r) / 2)),$(((t + b) / 2))"
  give_input click_at $(((l + r) / 2)) $(((t + b) / 2))
}

# A new profile made on a player page through its pop-up.
new_profile() { # page name
  click "$1" new
  wait_trace modal=popup_player_edit
  wait_frames 3 # its input line takes the keys
  step="typing the profile's name $2"
  xdotool type --delay 120 "$2"
  wait_frames 5
  click popup_player_edit ok
  wait_trace modal=-
  grep -aq "\"$2\"" "$match_dir/Storage/players.txt" 2>/dev/null || fail "the profile \"$2\" was not saved (its typed name did not reach the game)"
}

# The trap of a network case's end: the failure report, the programs ended, the case's teardown.
network_exit_trap() {
  trap 'network_report $?; stop_recorder; end_leftovers; $network_teardown; [ -n "${POOL_SMOKE_KEEP:-}" ] || rm -rf "$work"' EXIT
}

# The host, at its start menu, hosts a session and goes on to the game settings (nine-ball, chosen
# unless it is) and the player page; the session's name in `session`.
network_host_session() {
  use_copy host
  click startmenu_background multiplayer
  wait_trace pages='.*page_multiplayer_set.*'
  click page_multiplayer_set host
  wait_trace net=host pages='.*page_multiplayer_host.*'
  session=$(field "$(last_trace)" session)
  echo "the host publishes \"${session//_/ }\""
  [[ "$session" =~ _[0-9]{4}_-_Nine-ball$ ]] || fail "the session's name is \"$session\""
  click page_multiplayer_host next
  wait_trace net=host pages='.*common_game_settings.*'
  if [ "$(field "$(last_trace)" game)" != 9ball ]; then
    click common_game_settings 9ball
    wait_trace game=9ball reload=-1
  fi
  click common_game_settings next
  wait_trace net=host pages='.*common_game_players.*'
}

# The host's player page: "Ann" added to the match (her profile made first with "new").
network_host_players() { # [new]
  use_copy host
  [ "${1:-}" = new ] && new_profile common_game_players Ann
  if [ "$(field "$(last_trace)" players)" != Ann ]; then
    [ "$(field "$(last_trace)" players)" = - ] || fail "the host's match holds $(field "$(last_trace)" players)"
    click common_game_players table1_line_0
    click common_game_players add
    wait_trace players=Ann
  fi
}

# The joiner, at its start menu, makes "Bert" on the join page, finds the host's session, selects
# it and joins: its waiting pop-up shows.
network_join_session() { # session
  use_copy join
  click startmenu_background multiplayer
  wait_trace pages='.*page_multiplayer_set.*'
  click page_multiplayer_set join
  wait_trace net=join pages='.*page_multiplayer_join.*'
  new_profile page_multiplayer_join Bert
  click page_multiplayer_join table1_line_0
  click page_multiplayer_join add
  wait_trace players=Bert
  wait_trace listed="(.*[|])?$1([|].*)?"
  local listed row
  listed=$(field "$(last_trace)" listed)
  row=$(tr '|' '\n' <<<"$listed" | grep -nxF -- "$1" | head -n 1 | cut -d: -f1)
  echo "the join page lists: ${listed//_/ }"
  # Other sessions on this computer (other tests') may be listed too: the host's row is chosen.
  [ -n "$row" ] && [ "$row" -le 5 ] || fail "the host's session is not among the rows shown"
  screenshot network-join-sessions
  click_row page_multiplayer_join table0 $((row - 1)) 18
  click page_multiplayer_join play
  wait_trace modal=popup_net_wait
}

# Bert is in the host's match; the host starts it, the match runs on both (the joiner's pop-up
# closed), the players in the same order.
network_start_match() {
  use_copy host
  wait_trace players='Ann,Bert|Bert,Ann'
  click common_game_players play
  wait_trace match=9ball players='Ann,Bert|Bert,Ann' state='2|8' pages='.*page_stats_9ball.*'
  use_copy join
  wait_trace match=9ball players='Ann,Bert|Bert,Ann' state='2|5|8' modal=- pages='.*page_stats_9ball.*'
  local order
  order=$(field "$(last_trace)" players)
  use_copy host
  [ "$(field "$(last_trace)" players)" = "$order" ] || fail "the host plays in the order $(field "$(last_trace)" players), the joiner $order"
  echo "[${SECONDS}s] the match runs on both, players in turn order: $order"
}

case_network() {
  network_exit_trap
  declare -gA network_pid
  local before
  start_copy host
  before=$(game_windows)
  start_copy join
  place_joiner "$before"
  match_controls+=("${network_controls[@]}")
  read_control_boxes "$TK_BUILD_DIR/DataTree/ui"

  use_copy host
  wait_trace state=1 pages='.*page_startmenu_empty.*' modal=-
  use_copy join
  wait_trace state=1 pages='.*page_startmenu_empty.*' modal=-

  # The host hosts, goes on to the game settings (nine-ball) and the player page, adds "Ann".
  network_host_session
  network_host_players new
  screenshot network-host-players

  # The joiner makes "Bert" on the join page, finds the host's session and joins it.
  network_join_session "$session"
  screenshot network-join-wait

  # Bert appears in the host's match; the host starts it, the joiner's pop-up closes.
  use_copy host
  wait_trace players='Ann,Bert|Bert,Ann'
  screenshot network-host-joined
  network_start_match
  use_copy host
  wait_frames 3
  screenshot network-host-match
  use_copy join
  wait_frames 3
  screenshot network-join-match

  # The shots (the case's own: see network_play).
  $network_play

  # The joiner quits through its in-game menu and the start menu; the host, left alone, shows
  # its in-game menu without "resumegame", and quits the same way.
  open_ingame_menu join
  click ingamemenu_background quit
  wait_trace modal=popup_query_quit
  click popup_query_quit yes
  wait_trace state=1 modal=- net=- pages='.*page_startmenu_empty.*'
  click startmenu_background quit
  expect_clean_exit join
  use_copy host
  wait_trace state=5 resume=0 pages='.*page_ingame_menu.*'
  screenshot network-host-left
  open_ingame_menu host
  click ingamemenu_background quit
  wait_trace state=1 modal=- net=- pages='.*page_startmenu_empty.*'
  click startmenu_background quit
  expect_clean_exit host
  echo "both copies ended with 0, both error logs empty"
}

# The player in turn strikes in his window, until each side has struck once; after every shot
# both sides show the same balls.
network_each_strikes() {
  local struck_host=0 struck_join=0 n=0 side
  while [ "$struck_host" -eq 0 ] || [ "$struck_join" -eq 0 ]; do
    [ "$n" -lt "$network_most_shots" ] || fail "$n shots, and a side has not struck yet"
    side_in_turn
    side=$turn_side
    n=$((n + 1))
    strike "$side" "$n"
    compare_shot "$n"
    eval "struck_$side=1"
  done
}

# Opens a copy's in-game menu (Escape in its window in front) unless it is open; the pointer is
# free to click it.
open_ingame_menu() { # host | join
  free_pointer "$1"
  [ "$(field "$(last_trace)" paused)" = 1 ] && return 0
  bring_to_front "$1"
  press_escape
}

# A copy's program ends with 0 (its "quit" given again while its trace shows it was not taken) and
# an empty error log.
expect_clean_exit() { # host | join
  use_copy "$1"
  wait_program_end "${network_pid[$1]}"
  [ "$rc" -eq 0 ] || { tail -n 20 "$work/$1/stderr.txt" >&2; fail "the $1's Pool.exe exited with $rc"; }
  if [ -s "$work/$1/Storage/errorlog.txt" ]; then
    cat "$work/$1/Storage/errorlog.txt" >&2
    fail "the $1's error log is not empty"
  fi
  echo "[${SECONDS}s] the $1 ended with 0"
}

# The copy whose player aims (state 2) while the other waits for his shot (state 8), in
# `turn_side`.
side_in_turn() {
  local host_state join_state
  turn_side=
  step="waiting for a side to aim"
  progress_start
  while :; do
    use_copy host
    host_state=$(field "$(last_trace)" state)
    use_copy join
    join_state=$(field "$(last_trace)" state)
    [ "$host_state/$join_state" = 2/8 ] && { turn_side=host; return; }
    [ "$host_state/$join_state" = 8/2 ] && { turn_side=join; return; }
    check_progress "a side aiming (the host's state is $host_state, the joiner's $join_state)"
    sleep 0.2
  done
}

# Lets the pointer go from the other copy's window: the copy in front during a match holds the
# pointer inside its window, and Escape there opens its in-game menu, which lets it go.
free_pointer() { # host | join: the copy that wants the pointer
  local other=host
  [ "$1" = host ] && other=join
  use_copy "$other"
  if [ "$(field "$(last_trace)" active)" = 1 ] && [ "$(field "$(last_trace)" paused)" = 0 ] &&
    [ "$(field "$(last_trace)" state)" != 1 ]; then
    press_escape
  fi
  use_copy "$1"
}

# Brings a copy's window to the front: a click in it ("resumegame" when its in-game menu is open).
bring_to_front() { # host | join
  use_copy "$1"
  [ "$(field "$(last_trace)" active)" = 1 ] && return 0
  free_pointer "$1"
  if [ "$(field "$(last_trace)" paused)" = 1 ]; then
    click ingamemenu_background resumegame
  else
    step="click into the $1's window"
    give_input click_at $((win_left + win_width / 2)) $((win_top + win_height * 3 / 4))
  fi
  wait_trace active=1 paused=0
}

# The shot of the copy whose player aims: the case's aim (network_aim), the cue drawn back with S
# held and the mouse (to the offset given, by default 0.3), a click (the match case's draw_cue and strike_here); the strike
# must be this copy's own.
strike() { # host | join, shot number, [cue offset]
  bring_to_front "$1"
  wait_trace state=2
  echo "[${SECONDS}s] $1 strikes ($(field "$(last_trace)" turn) in turn)"
  screenshot "network-$1-aim-$2"
  $network_aim
  draw_cue "${3:-0.3}"
  strike_here "$2"
  [ "$(field "$shot_line" by)" = here ] || fail "the strike of shot $2 at the $1's window started no shot of its own"
  wait_frames 2
  screenshot "network-$1-rolling-$2"
}

# Waits until both copies traced a shot (each copy numbers the shots it traced since it started:
# the host's number, and the joiner's where it differs); both show the same balls (the fields after
# "state=", with the ball in hand, the offered actions and the commentary of the shot), and the same
# player in turn and score table after it. Leaves the host's shot line in `shot_line`, the player
# in turn and the score table after it in `shot_turn` and `shot_score`.
compare_shot() { # n [joiner's n]
  local side n balls=() turns=() scores=() host_line
  for side in host join; do
    n=$1
    [ "$side" = join ] && n=${2:-$1}
    use_copy "$side"
    wait_shot_trace shot "$n"
    balls+=("$(cut -d' ' -f5- <<<"$shot_line")")
    step="waiting for the line after shot $n"
    progress_start frames
    until [ -n "$(trace_after shot "$n")" ]; do
      check_progress "the line after shot $n" frames
      sleep 0.2
    done
    turns+=("$(field "$(trace_after shot "$n")" turn)")
    scores+=("$(field "$(trace_after shot "$n")" score)")
    [ "$side" = host ] && host_line=$shot_line
  done
  echo "shot $1${2:+ (the joiner: shot $2)}: $(cut -d' ' -f1-3 <<<"${balls[0]}") ..., ${turns[0]} in turn, score ${scores[0]}"
  [ "${balls[0]}" = "${balls[1]}" ] && [ "${turns[0]}" = "${turns[1]}" ] && [ "${scores[0]}" = "${scores[1]}" ] || {
    echo "host:   ${turns[0]} ${scores[0]} ${balls[0]}" >&2
    echo "joiner: ${turns[1]} ${scores[1]} ${balls[1]}" >&2
    fail "the two copies ended shot $1 with other balls, another player in turn or another score"
  }
  shot_line=$host_line shot_turn=${turns[0]} shot_score=${scores[0]}
}
