# The smoke test's case "netfail" (sourced by smoke-test.sh after smoke-network.sh and
# smoke-netns.sh, whose helpers it uses): a network game whose other copy disappears. Two network
# namespaces made by the test, each with only its loopback: the host runs in one, the joiners in
# the other, each side with a Wine prefix, Wine server and screen of its own (smoke-netns.sh). The
# joiner reaches the host only through a
# relay of the test (net-relay.py): it listens on 127.0.0.1:2302 in the joiners' namespace, where
# the join page's search (127.0.0.1, the session ports) finds it, and passes everything on to the
# host's 127.0.0.1:2302. The relay holds every piece back 0 to 300 ms, at random or in bursts,
# and doubles every datagram of the search, for the whole case (see net-relay.py for what that
# means over our TCP session).
#
# The host survives; a fresh joiner "Bert" (its own Storage) joins the host's player "Ann" six
# times, and each time it goes at another moment:
#   1. menus: the joiner waits in its pop-up; its process is killed: the host's player page drops
#      Bert and the pop-up "popup_net_lost" says that Bert has left; "ok" closes it;
#   2. aiming: the match runs, the host's in-game menu is open; the joiner is killed: the host
#      shows its in-game menu with "resumegame" greyed and the note saying who left; "quit" goes
#      straight back to the start menu, and the host hosts again;
#   3. during a shot: the player in turn strikes; the joiner is killed while the balls roll;
#   4. the shot-end exchange: the joiner is killed as the striking copy ends the shot;
#   5. menus again: the network is cut (the relay passes nothing more, closes nothing) while the
#      joiner waits: within the keep-alive's time-out its pop-up gives way to "popup_net_lost"
#      saying that the host has left, over the start menu, and the host's says that Bert has left;
#   6. the network is cut after each side has struck once, both copies agreeing on every shot
#      while the relay delays: both copies show the note within the keep-alive's time-out, both
#      go back to the start menu, and both end with 0, their settings written and their error
#      logs empty.
# After 2 to 4 the host shows the note, quits to the start menu and hosts again. Every wait follows
# the traces. The namespaces, overlays, Wine servers, screens and the relay are removed on exit.
# Without root, the `ip` command or overlays the case is skipped (exit status 77).

netfail_controls=(popup_net_lost/ok startmenu_background/quit ingamemenu_background/quit popup_query_quit/yes
  common_game_players/play common_game_players/new common_game_players/table1_line_0 common_game_players/add
  popup_player_edit/ok page_multiplayer_join/refresh)

# The case's own teardown: the relay.
netfail_teardown() {
  [ -z "${netfail_relay:-}" ] || kill "$netfail_relay" 2>/dev/null || true
}

# The relay's last line of figures, and one figure of it.
relay_figures() { grep -a '^[a-z]* connections=' "$work/relay.log" | tail -n 1; }
relay_figure() { field "$(relay_figures)" "$1"; }

# Kills the joiner's program (SIGKILL to its processes, found by its folder's path).
netfail_kill_joiner() {
  local pid
  echo "[${SECONDS}s] the joiner's program is killed"
  for pid in $(pgrep -f -- "$work/join/Pool.exe"); do
    kill -KILL "$pid" 2>/dev/null || true
  done
  while running "$work/join/Pool.exe"; do sleep 0.1; done
  wait "${network_pid[join]}" 2>/dev/null || true
}

# The host hosts a session and goes on to its player page with Ann in its match (the first time
# it also makes Ann's profile).
netfail_host_lobby() { # [new]
  network_host_session
  netfail_session=$session
  network_host_players "$@"
}

# A fresh joiner starts (a fresh folder), finds the host's session through the relay and joins:
# its waiting pop-up shows, its connection is made (a network cut before that is a failed
# connection, which leaves the pop-up up until the player leaves it) and Bert is in the host's
# match.
netfail_join() {
  rm -rf "$work/join"
  start_copy join
  use_copy join
  wait_trace state=1 pages='.*page_startmenu_empty.*' modal=-
  network_join_session "$netfail_session"
  wait_trace joined=1 modal=popup_net_wait
  use_copy host
  wait_trace players='Ann,Bert|Bert,Ann'
  # The session runs through the relay (the joiner cannot reach the host otherwise).
  step="waiting for the joiner's connection through the relay"
  progress_start
  until [ "$(relay_figure connections)" = 1 ]; do
    check_progress "the joiner's connection through the relay"
    sleep 0.2
  done
}

# The host, whose partner has gone during the match: the in-game menu with "resumegame" greyed and
# the note naming who left; its "quit" leads straight back to the start menu, without a session.
netfail_host_left_alone() { # screenshot name
  local since
  use_copy host
  since=$SECONDS
  wait_trace state=5 resume=0 paused=1 pages='.*page_ingame_menu.*' notice='Bert_has_left_the_game.'
  echo "[${SECONDS}s] the host shows the note $((SECONDS - since)) s after the joiner went"
  screenshot "netfail-host-$1"
  click ingamemenu_background quit
  wait_trace state=1 paused=0 modal=- net=- notice=- pages='.*page_startmenu_empty.*'
}

# The player in turn strikes; leaves the striking side, and each copy's number of the shot (each
# copy counts the shots it traced since it started).
netfail_strike() {
  use_copy host
  netfail_n_host=$(($(field "$(last_trace)" shots) + 1))
  use_copy join
  netfail_n_join=$(($(field "$(last_trace)" shots) + 1))
  side_in_turn
  netfail_striker=$turn_side
  netfail_n=$netfail_n_host
  [ "$netfail_striker" = join ] && netfail_n=$netfail_n_join
  strike "$netfail_striker" "$netfail_n"
}

case_netfail() {
  netns_require
  netns_case_teardown=netfail_teardown
  declare -gA network_pid
  netns_start host join
  echo delay >"$work/relay-mode"
  ip netns exec "${netns_name[host]}" python3 "$root/game/main/tests/net-relay.py" "/run/netns/${netns_name[join]}" 2302 \
    "$work/relay-mode" "$work/relay.log" &
  netfail_relay=$!
  match_controls+=("${network_controls[@]}" "${netfail_controls[@]}")
  read_control_boxes "$TK_BUILD_DIR/DataTree/ui"

  start_copy host
  use_copy host
  wait_trace state=1 pages='.*page_startmenu_empty.*' modal=-
  netfail_host_lobby new

  # 1. The menus: the joiner is killed while it waits for the host's start.
  netfail_join
  netfail_kill_joiner
  use_copy host
  wait_trace players=Ann modal=popup_net_lost notice='Bert_has_left_the_game.' pages='.*common_game_players.*'
  screenshot netfail-host-lobby-left
  click popup_net_lost ok
  wait_trace modal=- notice=- players=Ann pages='.*common_game_players.*'

  # 2. Aiming, with the host's in-game menu open: the joiner is killed.
  netfail_join
  network_start_match
  side_in_turn
  open_ingame_menu host
  netfail_kill_joiner
  netfail_host_left_alone aiming
  netfail_host_lobby

  # 3. During a shot: the joiner is killed while the balls roll on both.
  netfail_join
  network_start_match
  netfail_strike
  use_copy join
  wait_trace state=4
  netfail_kill_joiner
  netfail_host_left_alone shot
  netfail_host_lobby

  # 4. The shot-end exchange: the joiner is killed as the striking copy ends the shot.
  netfail_join
  network_start_match
  netfail_strike
  use_copy "$netfail_striker"
  wait_shot_trace shot "$netfail_n"
  netfail_kill_joiner
  netfail_host_left_alone shot-end
  netfail_host_lobby

  # 5. The menus again, the network cut while the joiner waits: each side says the other left
  # (the joiner's pop-up closes and the start menu shows without a session).
  netfail_join
  echo "[${SECONDS}s] the relay cuts the network"
  echo cut >"$work/relay-mode"
  use_copy join
  wait_trace state=1 net=- modal=popup_net_lost notice='The_host_has_left_the_game.' pages='.*page_startmenu_empty.*'
  screenshot netfail-join-wait-cut
  click popup_net_lost ok
  wait_trace modal=- notice=- pages='.*page_startmenu_empty.*'
  use_copy host
  wait_trace players=Ann modal=popup_net_lost notice='Bert_has_left_the_game.' pages='.*common_game_players.*'
  click popup_net_lost ok
  wait_trace modal=- notice=- players=Ann pages='.*common_game_players.*'
  echo delay >"$work/relay-mode"
  netfail_kill_joiner

  # 6. Shots through the delaying relay until each side has struck, both agreeing; then the
  # network is cut while a player aims.
  netfail_join
  network_start_match
  local struck_host=0 struck_join=0 n=0 since side name
  while [ "$struck_host" -eq 0 ] || [ "$struck_join" -eq 0 ]; do
    [ "$n" -lt "$network_most_shots" ] || fail "$n shots, and a side has not struck yet"
    n=$((n + 1))
    netfail_strike
    compare_shot "$netfail_n_host" "$netfail_n_join"
    eval "struck_$netfail_striker=1"
  done
  side_in_turn
  echo "[${SECONDS}s] the relay cuts the network"
  echo cut >"$work/relay-mode"
  since=$SECONDS
  use_copy join
  wait_trace state=5 resume=0 paused=1 pages='.*page_ingame_menu.*' notice='Ann_has_left_the_game.'
  echo "[${SECONDS}s] the joiner shows the note $((SECONDS - since)) s after the cut"
  screenshot netfail-join-cut
  netfail_host_left_alone cut
  use_copy join
  click ingamemenu_background quit
  wait_trace state=1 paused=0 modal=- net=- notice=- pages='.*page_startmenu_empty.*'
  for side in join host; do
    use_copy "$side"
    click startmenu_background quit
    expect_clean_exit "$side"
    grep -aq 'Windowed true' "$work/$side/Storage/global.txt" || fail "the $side's settings were not kept"
  done
  for side in host join; do
    name=Ann
    [ "$side" = join ] && name=Bert
    grep -aq "\"$name\"" "$work/$side/Storage/players.txt" || fail "the $side lost the profile $name"
  done
  echo "the relay: $(grep -a '^delay connections=' "$work/relay.log" | tail -n 1)"
  [ "$(relay_figure doubled)" -gt 0 ] && [ "$(relay_figure longest_ms)" -gt 100 ] ||
    fail "the relay doubled no datagram or held nothing back"
  echo "both copies went on alone after every loss and ended with 0, both error logs empty"
}
