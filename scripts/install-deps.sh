#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# As root it runs apt-get itself; otherwise it prints the line to run and stops.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix # the cross compiler of the Windows build (posix threads)
  mingw-w64-x86-64-dev # the Windows and DirectX headers and import libraries of that compiler
  wine64 # runs the 64-bit Windows programs: the game, the package tool, the data generator, the tests
  wine # the wine command and its tools (wineserver, winedbg)
  xvfb # the virtual display of the tests, and of a start without DISPLAY (xvfb-run)
  xauth # the display's access key that xvfb-run makes
  gstreamer1.0-plugins-base # Wine's video decoding: GStreamer's decoder and converters (the video tests)
  gstreamer1.0-plugins-good # Wine's video decoding: the AVI splitter (the video tests)
  cmake # configures both builds
  ninja-build # runs both builds
  g++ # the host build (the portable code under the sanitizers), and the C compiler of wine-env.sh
  googletest # GoogleTest's sources, built by the Windows build for its tests
  libgtest-dev # GoogleTest for the host build's tests
  libbenchmark-dev # Google Benchmark: the benchmarks (scripts/bench.sh)
  clang # the fuzzing build (scripts/fuzz.sh)
  libbullet-dev # only the physics benchmark's yardstick (newton_bullet_bench)
  pkg-config # finds Bullet for that benchmark
  lld # the linker of both builds (the default linker takes several times longer)
  x11-apps # xwd: the game cases' screenshots of the display
  netpbm # converts those screenshots (xwdtopnm) and the tests' frames (bmptopnm, pnmtopng)
  python3 # the game cases and their harness (game/main/tests/cases, harness), the menu test's layered images
  mypy # the type check of the game cases' harness (host.game_harness_types) and of the docs' check (host.docs)
  xdotool # X key presses and mouse movement for the tests of the real input devices, and the
          # placing of a second copy's window (scripts/place-window.sh)
  x11-utils # xwininfo: where a window lies on the screen (scripts/place-window.sh, the tests); xdpyinfo:
            # whether the display answers (scripts/start-game.sh); xprop: the tests' display state
  fonts-dejavu-core # outline fonts for Wine's GDI, which text sheets draw with (DejaVu Sans stands in for Arial)
  libclang-rt-14-dev # libFuzzer and clang's sanitizers: scripts/fuzz.sh and its test (host.fuzz_keeps_fault)
)

# One query for all of them: the start command runs this before every start.
# (dpkg-query fails when it knows one of them not at all, and lists the others all the same.)
installed=" $({ dpkg-query -W -f='${Package}=${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  sed -n 's/=install ok installed$//p' | tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
