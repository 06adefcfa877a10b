# The smoke test's case "hosts" (sourced by smoke-test.sh after smoke-network.sh and
# smoke-netns.sh): the network case's game, driven the same way through both copies' menus,
# between two network hosts instead of over 127.0.0.1:
#   - each copy runs in a network namespace of its own, with its own Wine prefix, Wine server and
#     screen (smoke-netns.sh), and its own Storage; the namespaces are joined by a virtual Ethernet
#     pair, 10.213.0.1/24 for the host and 10.213.0.2/24 for the joiner, with their broadcast
#     address;
#   - the joiner finds the host's session by the search of its join page, which can only reach
#     the host across the pair: by the broadcast address of its network;
#   - the match is played through both players' windows until the rules end its rack: every shot a
#     soft strike aimed away from the balls (in the top view, the cue turned half a turn with the
#     mouse, and barely drawn), which hits no ball: a foul, and the turn passes. The player who broke fouls
#     three times in a row (his partner twice between) and loses the rack: the commentary "lost",
#     his wins down by one, both fouls columns cleared, the balls racked anew and his partner to
#     break; then both copies aim and wait at the new rack, and both leave to the start menu and
#     end as in the case "network";
#   - shot by shot both copies' traces agree: the balls, the ball in hand, the commentary of the
#     shot (the foul, the lost rack), the player in turn and the score table (wins and fouls of
#     each player, as the statistics page shows them); the turn, the commentary and the fouls
#     follow the rules at every shot.
# It measures, from both traces (each line stamped with the time it appeared): the search time
# (the join page shown to the host's session listed) and each shot's delay between the copies
# (the strike traced by the striking copy to the same strike traced by the other).
# Without root, the `ip` command or overlays the case is skipped (exit status 77).

hosts_net=10.213.0
declare -A hosts_stamp_pid

# The case's own teardown: the stamping of the traces.
hosts_teardown() {
  local side
  for side in host join; do
    [ -z "${hosts_stamp_pid[$side]:-}" ] || kill "${hosts_stamp_pid[$side]}" 2>/dev/null || true
  done
}

# Copies a trace as it grows, each line after the time (seconds since the epoch) it appeared.
stamp_trace() { # trace stamped-copy
  # Followed every 10 ms where the file system does not report changes.
  tail -n +1 -F -s 0.01 "$1" 2>/dev/null | while IFS= read -r line; do
    printf '%s %s\n' "$EPOCHREALTIME" "${line%$'\r'}"
  done >"$2" &
  echo $!
}

# The time of the first stamped line that matches an awk condition on the line (without its
# stamp, $2 on), empty without one.
stamp_of() { # stamped-copy awk-condition
  awk "$2 { print \$1; exit }" "$1"
}

milliseconds() { # from to
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%d", (b - a) * 1000 + 0.5 }'
}

case_hosts() {
  netns_require
  netns_case_teardown=hosts_teardown
  local side n=1
  netns_start host join
  ip link add name pool0 netns "${netns_name[host]}" type veth peer name pool0 netns "${netns_name[join]}"
  for side in host join; do
    ip -n "${netns_name[$side]}" addr add "$hosts_net.$n/24" brd + dev pool0
    ip -n "${netns_name[$side]}" link set pool0 up
    n=$((n + 1))
    mkdir -p "$work/$side/Storage"
    hosts_stamp_pid[$side]=$(stamp_trace "$work/$side/Storage/trace.txt" "$work/$side-stamped.txt")
  done
  echo "[${SECONDS}s] namespaces ${netns_name[host]} ($hosts_net.1) and ${netns_name[join]} ($hosts_net.2)"
  ip -n "${netns_name[join]}" route get "$hosts_net.1" >/dev/null || fail "the joiner's namespace has no route to the host"
  # The joiner's window is looked for (and moved) on its own screen.
  use_copy join

  network_play=hosts_rack_to_end
  case_network

  hosts_figures
}

# A cue offset that strikes the cue ball too softly to reach another ball, from wherever it lies
# on the table: a strike that hits no ball, a foul.
hosts_soft_offset=0.03
# The fouls in a row that lose the rack.
hosts_losing_fouls=3

# Turns the aim of the copy in front half a turn, so that the cue points away from the ball the
# game aimed it at: in the top view (X, which the copy keeps from then on, so that the camera
# stays over the table while the cue turns), the mouse moved sideways with no button or key held,
# a pixel turning the cue 0.003 radians (0.0015 scaled by the sensitivity 0.75), until the trace's
# yaw is half a turn from where it was. The game reads the mouse's own moves, also where its
# window holds the pointer at an edge. After each move the trace is followed until the yaw changed or ten frames passed: a
# move the aim did not follow is given again.
turn_aim_back() {
  local from yaw left pixels unmoved=0
  step="turn the aim half a turn"
  pointer_over_window
  if [ "$(field "$(last_trace)" camera)" != 1 ]; then
    step="X for the top view"
    give_input xdotool key x
    wait_trace camera=1
    step="turn the aim half a turn"
  fi
  from=$(field "$(last_trace)" yaw)
  while :; do
    yaw=$(field "$(last_trace)" yaw)
    # What is left to turn: half a turn less the turn so far (taken between 0 and a whole turn).
    left=$(awk -v f="$from" -v y="$yaw" 'BEGIN { pi = atan2(0, -1); d = y - f; d -= 2 * pi * int(d / (2 * pi))
      if (d < 0) d += 2 * pi; printf "%.3f", pi - d }')
    awk -v l="$left" 'BEGIN { exit !(l < 0.06 && l > -0.06) }' && break
    pixels=$(awk -v l="$left" 'BEGIN { d = l / 0.003; if (d > 400) d = 400; if (d < -400) d = -400; printf "%d", d }')
    xdotool mousemove_relative -- "$pixels" 0
    if wait_change yaw "$yaw" 10; then
      unmoved=0
      continue
    fi
    unmoved=$((unmoved + 1))
    echo "repeat: $step: a mouse move of $pixels pixels (the aim stays at $yaw)"
    [ "$unmoved" -lt 8 ] || fail "the aim does not turn (at $yaw, from $from)"
  done
  echo "[${SECONDS}s] the aim turned from $from to $yaw"
}

# The field of one player's row in a trace's score field ("name:wins:fouls" a row): 2 the wins,
# 3 the fouls; empty when the player has no row.
score_of() { # score player field
  tr ',' '\n' <<<"$1" | awk -F: -v p="$2" -v f="$3" '$1 == p { print $f; exit }'
}

# The rack played to its end by the rules, through both players' windows: every shot a soft
# strike that reaches no ball, a foul that passes the turn, until the player who broke has fouled
# three times in a row and loses the rack (his partner fouls twice meanwhile). Shot by shot both
# copies agree (compare_shot), the turn alternates, the commentary is the foul's and the fouls
# column counts; the last shot's commentary is "lost", the loser's wins go down by one, both
# fouls columns start again, the balls are racked anew (all on the table, the cue ball in hand
# behind the line) and the other player breaks the new rack, on both copies.
hosts_rack_to_end() {
  local first second n=0 side expected striker loser winner balls
  side_in_turn
  first=$turn_side
  second=host
  [ "$first" = host ] && second=join
  use_copy "$first"
  loser=$(field "$(last_trace)" turn)
  use_copy "$second"
  winner=$(awk -F, -v l="$loser" '{ print ($1 == l ? $2 : $1) }' <<<"$(field "$(last_trace)" players)")
  echo "[${SECONDS}s] the $first's player $loser breaks; every shot a foul until he has fouled $hosts_losing_fouls times"
  # Every strike aimed away from the ball the game aims it at.
  network_aim=turn_aim_back
  while [ "$n" -lt $((2 * hosts_losing_fouls - 1)) ]; do
    n=$((n + 1))
    expected=$first striker=$loser
    [ $((n % 2)) -eq 1 ] || expected=$second striker=$winner
    side_in_turn
    [ "$turn_side" = "$expected" ] || fail "the $turn_side aims at shot $n, not the $expected (every shot so far was a foul)"
    strike "$expected" "$n" "$hosts_soft_offset"
    compare_shot "$n"
    if [ "$n" -lt $((2 * hosts_losing_fouls - 1)) ]; then
      [[ "$(field "$shot_line" comment)" =~ ^foul,foul_ ]] ||
        fail "shot $n hit no ball, and its commentary is $(field "$shot_line" comment), not a foul"
      [ "$shot_turn" = "$([ "$striker" = "$loser" ] && echo "$winner" || echo "$loser")" ] ||
        fail "after the foul of shot $n $shot_turn is in turn"
      [ "$(score_of "$shot_score" "$striker" 3)" = $(((n + 1) / 2)) ] ||
        fail "after shot $n the score table shows $shot_score: $striker's fouls are not $(((n + 1) / 2))"
    fi
  done
  network_aim=:
  # The rack's end, on both copies (compare_shot compared them).
  [[ "$(field "$shot_line" comment)" =~ ^lost,foul_ ]] ||
    fail "$loser's third foul in a row ended with the commentary $(field "$shot_line" comment), not \"lost\""
  [ "$(score_of "$shot_score" "$loser" 2):$(score_of "$shot_score" "$loser" 3)" = "-1:0" ] &&
    [ "$(score_of "$shot_score" "$winner" 2):$(score_of "$shot_score" "$winner" 3)" = "0:0" ] ||
    fail "after the lost rack the score table shows $shot_score"
  balls=$(shot_balls "$shot_line")
  awk '$2 != 1 { bad = 1 } END { exit bad || NR != 10 }' <<<"$balls" ||
    fail "the new rack does not hold all ten balls on the table: $(tr '\n' ' ' <<<"$balls")"
  [ "$(field "$shot_line" inhand)" = 2 ] || fail "the new rack's cue ball is not in hand behind the line"
  [ "$shot_turn" = "$winner" ] || fail "$shot_turn breaks the new rack, not $winner"
  echo "[${SECONDS}s] $loser lost the rack on both copies (score $shot_score); $winner breaks the new rack"
  # What both players see then: the commentary of the lost rack over the new rack, and the next
  # turn: the winner aims, the loser waits, both on the nine-ball statistics.
  for side in host join; do
    use_copy "$side"
    wait_trace match=9ball pages='.*page_stats_9ball.*' state="$([ "$side" = "$second" ] && echo 2 || echo 8)"
    screenshot "network-$side-rack-lost"
  done
}

# The search time and the shots' delays, from the stamped traces.
hosts_figures() {
  local host="$work/host-stamped.txt" join="$work/join-stamped.txt" opened listed frames k by other t_here t_there
  # The join page prepared (the joiner's session side "join": its peer made, its search starting
  # at the next poll), and the host's session listed.
  opened=$(stamp_of "$join" '$2 == "trace" && / net=join /')
  listed=$(stamp_of "$join" '$2 == "trace" && / listed=[^ ]*_[0-9][0-9][0-9][0-9]_-_Nine-ball/')
  frames=$(awk '$2 == "trace" && / net=join / && !o { sub(/^frame=/, "", $3); o = $3 }
    $2 == "trace" && / listed=[^ ]*_[0-9][0-9][0-9][0-9]_-_Nine-ball/ { sub(/^frame=/, "", $3); print $3 - o; exit }' "$join")
  [ -n "$opened" ] && [ -n "$listed" ] || fail "the stamped trace lacks the join page or the listed session"
  echo "figure: search time across the namespaces (the join page prepared to the host's session listed):" \
    "$(milliseconds "$opened" "$listed") ms, $frames frames"
  for k in $(awk '$2 == "strike" { sub(/^n=/, "", $4); print $4 }' "$host" | sort -n); do
    for by in host join; do
      other=join
      [ "$by" = host ] || other=host
      t_here=$(stamp_of "$work/$by-stamped.txt" "\$2 == \"strike\" && \$4 == \"n=$k\" && \$5 == \"by=here\"")
      [ -n "$t_here" ] || continue
      t_there=$(stamp_of "$work/$other-stamped.txt" "\$2 == \"strike\" && \$4 == \"n=$k\" && \$5 == \"by=there\"")
      [ -n "$t_there" ] || fail "the $other's trace lacks the strike of shot $k"
      echo "figure: shot $k struck by the $by, applied by the $other $(milliseconds "$t_here" "$t_there") ms later"
    done
  done
}
