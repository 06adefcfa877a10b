// The options page's values: how the settings show as selector indices and how the indices are
// stored back, the display-mode and antialiasing texts, and what an "apply" must re-create.
//
//   COptionSettings s = currentSettings();
//   COptionIndices shown = optionIndicesFor(s, modes, postAvailable, deviceVolume);
//   ... the user changes selectors ...
//   COptionChanges changes = applyOptionIndices(chosen, modes, s);
//   if (changes.video) application().applyVideoSettings(changes.video == 2, false);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/DisplayModeRecord.h"

namespace Tk3D {

// Item counts of the selectors with fixed lists.
constexpr int32_t kSensitivityItems = 20; // "5" .. "100"
constexpr int32_t kVolumeItems = 21;      // "0" .. "100"

// A value v of 0..1 as the index round((items - 1) v) (halves to the even neighbour), kept inside
// the list; index i as i / (items - 1). A list of fewer than two items stands at 0.
int32_t scaledIndex(float value, int32_t items);
float scaledValue(int32_t index, int32_t items);

// A sound buffer's volume in hundredths of a decibel as a linear factor: 10^(volume / 2000).
float volumeFromHundredthsDb(int32_t hundredths);

// "quality": item 0 is 11025 samples per second, 1 22050, 2 48000; a rate above 40000 shows item
// 2, above 20000 item 1, else item 0. An index outside 0..2 counts as the nearest item.
uint32_t sampleRateOfQuality(int32_t index);
int32_t qualityOfSampleRate(uint32_t samplesPerSec);

// The bits of an item of "mode": 16 for the formats R5G6B5, X1R5G5B5 and A1R5G5B5 (23, 24, 25),
// else 32.
uint32_t displayModeBits(uint32_t d3dFormat);
// "%d x %d x 16" or "%d x %d x 32".
std::string displayModeText(const CDisplayModeRecord& mode);
// The "alias" items: `offText`, then `onFormat` formatted with 2 .. maxLevels + 1 through the
// checked formatter (a format that does not take one integer is shown as it stands).
std::vector<std::string> antialiasItems(const std::string& offText, const std::string& onFormat, uint32_t maxLevels);

// The settings the page shows: the engine's video and audio settings and the game's.
struct COptionSettings {
    uint32_t width = 1024, height = 768, bits = 32; // FullScreenMode
    int32_t antiAliasing = 0;
    int32_t vsyncType = 1;                    // 0 synchronised, 1 not (the default), 2 two back buffers
    uint32_t inUseWidth = 0, inUseHeight = 0; // the size drawn now (the window's); 0 when unknown
    int32_t textureResDegradation = 0;
    bool postProcessing = true;
    bool invertY = false;
    float sensitivity = 0.5f;
    bool hwAccel = true;
    uint32_t samplesPerSec = 48000;
    float volume = -1.0f;
    float musicVolume = 0.5f;
};

// "vsync" lists "opt_off", "opt_on", "opt_triple"; the stored VSyncType is 1 for off (presenting
// at once), 0 for on and 2 for triple buffering. A stored value outside 0..2 shows as the default
// (off); an index outside the list stores the default.
int32_t vsyncIndexOfType(int32_t vsyncType);
int32_t vsyncTypeOfIndex(int32_t index);

// The item of "mode" that shows the mode in use: the listed mode of the settings' full-screen mode,
// else the listed mode of the size drawn now (in the settings' bits first); none when neither is
// listed.
std::optional<int32_t> modeInUseIndex(const std::vector<CDisplayModeRecord>& modes, const COptionSettings& s);
// When modeInUseIndex finds nothing and the size drawn now is known, that size (in the settings'
// bits, without antialiasing levels) goes first in `modes`, so that the chooser shows it.
void listModeInUse(std::vector<CDisplayModeRecord>& modes, const COptionSettings& s);

// The selectors' indices, in the page's order. `mode` is empty when the current mode is not
// listed (the selector keeps what it showed).
struct COptionIndices {
    std::optional<int32_t> mode;
    int32_t alias = 0, detail = 0, vsync = 0, post = 0, invert = 0, sens = 0, hw = 0, quality = 0;
    std::optional<int32_t> volume; // empty without a sound output
    int32_t mvolume = 0;
};

// The indices that show `s`: `postAvailable` tells whether the viewport can post-process, and
// `outputVolume` is the sound output's volume in hundredths of a decibel, when there is one.
COptionIndices optionIndicesFor(const COptionSettings& s, const std::vector<CDisplayModeRecord>& modes,
                                bool postAvailable, std::optional<int32_t> outputVolume);

// What an apply re-creates: video 0 nothing, 1 the device reset (mode, antialiasing or vertical
// sync changed), 2 the device created anew (texture detail changed); audio the sound output and
// the playlist (hardware mixing or sample rate changed, or the music turned on or off).
struct COptionChanges {
    int32_t video = 0;
    bool audio = false;
    bool operator==(const COptionChanges&) const = default;
};

// Stores the chosen indices into `s` and says what changed. A mode index outside `modes` leaves
// the full-screen mode as it is. `volume` is stored only when given.
COptionChanges applyOptionIndices(const COptionIndices& chosen, const std::vector<CDisplayModeRecord>& modes,
                                  COptionSettings& s);

} // namespace Tk3D
