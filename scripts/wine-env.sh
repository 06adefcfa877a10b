# Sourced by the scripts that start Windows programs: a private Wine prefix and a null sound device.
# Expects TK_BUILD_DIR to name the Windows build folder.
export WINEPREFIX="${TK_BUILD_DIR:?}/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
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
