# Sourced by the scripts that start Windows programs: a private Wine prefix and a null sound device.
# Expects TK_BUILD_DIR to name the Windows build folder.
export WINEPREFIX="${TK_BUILD_DIR:?}/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Direct3D without Wine's rendering thread: with it, each Present waits for the frame before by
# spinning on the processor, and on a machine whose cores are all busy that spin takes the time
# the rendering thread and the software rasteriser need, until a copy draws a frame a second or
# none for minutes. Drawn in the program's own thread, a frame waits for nothing.
export WINE_D3D_CONFIG="${WINE_D3D_CONFIG:-csmt=0}"
# DirectSound needs an ALSA device; a null pcm of our own keeps the user's configuration out of it.
export TK_ALSA_CONF="${TK_BUILD_DIR}/asound-null.conf"
if [ ! -f "$TK_ALSA_CONF" ]; then
  mkdir -p "$TK_BUILD_DIR"
  cat > "$TK_ALSA_CONF" <<'CONF'
pcm.!default {
  type null
}
ctl.!default {
  type hw
  card 0
}
CONF
fi
export ALSA_CONFIG_PATH="$TK_ALSA_CONF"
