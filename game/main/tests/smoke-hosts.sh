# The smoke test's case "hosts" (sourced by smoke-test.sh after smoke-network.sh, whose case
# "network" it plays): the same network game, driven the same way through both copies' menus,
# between two network hosts instead of over 127.0.0.1:
#   - the test makes two network namespaces of its own (names with its process id) joined by a
#     virtual Ethernet pair, 10.213.0.1/24 for the host and 10.213.0.2/24 for the joiner, with
#     their broadcast address; nothing outside these namespaces is touched;
#   - each copy runs inside its namespace with its own Wine prefix (a copy of the build's), whose
#     Wine server, which makes the copy's sockets, is started inside that namespace, and its own
#     Storage, and its own screen: the host's window on the test's X display, the joiner's on a
#     virtual display (Xvfb) the case starts (inside a namespace X clients reach a server by its
#     socket file), so that each copy has a screen, keyboard and mouse of its own;
#   - the joiner finds the host's session by the search of its join page, which can only reach
#     the host across the pair: by the broadcast address of its network;
#   - both copies' traces agree shot by shot, as in the case "network".
# It measures, from both traces (each line stamped with the time it appeared): the search time
# (the join page shown to the host's session listed) and each shot's delay between the copies
# (the strike traced by the striking copy to the same strike traced by the other).
# The namespaces, the copies' Wine servers and the prefixes are removed when the case ends, also
# when it fails. Without root or the `ip` command the case is skipped (exit status 77).

hosts_net=10.213.0
declare -A hosts_ns hosts_prefix hosts_stamp_pid hosts_display
hosts_xvfb_pid=

# The case's teardown: the copies' Wine servers (and the programs they still serve), the
# namespaces, the stamping of the traces.
hosts_teardown() {
  local side
  for side in host join; do
    if [ -n "${hosts_prefix[$side]:-}" ] && [ -d "${hosts_prefix[$side]}" ]; then
      WINEPREFIX=${hosts_prefix[$side]} timeout 30 wineserver -k >/dev/null 2>&1 </dev/null || true
      WINEPREFIX=${hosts_prefix[$side]} timeout 30 wineserver -w >/dev/null 2>&1 </dev/null || true
    fi
    if [ -n "${hosts_stamp_pid[$side]:-}" ]; then
      kill "${hosts_stamp_pid[$side]}" 2>/dev/null || true
    fi
  done
  if [ -n "$hosts_xvfb_pid" ]; then
    kill "$hosts_xvfb_pid" 2>/dev/null || true
    wait "$hosts_xvfb_pid" 2>/dev/null || true
  fi
  for side in host join; do
    if [ -n "${hosts_ns[$side]:-}" ]; then
      ip netns del "${hosts_ns[$side]}" || echo "the namespace ${hosts_ns[$side]} could not be removed" >&2
    fi
  done
  return 0
}

# The joiner's screen: a virtual X display of its own, as large as the test's, so that each
# copy has a screen, keyboard and mouse of its own, as on a computer of its own.
start_joiner_display() {
  local size
  size=$(xdotool getdisplaygeometry | tr ' ' x)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display.txt" >/dev/null 2>&1 </dev/null &
  hosts_xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display.txt" ] && break
    sleep 0.1
  done
  [ -s "$work/display.txt" ] || fail "the joiner's X display did not start"
  hosts_display[join]=:$(tr -d '\n' <"$work/display.txt")
  hosts_display[host]=$DISPLAY
}

# A Wine prefix of its own for one copy: the build's prefix copied, with the program files of
# Wine's system folders shared as hard links (Wine only reads them once a prefix is set up).
copy_prefix() { # source target
  local f
  # Hard links need one file system; on another the whole prefix is copied.
  cp -al "$1" "$2" 2>/dev/null || { rm -rf "$2" && cp -a "$1" "$2"; }
  while IFS= read -r -d '' f; do
    cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"
  done < <(find "$2" -type f ! \( -name '*.dll' -o -name '*.exe' -o -name '*.sys' -o -name '*.drv' -o -name '*.nls' \
    -o -name '*.acm' -o -name '*.ocx' -o -name '*.cpl' -o -name '*.tlb' -o -name '*.ax' \) -print0)
}

# Starts the Wine services of a copy's prefix (as the test command does for the shared one): a
# program of the prefix waits on a pipe until the case ends, so the services start once, before
# the copy, and stay; wineboot returns once they run.
start_wine_services() { # host | join
  mkfifo "$work/$1-keep"
  # shellcheck disable=SC2086 # the command prefix is words
  ${network_run[$1]} wine cmd /c "set /p line=" <"$work/$1-keep" >/dev/null 2>&1 &
  if [ "$1" = host ]; then exec 7>"$work/$1-keep"; else exec 8>"$work/$1-keep"; fi
  # shellcheck disable=SC2086
  timeout 300 ${network_run[$1]} wine wineboot >/dev/null 2>&1 </dev/null || fail "the $1's Wine prefix did not start"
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
  if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
    echo "SKIPPED: the case needs root and the ip command to make its network namespaces"
    exit 77
  fi
  network_teardown=hosts_teardown
  trap 'rc=$?; end_leftovers; hosts_teardown; rm -rf "$work"; exit $rc' EXIT
  local side ns n=1
  start_joiner_display
  # The build's prefix, set up once before it is copied.
  [ -f "$WINEPREFIX/system.reg" ] || wine wineboot >/dev/null 2>&1 </dev/null
  for side in host join; do
    ns="tkpool-hosts-$$-$side"
    hosts_ns[$side]=$ns
    ip netns add "$ns"
    ip -n "$ns" link set lo up
  done
  ip link add name pool0 netns "${hosts_ns[host]}" type veth peer name pool0 netns "${hosts_ns[join]}"
  for side in host join; do
    ns=${hosts_ns[$side]}
    ip -n "$ns" addr add "$hosts_net.$n/24" brd + dev pool0
    ip -n "$ns" link set pool0 up
    n=$((n + 1))
    hosts_prefix[$side]="$work/$side-prefix"
    copy_prefix "$WINEPREFIX" "${hosts_prefix[$side]}"
    # The copy's Wine server, started inside the namespace, makes the copy's sockets there.
    ip netns exec "$ns" env WINEPREFIX="${hosts_prefix[$side]}" wineserver -p
    network_run[$side]="ip netns exec $ns env WINEPREFIX=${hosts_prefix[$side]} DISPLAY=${hosts_display[$side]}"
    start_wine_services "$side"
    mkdir -p "$work/$side/Storage"
    hosts_stamp_pid[$side]=$(stamp_trace "$work/$side/Storage/trace.txt" "$work/$side-stamped.txt")
  done
  echo "[${SECONDS}s] namespaces ${hosts_ns[host]} ($hosts_net.1) and ${hosts_ns[join]} ($hosts_net.2)"
  ip -n "${hosts_ns[join]}" route get "$hosts_net.1" >/dev/null || fail "the joiner's namespace has no route to the host"

  # Each copy on its own screen: the display's keyboard and mouse, its screenshots and window
  # searches go to the copy the network case turns to. The joiner's window is looked for (and
  # moved) on its screen, where the host's window is not.
  eval "network_use_copy() $(declare -f use_copy | tail -n +2)"
  use_copy() {
    network_use_copy "$1"
    export DISPLAY=${hosts_display[$1]}
  }
  export DISPLAY=${hosts_display[join]}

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
