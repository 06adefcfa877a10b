/*
 * Converts between stored option settings and the list positions an options page shows.
 * optionIndicesFor turns settings into positions; applyOptionIndices writes chosen positions back
 * into the settings and reports which video or audio settings changed. The small converters
 * between them come mostly in pairs, one for each direction. The functions keep no state, but a
 * mode's position means something only for the vector it was taken from, so both directions need
 * the same list in the same order.
 */
#include "game/menus/OptionValues.h"

#include <algorithm>
#include <cmath>

#include "engine/text/CheckedFormat.h"

namespace Tk3D {

int32_t scaledIndex(float value, int32_t items)
{
    // A NaN would pass through the clamp below, and converting it to an integer is undefined.
    if (items < 2 || !std::isfinite(value))
        return 0;
    // In single precision, as the settings are kept; nearbyint rounds halves to the even
    // neighbour in the default rounding mode.
    const float index = std::nearbyint(float(items - 1) * value);
    // With 11 items, 0.25 becomes 2.5 and gives 2, while 1.7 becomes 17 and is held at 10.
    return int32_t(std::clamp(index, 0.0f, float(items - 1)));
}

float scaledValue(int32_t index, int32_t items)
{
    // A list of one item would divide by zero below.
    if (items < 2)
        return 0;
    return float(std::clamp(index, 0, items - 1)) / float(items - 1);
}

float volumeFromHundredthsDb(int32_t hundredths)
{
    // Amplitude is 10^(dB/20), and the input is in hundredths: 0 gives 1.0, -2000 (-20 dB) gives
    // 0.1.
    return float(std::pow(10.0, double(hundredths) * 0.0005));
}

uint32_t sampleRateOfQuality(int32_t index)
{
    static const uint32_t rates[] = {11025, 22050, 48000};
    return rates[std::clamp(index, 0, 2)];
}

int32_t qualityOfSampleRate(uint32_t samplesPerSec)
{
    // Rates between the listed ones fall into bands, so 44100 also gives 2.
    if (samplesPerSec > 40000)
        return 2;
    return samplesPerSec > 20000 ? 1 : 0;
}

uint32_t displayModeBits(uint32_t d3dFormat)
{
    constexpr uint32_t kR5G6B5 = 23, kX1R5G5B5 = 24, kA1R5G5B5 = 25;
    return d3dFormat == kR5G6B5 || d3dFormat == kX1R5G5B5 || d3dFormat == kA1R5G5B5 ? 16 : 32;
}

std::string displayModeText(const CDisplayModeRecord& mode)
{
    const char* format = mode.bits == 16 ? "%d x %d x 16" : "%d x %d x 32";
    return formatChecked(format, {int64_t(mode.width), int64_t(mode.height)});
}

std::vector<std::string> antialiasItems(const std::string& offText, const std::string& onFormat, uint32_t maxLevels)
{
    std::vector<std::string> items{offText};
    // The position equals the level and the label shows one more: with maxLevels 3 the items are
    // off, then 2, 3 and 4.
    for (uint32_t q = 1; q <= maxLevels; ++q)
        items.push_back(formatChecked(onFormat, {int64_t(q) + 1}));
    return items;
}

int32_t vsyncIndexOfType(int32_t vsyncType)
{
    switch (vsyncType) {
    case 0:
        return 1;
    case 2:
        return 2;
    default:
        return 0;
    }
}

int32_t vsyncTypeOfIndex(int32_t index)
{
    switch (index) {
    case 1:
        return 0;
    case 2:
        return 2;
    // Position 0 also stands for types other than 0, 1 and 2, so such a type comes back as 1.
    default:
        return 1;
    }
}

std::optional<int32_t> modeInUseIndex(const std::vector<CDisplayModeRecord>& modes, const COptionSettings& s)
{
    // The last match, as the list is walked in order.
    const auto find = [&](uint32_t width, uint32_t height, bool anyBits) {
        std::optional<int32_t> found;
        for (size_t i = 0; i < modes.size(); ++i)
            if (modes[i].width == width && modes[i].height == height && (anyBits || modes[i].bits == s.bits))
                found = int32_t(i);
        return found;
    };
    // The configured mode wins with its exact depth. Failing that, the size in use is tried, first
    // at the configured depth, then at any.
    if (const auto listed = find(s.width, s.height, false))
        return listed;
    if (s.inUseWidth == 0 || s.inUseHeight == 0)
        return std::nullopt;
    if (const auto sameBits = find(s.inUseWidth, s.inUseHeight, false))
        return sameBits;
    return find(s.inUseWidth, s.inUseHeight, true);
}

void listModeInUse(std::vector<CDisplayModeRecord>& modes, const COptionSettings& s)
{
    if (modeInUseIndex(modes, s) || s.inUseWidth == 0 || s.inUseHeight == 0)
        return;
    // Inserting at the front moves each existing mode up by one, so positions taken earlier no
    // longer hold.
    modes.insert(modes.begin(), CDisplayModeRecord{s.inUseWidth, s.inUseHeight, s.bits == 16 ? 16u : 32u, 0});
}

COptionIndices optionIndicesFor(const COptionSettings& s, const std::vector<CDisplayModeRecord>& modes,
                                bool postAvailable, std::optional<int32_t> outputVolume)
{
    COptionIndices shown;
    // The scale is reversed: degradation 0 is the highest position, 2.
    shown.detail = 2 - std::clamp(s.textureResDegradation, 0, 2);
    shown.vsync = vsyncIndexOfType(s.vsyncType);
    shown.mode = modeInUseIndex(modes, s);
    shown.alias = s.antiAliasing;
    shown.post = postAvailable && s.postProcessing ? 1 : 0;
    if (outputVolume)
        shown.volume = scaledIndex(volumeFromHundredthsDb(*outputVolume), kVolumeItems);
    shown.mvolume = scaledIndex(s.musicVolume, kVolumeItems);
    shown.quality = qualityOfSampleRate(s.samplesPerSec);
    shown.hw = s.hwAccel ? 1 : 0;
    shown.invert = s.invertY ? 1 : 0;
    shown.sens = scaledIndex(s.sensitivity, kSensitivityItems);
    return shown;
}

COptionChanges applyOptionIndices(const COptionIndices& chosen, const std::vector<CDisplayModeRecord>& modes,
                                  COptionSettings& s)
{
    COptionChanges changes;
    const COptionSettings before = s;

    s.antiAliasing = chosen.alias;
    // A missing or out-of-range choice keeps the current size and depth.
    if (chosen.mode && *chosen.mode >= 0 && size_t(*chosen.mode) < modes.size()) {
        const CDisplayModeRecord& mode = modes[size_t(*chosen.mode)];
        s.width = mode.width;
        s.height = mode.height;
        s.bits = mode.bits;
    }
    s.vsyncType = vsyncTypeOfIndex(chosen.vsync);
    if (s.antiAliasing != before.antiAliasing || s.width != before.width || s.height != before.height ||
        s.bits != before.bits || s.vsyncType != before.vsyncType)
        changes.video = 1;
    const int32_t degradation = 2 - chosen.detail;
    // This comes after the mode comparison so that 2 replaces 1 when both kinds of setting
    // changed.
    if (degradation != s.textureResDegradation) {
        s.textureResDegradation = degradation;
        changes.video = 2;
    }

    s.postProcessing = chosen.post > 0;
    s.samplesPerSec = sampleRateOfQuality(chosen.quality);
    s.hwAccel = chosen.hw > 0;
    changes.audio = s.samplesPerSec != before.samplesPerSec || s.hwAccel != before.hwAccel;
    s.sensitivity = scaledValue(chosen.sens, kSensitivityItems);
    s.musicVolume = scaledValue(chosen.mvolume, kVolumeItems);
    // Music going from silent to audible or back counts as an audio change; moving from 0.3 to 0.6
    // does not.
    if ((before.musicVolume <= 0) != (s.musicVolume <= 0))
        changes.audio = true;
    s.invertY = chosen.invert > 0;
    if (chosen.volume)
        s.volume = scaledValue(*chosen.volume, kVolumeItems);
    return changes;
}

} // namespace Tk3D
