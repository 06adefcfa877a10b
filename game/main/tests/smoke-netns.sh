# The machinery of the smoke test's cases whose copies run as on computers of their own (sourced by
# smoke-test.sh after smoke-network.sh; used by the cases "hosts" and "netfail"):
#   - a network namespace per copy (names with the case's process id), its loopback up; nothing
#     outside these namespaces is touched;
#   - a Wine prefix per copy: an overlay over the build's prefix (made at once, whatever the
#     prefix holds; what the copy's Wine writes stays in the overlay), whose Wine server, which
#     makes the copy's sockets, is started inside the copy's namespace with the prefix's services;
#   - a screen per copy: the first copy's is the test's X display, every other copy's a virtual
#     display (Xvfb) of its own on a free display number (inside a namespace X clients reach a
#     server by its socket file), so that each copy has a keyboard and a mouse of its own and no
#     input can reach another copy; screenshots and window searches follow the copy in use;
#   - a teardown on exit, also after a failure or a stop (INT, TERM, HUP): the programs, the Wine
#     servers, the overlays, the virtual displays and the namespaces, then the case's own
#     (`netns_case_teardown`); namespaces left by a killed run (its process gone) go at the next start;
#   - after a failure, the stacks of each copy's game threads, from its own prefix.
# Without root, the `ip` command or overlays the case is skipped (exit status 77).

declare -A netns_name netns_prefix netns_display netns_xvfb netns_keep
netns_sides=()
netns_case_teardown=:

# Skips the case (exit status 77) where it cannot make namespaces and overlays.
netns_require() {
  if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null || ! grep -qw overlay /proc/filesystems; then
    echo "SKIPPED: the case needs root, the ip command and overlays to make its network namespaces and Wine prefixes"
    exit 77
  fi
}

# Sets up each copy (side): its namespace, screen, prefix and Wine server; the network case's
# start_copy then runs the copy's program there (network_run), and use_copy turns to its screen.
netns_start() { # side...
  local side ns first=1
  network_teardown=netns_teardown
  network_exit_trap
  trap 'exit 143' INT TERM HUP
  # Namespaces of a run that was killed (its process gone) before its teardown are removed.
  for ns in $(ip netns list | awk '$1 ~ /^tkpool-[a-z-]*-[0-9]+-[a-z]+$/ { print $1 }'); do
    [[ "$ns" =~ -([0-9]+)-[a-z]+$ ]] && ! kill -0 "${BASH_REMATCH[1]}" 2>/dev/null && ip netns del "$ns" 2>/dev/null || true
  done
  # The build's prefix, set up once before the overlays are made over it.
  [ -f "$WINEPREFIX/system.reg" ] || wine wineboot >/dev/null 2>&1 </dev/null
  for side; do
    netns_sides+=("$side")
    ns="tkpool-$case_name-$$-$side"
    ip netns add "$ns" || fail "the namespace $ns could not be made"
    netns_name[$side]=$ns
    ip -n "$ns" link set lo up
    if [ -n "$first" ]; then
      netns_display[$side]=$DISPLAY
      first=
    else
      netns_screen "$side"
    fi
    netns_overlay "$side"
    network_run[$side]="ip netns exec $ns env WINEPREFIX=${netns_prefix[$side]} DISPLAY=${netns_display[$side]}"
    netns_wine "$side"
  done
  # shellcheck disable=SC2317 # called through use_copy
  use_copy() {
    match_dir="$work/$1"
    read -r win_left win_top win_width win_height <<<"${network_window[$1]:-0 0 0 0}"
    export DISPLAY=${netns_display[$1]}
  }
  # The stacks after a failure: each copy's game is in its copy's prefix.
  eval "netns_prefix_stacks() $(declare -f program_stacks | tail -n +2)"
  # shellcheck disable=SC2317
  program_stacks() {
    local side
    for side in "${netns_sides[@]}"; do
      echo "---- the $side's prefix" >&2
      WINEPREFIX=${netns_prefix[$side]} netns_prefix_stacks
    done
  }
  # Each copy's pointer is its own: no other copy's window holds it.
  # shellcheck disable=SC2317
  free_pointer() { use_copy "$1"; }
}

# A virtual display for one copy, as large as the test's, on a free display number. X servers of
# other network namespaces (other tests') may listen on any number, so the number is the first
# one from a place of this case's own whose lock file and socket file are free, and the server's
# lock file, made at its start where no other is, proves the number its own; else the next one.
netns_screen() { # side
  local size n pid since
  size=$(xdotool getdisplaygeometry | tr ' ' x)
  for n in $(seq $((200 + $$ % 500)) 800); do
    [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] || continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 </dev/null &
    pid=$!
    since=$SECONDS
    while kill -0 "$pid" 2>/dev/null && ! { [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ] && [ -S "/tmp/.X11-unix/X$n" ]; }; do
      [ $((SECONDS - since)) -lt "$stall_limit" ] || fail "the $1's X display :$n did not start in $stall_limit s"
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      netns_xvfb[$1]=$pid
      netns_display[$1]=:$n
      echo "[${SECONDS}s] the $1's screen: the X display :$n"
      return 0
    fi
    wait "$pid" 2>/dev/null || true
  done
  fail "no free X display number for the $1's screen"
}

# The copy's prefix: an overlay over the build's prefix.
netns_overlay() { # side
  local p="$work/$1-prefix"
  mkdir -p "$p/upper" "$p/work" "$p/merged"
  mount -t overlay overlay -o "lowerdir=$WINEPREFIX,upperdir=$p/upper,workdir=$p/work" "$p/merged" ||
    fail "the $1's Wine prefix (an overlay) could not be mounted"
  netns_prefix[$1]=$p/merged
}

# The copy's Wine server, started inside its namespace, and the prefix's services (as the test
# command starts them for the shared prefix): a program of the prefix waits on a pipe until the
# case ends, so the services start once, before the copy, and stay; wineboot returns once they run.
netns_wine() { # side
  # shellcheck disable=SC2086 # the command prefix is words
  ${network_run[$1]} wineserver -p </dev/null >/dev/null 2>&1
  # The server runs in a session of its own; with the kernel's per-session scheduling (autogroup)
  # a CPU hog on the same cores would leave it too little time, and the copy would stop for
  # minutes: its session gets a higher priority, as the test command gives the shared server's.
  local pid
  for pid in $(pgrep -f '[w]ineserver' || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=${netns_prefix[$1]}"; then
      echo -10 >"/proc/$pid/autogroup" 2>/dev/null || true
    fi
  done
  mkfifo "$work/$1-keep"
  # shellcheck disable=SC2086
  ${network_run[$1]} wine cmd /c "set /p line=" <"$work/$1-keep" >/dev/null 2>&1 &
  exec {netns_fd}>"$work/$1-keep"
  netns_keep[$1]=$netns_fd
  step="starting the $1's Wine prefix"
  # shellcheck disable=SC2086
  timeout "$stall_limit" ${network_run[$1]} wine wineboot >/dev/null 2>&1 </dev/null || fail "the $1's Wine prefix did not start"
}

# The teardown: the case's own, the programs, each copy's Wine server (and whatever it still
# serves), its overlay, its display and its namespace.
netns_teardown() {
  local side fd
  $netns_case_teardown
  end_leftovers
  for side in "${netns_sides[@]}"; do
    fd=${netns_keep[$side]:-}
    [ -z "$fd" ] || exec {fd}>&-
    if [ -n "${netns_prefix[$side]:-}" ]; then
      WINEPREFIX=${netns_prefix[$side]} timeout 30 wineserver -k >/dev/null 2>&1 </dev/null || true
      WINEPREFIX=${netns_prefix[$side]} timeout 30 wineserver -w >/dev/null 2>&1 </dev/null || true
      umount "${netns_prefix[$side]}" 2>/dev/null || umount -l "${netns_prefix[$side]}" 2>/dev/null || true
    fi
    if [ -n "${netns_xvfb[$side]:-}" ]; then
      kill "${netns_xvfb[$side]}" 2>/dev/null || true
      wait "${netns_xvfb[$side]}" 2>/dev/null || true
    fi
    if [ -n "${netns_name[$side]:-}" ]; then
      ip netns del "${netns_name[$side]}" || echo "the namespace ${netns_name[$side]} could not be removed" >&2
    fi
  done
  netns_sides=()
  return 0
}
