# The smoke test's case "hosts" (sourced by smoke-test.sh after smoke-network.sh and
# smoke-netns.sh): the network case's game, driven the same way through both copies' menus,
# between two network hosts instead of over 127.0.0.1:
#   - each copy runs in a network namespace of its own, with its own Wine prefix, Wine server and
#     screen (smoke-netns.sh), and its own Storage; the namespaces are joined by a virtual Ethernet
#     pair, 10.213.0.1/24 for the host and 10.213.0.2/24 for the joiner, with their broadcast
#     address;
#   - the joiner finds the host's session by the search of its join page, which can only reach
#     the host across the pair: by the broadcast address of its network;
#   - both copies' traces agree shot by shot, as in the case "network".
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

  case_network

  hosts_figures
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
