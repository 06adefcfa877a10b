# Sourced by the scripts that start Windows programs: a private Wine prefix and a null sound device.
# Expects TK_BUILD_DIR to name the Windows build folder.
export WINEPREFIX="${TK_BUILD_DIR:?}/wineprefix"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko; and no winemenubuilder, which each new Wine server would start (menu entries
# for the prefix's programs, which nothing here wants) and which asks for the prefix's desktop
# process at the same time as the program the server starts for (scripts/wine-desktop.sh).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Direct3D without Wine's rendering thread: with it, each Present waits for the frame before by
# spinning on the processor, and on a machine whose cores are all busy that spin takes the time
# the rendering thread and the software rasteriser need, until a copy draws a frame a second or
# none for minutes. Drawn in the program's own thread, a frame waits for nothing.
export WINE_D3D_CONFIG="${WINE_D3D_CONFIG:-csmt=0}"
# No anisotropic filtering from Mesa: the software rasteriser's anisotropic filter (llvmpipe in
# Mesa 22.3) walks every texel of the footprint's bounding box and never bounds it by the maximum
# anisotropy. Where a pixel's two texture-coordinate derivatives are long and nearly parallel (a
# thin textured part seen edge on, such as the cue from above), rounding leaves the footprint
# degenerate and its box enormous: a 64 x 64 pixel square took 6 s instead of 3 ms, and a game
# frame minutes. With the extensions hidden, Direct3D reports no anisotropic filter and the engine
# takes linear filtering, its next best. Only Mesa's drivers read this; a caller that sets the
# variable (even empty) keeps its own.
export MESA_EXTENSION_OVERRIDE="${MESA_EXTENSION_OVERRIDE--GL_EXT_texture_filter_anisotropic -GL_ARB_texture_filter_anisotropic}"
# DirectSound needs an ALSA device; a null pcm of our own keeps the user's configuration out of it.
# Wine's sound driver also opens ALSA's MIDI sequencer, to list MIDI ports; the game plays its music
# through DirectMusic's own synthesizer into DirectSound and uses no MIDI port. The configuration
# names a sequencer of ours that has none (scripts/alsa-no-sequencer.c, built here with the
# machine's C compiler), so that no start prints ALSA's "Unknown SEQ default". Each file is
# replaced whole (a rename), as the scripts that source this run side by side.
export TK_ALSA_CONF="${TK_BUILD_DIR}/asound-null.conf"
tk_alsa_seq_lib="${TK_BUILD_DIR}/alsa/libtk-no-sequencer.so"
tk_alsa_seq_src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/alsa-no-sequencer.c"
if { [ ! -f "$tk_alsa_seq_lib" ] || [ "$tk_alsa_seq_src" -nt "$tk_alsa_seq_lib" ]; } && command -v cc >/dev/null; then
  mkdir -p "${TK_BUILD_DIR}/alsa"
  if cc -shared -fPIC -O2 -o "$tk_alsa_seq_lib.$$" "$tk_alsa_seq_src" 2>/dev/null; then
    mv -f "$tk_alsa_seq_lib.$$" "$tk_alsa_seq_lib"
  else
    rm -f "$tk_alsa_seq_lib.$$"
  fi
fi
tk_alsa_conf='pcm.!default {
  type null
}
ctl.!default {
  type hw
  card 0
}'
if [ -f "$tk_alsa_seq_lib" ]; then
  tk_alsa_conf+="
seq.default {
  type none
}
seq_type.none {
  lib \"$tk_alsa_seq_lib\"
}"
fi
if [ "$(cat "$TK_ALSA_CONF" 2>/dev/null)" != "$tk_alsa_conf" ]; then
  mkdir -p "$TK_BUILD_DIR"
  printf '%s\n' "$tk_alsa_conf" >"$TK_ALSA_CONF.$$" && mv -f "$TK_ALSA_CONF.$$" "$TK_ALSA_CONF"
fi
unset tk_alsa_seq_lib tk_alsa_seq_src tk_alsa_conf
export ALSA_CONFIG_PATH="$TK_ALSA_CONF"
