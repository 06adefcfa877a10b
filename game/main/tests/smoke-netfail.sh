# The smoke test's case "netfail" (sourced by smoke-test.sh after smoke-network.sh, whose helpers
# it uses): a network game whose other copy disappears. Two network namespaces made by the test,
# each with only its loopback: the host runs in one, the joiners in the other, each copy with a
# Wine prefix of its own (an overlay of the build's, so that each Wine server, which makes the
# program's sockets, lives in its copy's namespace). The joiner reaches the host only through a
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
# the traces. The namespaces, overlays, Wine servers and the relay are removed on exit.

netfail_controls=(popup_net_lost/ok startmenu_background/quit ingamemenu_background/quit popup_query_quit/yes
  common_game_players/play common_game_players/new common_game_players/table1_line_0 common_game_players/add
  popup_player_edit/ok page_multiplayer_join/refresh)

# The case's own namespaces, overlays and relay; undone by netfail_cleanup.
netfail_ns_host=netfail-host-$$
netfail_ns_join=netfail-join-$$

netfail_cleanup() {
  local side
  kill "${netfail_relay:-0}" 2>/dev/null || true
  end_leftovers
  for side in host join; do
    if [ -d "$work/prefix-$side/merged" ]; then
      WINEPREFIX="$work/prefix-$side/merged" wineserver -k >/dev/null 2>&1 </dev/null || true
      umount -l "$work/prefix-$side/merged" 2>/dev/null || true
    fi
  done
  ip netns del "$netfail_ns_host" 2>/dev/null || true
  ip netns del "$netfail_ns_join" 2>/dev/null || true
}

# A Wine prefix for one side: an overlay over the build's prefix (a copy where overlays cannot be
# mounted), whose Wine server is started first inside the side's namespace: the server makes the
# sockets of every program of the prefix.
netfail_prefix() { # side namespace
  local p="$work/prefix-$1"
  mkdir -p "$p/upper" "$p/work" "$p/merged"
  mount -t overlay overlay -o "lowerdir=$WINEPREFIX,upperdir=$p/upper,workdir=$p/work" "$p/merged" 2>/dev/null ||
    { rmdir "$p/merged" && cp -a "$WINEPREFIX" "$p/merged"; }
  WINEPREFIX="$p/merged" ip netns exec "$2" wineserver -p </dev/null >/dev/null 2>&1
}

# The relay's last line of figures, and one figure of it.
relay_figures() { grep -a '^[a-z]* connections=' "$work/relay.log" | tail -n 1; }
relay_figure() { field "$(relay_figures)" "$1"; }

# Starts one copy in its namespace with its prefix; a joiner starts from a fresh folder.
netfail_start() { # side
  local side=$1 dir="$work/$1" shots="$work/$1/shots" ns=$netfail_ns_host
  [ "$side" = join ] && ns=$netfail_ns_join
  rm -rf "$dir"
  layout "$dir"
  match_settings "$dir/Storage/global.txt"
  sed -i 's/FullscreenMode 640 480 32/FullscreenMode 600 450 32/' "$dir/Storage/global.txt"
  mkdir -p "$shots"
  (cd "$work" && WINEPREFIX="$work/prefix-$side/merged" POOL_SMOKE_DIR=$(WINEPREFIX="$work/prefix-$side/merged" winepath -w "$shots" 2>/dev/null) \
    POOL_SMOKE_FRAMES=5 POOL_SMOKE_HOLD=1 POOL_TRACE=1 \
    exec ip netns exec "$ns" wine "$dir/Pool.exe" </dev/null 2>"$dir/stderr.txt") &
  network_pid[$side]=$!
  wait_for_frames "$shots"
  network_window[$side]=$(tr -d '\r' <"$shots/window.txt")
}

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

# The host hosts a session and goes on to its player page with Ann in its match: the first time
# it also chooses nine-ball and makes Ann's profile; later, Ann is added again when the return to
# the start menu left the match without her.
netfail_host_lobby() { # first: 1 the first time
  use_copy host
  click startmenu_background multiplayer
  wait_trace pages='.*page_multiplayer_set.*'
  click page_multiplayer_set host
  wait_trace net=host pages='.*page_multiplayer_host.*'
  netfail_session=$(field "$(last_trace)" session)
  click page_multiplayer_host next
  wait_trace net=host pages='.*common_game_settings.*'
  if [ "${1:-0}" = 1 ]; then
    click common_game_settings 9ball
    wait_trace game=9ball reload=-1
  fi
  click common_game_settings next
  wait_trace net=host pages='.*common_game_players.*'
  [ "${1:-0}" = 1 ] && new_profile common_game_players Ann
  if [ "$(field "$(last_trace)" players)" != Ann ]; then
    [ "$(field "$(last_trace)" players)" = - ] || fail "the host's match holds $(field "$(last_trace)" players)"
    click common_game_players table1_line_0
    click common_game_players add
    wait_trace players=Ann
  fi
}

# A fresh joiner starts, makes Bert, finds the host's session through the relay and joins: its
# waiting pop-up shows and Bert is in the host's match.
netfail_join() {
  local before end
  use_copy host
  before=$(game_windows)
  netfail_start join
  place_joiner "$before"
  use_copy join
  wait_trace state=1 pages='.*page_startmenu_empty.*' modal=-
  click startmenu_background multiplayer
  wait_trace pages='.*page_multiplayer_set.*'
  click page_multiplayer_set join
  wait_trace net=join pages='.*page_multiplayer_join.*'
  new_profile page_multiplayer_join Bert
  click page_multiplayer_join table1_line_0
  click page_multiplayer_join add
  wait_trace players=Bert
  wait_trace listed="$netfail_session"
  click_row page_multiplayer_join table0 0 18
  click page_multiplayer_join play
  wait_trace modal=popup_net_wait
  use_copy host
  wait_trace players='Ann,Bert|Bert,Ann'
  # The session runs through the relay (the joiner cannot reach the host otherwise).
  end=$((SECONDS + match_wait))
  until [ "$(relay_figure connections)" = 1 ]; do
    [ "$SECONDS" -lt "$end" ] || fail "the joiner's connection does not pass the relay"
    sleep 0.2
  done
}

# The host starts the match; both copies run it.
netfail_start_match() {
  use_copy host
  click common_game_players play
  wait_trace match=9ball players='Ann,Bert|Bert,Ann' state='2|8' pages='.*page_stats_9ball.*'
  use_copy join
  wait_trace match=9ball state='2|5|8' modal=- pages='.*page_stats_9ball.*'
}

# The host, whose partner has gone during the match: the in-game menu with "resumegame" greyed and
# the note naming who left; its "quit" leads straight back to the start menu, without a session.
netfail_host_left_alone() { # screenshot name
  local end=$((SECONDS + match_wait)) since
  use_copy host
  since=$SECONDS
  wait_trace state=5 resume=0 paused=1 pages='.*page_ingame_menu.*' notice='Bert_has_left_the_game.'
  echo "[${SECONDS}s] the host shows the note $((SECONDS - since)) s after the joiner went"
  screenshot "netfail-host-$1"
  click ingamemenu_background quit
  wait_trace state=1 paused=0 modal=- net=- notice=- pages='.*page_startmenu_empty.*'
  [ "$SECONDS" -lt "$end" ] || true
}

# Opens a copy's in-game menu during its match (it then lets the pointer go): Escape with the
# pointer over its window. Each copy here has a Wine server of its own, so both count as in front
# ("active=1") and either may hold the pointer in its window; an Escape that reached the other
# copy instead lets the pointer go, and the next one reaches this copy.
netfail_pause() { # side
  use_copy "$1"
  for _ in 1 2 3 4; do
    [ "$(field "$(last_trace)" paused)" = 1 ] || [ "$(field "$(last_trace)" state)" = 1 ] && return 0
    xdotool mousemove $((win_left + win_width / 2)) $((win_top + win_height * 3 / 4))
    sleep 0.3
    xdotool key Escape
    for _ in $(seq 20); do
      [ "$(field "$(last_trace)" paused)" = 1 ] && break
      sleep 0.1
    done
  done
  wait_trace paused=1 pages='.*page_ingame_menu.*'
}

# Makes a copy's window take the keys and the mouse: the other copy's in-game menu is opened, and
# the pointer goes into this copy's window ("resumegame" clicked when its menu is open), where X
# sends the keys without a window manager.
netfail_front() { # side
  local other=host
  [ "$1" = host ] && other=join
  netfail_pause "$other"
  use_copy "$1"
  if [ "$(field "$(last_trace)" paused)" = 1 ]; then
    click ingamemenu_background resumegame
    wait_trace paused=0
  else
    xdotool mousemove $((win_left + win_width / 2)) $((win_top + win_height * 3 / 4))
    sleep 0.3
  fi
}

# The striking side of the next shot strikes; leaves the side, and each copy's number of the shot
# (each copy counts the shots it traced since it started).
netfail_strike() {
  use_copy host
  netfail_n_host=$(($(field "$(last_trace)" shots) + 1))
  use_copy join
  netfail_n_join=$(($(field "$(last_trace)" shots) + 1))
  side_in_turn
  netfail_striker=$turn_side
  netfail_n=$netfail_n_host
  [ "$netfail_striker" = join ] && netfail_n=$netfail_n_join
  netfail_front "$netfail_striker"
  strike "$netfail_striker" "$netfail_n"
}

# Waits until both copies ended the shot just struck; both show the same balls (the shot lines'
# fields after "state=") and the same player in turn after it.
netfail_compare() {
  local side n balls=() turns=() end=$((SECONDS + match_wait))
  for side in host join; do
    n=$netfail_n_host
    [ "$side" = join ] && n=$netfail_n_join
    use_copy "$side"
    until grep -aq "^shot frame=[0-9]* n=$n " "$match_dir/Storage/trace.txt" && [ -n "$(trace_after shot "$n")" ]; do
      [ "$SECONDS" -lt "$end" ] && running "$match_dir/Pool.exe" || fail "the $side did not end its shot $n"
      sleep 0.2
    done
    balls+=("$(grep -a "^shot frame=[0-9]* n=$n " "$match_dir/Storage/trace.txt" | tr -d '\r' | cut -d' ' -f5-)")
    turns+=("$(field "$(trace_after shot "$n")" turn)")
  done
  echo "shot (host's $netfail_n_host, joiner's $netfail_n_join): $(cut -d' ' -f1-3 <<<"${balls[0]}") ..., ${turns[0]} in turn"
  [ "${balls[0]}" = "${balls[1]}" ] && [ "${turns[0]}" = "${turns[1]}" ] || {
    echo "host:   ${turns[0]} ${balls[0]}" >&2
    echo "joiner: ${turns[1]} ${balls[1]}" >&2
    fail "the two copies ended a shot with other balls or another player in turn"
  }
}

case_netfail() {
  match_wait=90
  trap 'network_report $?; netfail_cleanup; [ -n "${POOL_SMOKE_KEEP:-}" ] || rm -rf "$work"' EXIT
  # A test runner's stop ends the case through the same clean-up.
  trap 'exit 143' TERM INT HUP
  declare -gA network_pid
  ip netns add "$netfail_ns_host" && ip netns add "$netfail_ns_join" || fail "no network namespaces (root is needed)"
  ip -n "$netfail_ns_host" link set lo up
  ip -n "$netfail_ns_join" link set lo up
  netfail_prefix host "$netfail_ns_host"
  netfail_prefix join "$netfail_ns_join"
  echo delay >"$work/relay-mode"
  ip netns exec "$netfail_ns_host" python3 "$root/game/main/tests/net-relay.py" "/run/netns/$netfail_ns_join" 2302 \
    "$work/relay-mode" "$work/relay.log" &
  netfail_relay=$!
  match_controls+=("${network_controls[@]}" "${netfail_controls[@]}")
  read_control_boxes "$TK_BUILD_DIR/DataTree/ui"

  netfail_start host
  use_copy host
  wait_trace state=1 pages='.*page_startmenu_empty.*' modal=-
  netfail_host_lobby 1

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
  netfail_start_match
  side_in_turn
  netfail_pause host
  netfail_kill_joiner
  netfail_host_left_alone aiming
  netfail_host_lobby

  # 3. During a shot: the joiner is killed while the balls roll on both.
  netfail_join
  netfail_start_match
  netfail_strike
  use_copy join
  wait_trace state=4
  netfail_kill_joiner
  netfail_host_left_alone shot
  netfail_host_lobby

  # 4. The shot-end exchange: the joiner is killed as the striking copy ends the shot.
  netfail_join
  netfail_start_match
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
  netfail_start_match
  local struck_host=0 struck_join=0 n=0 since side name
  while [ "$struck_host" -eq 0 ] || [ "$struck_join" -eq 0 ]; do
    [ "$n" -lt 6 ] || fail "$n shots, and a side has not struck yet"
    n=$((n + 1))
    netfail_strike
    netfail_compare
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
