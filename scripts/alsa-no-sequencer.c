/* A MIDI sequencer type for ALSA's configuration that has no sequencer: scripts/wine-env.sh
 * builds it with the machine's C compiler and names it as ALSA's default sequencer
 * ("seq.default { type none }", "seq_type.none { lib ... }"). Wine's sound driver opens the
 * default sequencer to list MIDI ports; the game plays its music through DirectMusic's own
 * synthesizer into DirectSound and uses none. Opening this one fails at once with ENODEV and
 * prints nothing, where ALSA without a sequencer in its configuration prints
 * "Unknown SEQ default" on every start, and with the kernel's sequencer missing an open error.
 * ALSA's types stay opaque here: ALSA loads the library and passes them in. */
#include <errno.h>

struct _snd_seq;
struct _snd_config;

int _snd_seq_none_open(struct _snd_seq** handle, const char* name, struct _snd_config* root, struct _snd_config* conf,
                       int streams, int mode)
{
    (void)handle;
    (void)name;
    (void)root;
    (void)conf;
    (void)streams;
    (void)mode;
    return -ENODEV;
}

/* The version mark that ALSA looks for beside an open function before it calls it. */
char __snd_seq_none_open_dlsym_seq_001;
