/*
 * Pins the arithmetic between stored settings and the item indices the options selectors show,
 * without a window, device or sound output. Settings pass through optionIndicesFor to become
 * indices, and applyOptionIndices writes chosen indices back and returns what has to be re-created
 * for video and sound. The smaller conversions are checked first, then that round trip. Mode
 * indices mean something only together with the mode list they were taken from, so both directions
 * are given the same list.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/menus/OptionValues.h"

namespace Tk3D {
namespace {

TEST(OptionValuesTest, ScaledIndicesRoundHalvesToEvenAndStayInTheList)
{
    struct CCase {
        float value;
        int32_t items, index;
    };
    // The index is value * (items - 1), rounded, so 0.5 over 21 items gives 10. Values outside 0
    // to 1 end at the nearest item (1.7 gives 20, -0.3 gives 0), and NaN gives 0, so the result
    // can index the list directly.
    const CCase cases[] = {
        {0.5f, kSensitivityItems, 10},                               // 9.5 rounds to the even 10: the item "55"
        {0.5f, kVolumeItems, 10},         {0.025f, kVolumeItems, 0}, // 0.5 rounds to 0
        {0.075f, kVolumeItems, 2},                                   // 1.5 rounds to 2
        {1.0f, kVolumeItems, 20},         {1.7f, kVolumeItems, 20},  {-0.3f, kVolumeItems, 0}, {0.5f, 1, 0},
        {std::nanf(""), kVolumeItems, 0},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(scaledIndex(c.value, c.items), c.index) << c.value << " of " << c.items;
    EXPECT_FLOAT_EQ(scaledValue(10, kSensitivityItems), 10.0f / 19.0f);
    EXPECT_FLOAT_EQ(scaledValue(20, kVolumeItems), 1.0f);
    // A one-item list has no steps: dividing by items - 1 would be 0 / 0, and the expected value
    // is a plain 0.
    EXPECT_FLOAT_EQ(scaledValue(0, 1), 0.0f);
}

TEST(OptionValuesTest, ConversionsOfVolumeSampleRateAndModes)
{
    // Hundredths of a decibel on the amplitude scale: -2000 is -20 dB, and 10^(-20 / 20) = 0.1.
    EXPECT_NEAR(volumeFromHundredthsDb(-2000), 0.1f, 1e-6f);
    EXPECT_EQ(scaledIndex(volumeFromHundredthsDb(-2000), kVolumeItems), 2); // the item "10"
    EXPECT_FLOAT_EQ(volumeFromHundredthsDb(0), 1.0f);

    // The rate does not survive a round trip: 44100 shows as quality 2, which stores 48000. Rates
    // between the steps go to a lower one, as 20000 does to 0, and an index past the list takes
    // the highest rate.
    EXPECT_EQ(qualityOfSampleRate(44100), 2);
    EXPECT_EQ(sampleRateOfQuality(2), 48000u);
    EXPECT_EQ(qualityOfSampleRate(22050), 1);
    EXPECT_EQ(qualityOfSampleRate(20000), 0);
    EXPECT_EQ(sampleRateOfQuality(0), 11025u);
    EXPECT_EQ(sampleRateOfQuality(7), 48000u);

    // Bits are counted as storage per pixel, not as colour bits: the 15 colour bits of X1R5G5B5
    // count as 16, and A2R10G10B10 counts as 32.
    constexpr uint32_t kX1R5G5B5 = 24, kX8R8G8B8 = 22, kR5G6B5 = 23, kA2R10G10B10 = 35;
    EXPECT_EQ(displayModeText({1024, 768, displayModeBits(kX1R5G5B5)}), "1024 x 768 x 16");
    EXPECT_EQ(displayModeText({1024, 768, displayModeBits(kX8R8G8B8)}), "1024 x 768 x 32");
    EXPECT_EQ(displayModeBits(kR5G6B5), 16u);
    EXPECT_EQ(displayModeBits(kA2R10G10B10), 32u);
}

TEST(OptionValuesTest, AntialiasItemsNumberTheLevelsFromTwo)
{
    // The number passed is how many levels follow "Off", not the highest level: 4 gives 2x to 5x.
    // Item i above 0 therefore stands for level i + 1.
    EXPECT_EQ(antialiasItems("Off", "%dx", 4), (std::vector<std::string>{"Off", "2x", "3x", "4x", "5x"}));
    EXPECT_EQ(antialiasItems("Off", "%dx", 0), (std::vector<std::string>{"Off"}));
    // A translated text that does not take one number is shown as it stands.
    EXPECT_EQ(antialiasItems("Off", "%s on", 1), (std::vector<std::string>{"Off", "%s on"}));
}

TEST(OptionValuesTest, ShownIndicesOfTheSettings)
{
    // The last two records differ only in their bits, so finding index 2 needs width, height and
    // bits to match. The settings' mode is left at its default here.
    const std::vector<CDisplayModeRecord> modes = {{800, 600, 32, 2}, {1024, 768, 16, 0}, {1024, 768, 32, 4}};
    COptionSettings s;
    s.textureResDegradation = 1;
    s.vsyncType = 2;
    s.antiAliasing = 3;
    s.sensitivity = 0.5f;
    s.samplesPerSec = 44100;
    s.musicVolume = 0.25f;
    s.hwAccel = false;
    s.invertY = true;
    // The sound volume comes from the last argument, in hundredths of a decibel: -2000 is 0.1,
    // hence item 2 of 0 to 20. The music volume comes from the settings: 0.25 * 20 = 5.
    const COptionIndices shown = optionIndicesFor(s, modes, true, -2000);
    EXPECT_EQ(shown.mode, 2);
    EXPECT_EQ(shown.detail, 1);
    EXPECT_EQ(shown.vsync, 2);
    EXPECT_EQ(shown.alias, 3);
    EXPECT_EQ(shown.post, 1);
    EXPECT_EQ(shown.volume, 2);
    EXPECT_EQ(shown.mvolume, 5);
    EXPECT_EQ(shown.quality, 2);
    EXPECT_EQ(shown.hw, 0);
    EXPECT_EQ(shown.invert, 1);
    EXPECT_EQ(shown.sens, 10);

    // Without post-processing the selector offers only "off"; without a sound output the volume
    // selector keeps its index; an unlisted mode keeps the mode selector's.
    s.width = 640;
    const COptionIndices plain = optionIndicesFor(s, modes, false, std::nullopt);
    EXPECT_EQ(plain.post, 0);
    EXPECT_FALSE(plain.volume);
    EXPECT_FALSE(plain.mode);
}

TEST(OptionValuesTest, VerticalSyncShowsWhatThePresentationDoes)
{
    // Stored 1 presents at once ("opt_off", item 0), 0 waits for the retrace ("opt_on", item 1),
    // 2 adds a back buffer ("opt_triple", item 2); the stored values stay as the files have them.
    struct CCase {
        int32_t stored, index;
    };
    for (const CCase c : {CCase{1, 0}, CCase{0, 1}, CCase{2, 2}}) {
        COptionSettings s;
        s.vsyncType = c.stored;
        EXPECT_EQ(optionIndicesFor(s, {}, false, std::nullopt).vsync, c.index) << c.stored;
        COptionIndices chosen = optionIndicesFor(s, {}, false, std::nullopt);
        COptionSettings back;
        // 7 is none of the stored values, so an apply that failed to write the field would show.
        back.vsyncType = 7;
        applyOptionIndices(chosen, {}, back);
        EXPECT_EQ(back.vsyncType, c.stored) << c.stored;
    }
    // A fresh install (the default) shows "off"; values outside the lists fall to the default.
    EXPECT_EQ(optionIndicesFor(COptionSettings{}, {}, false, std::nullopt).vsync, 0);
    // Both fallbacks mean "off", which is item 0 but stored value 1.
    EXPECT_EQ(vsyncIndexOfType(9), 0);
    EXPECT_EQ(vsyncTypeOfIndex(-1), 1);
}

TEST(OptionValuesTest, TheModeChooserShowsTheModeInUse)
{
    const std::vector<CDisplayModeRecord> modes = {{1280, 1024, 32, 0}, {800, 600, 16, 0}, {800, 600, 32, 0}};
    COptionSettings s;
    s.width = 1024; // not listed
    s.height = 768;
    s.inUseWidth = 800;
    s.inUseHeight = 600;
    // 1024 x 768 is not listed, so the search falls back to 800 x 600. Two records have that size,
    // and the settings' bits choose between them.
    EXPECT_EQ(modeInUseIndex(modes, s), 2) << "the window's size in the settings' bits";
    s.bits = 16;
    EXPECT_EQ(modeInUseIndex(modes, s), 1);
    s.width = 1280;
    s.height = 1024;
    s.bits = 32;
    EXPECT_EQ(modeInUseIndex(modes, s), 0) << "the settings' mode first";

    // Neither listed: the size in use goes first, and the chooser shows it.
    s.width = 640;
    s.height = 480;
    s.inUseWidth = 640;
    s.inUseHeight = 480;
    std::vector<CDisplayModeRecord> listed = modes;
    // The new record is inserted at the front and shifts the others by one, so mode indices taken
    // before this call no longer fit the list.
    listModeInUse(listed, s);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], (CDisplayModeRecord{640, 480, 32, 0}));
    EXPECT_EQ(optionIndicesFor(s, listed, false, std::nullopt).mode, 0);
    // Applying it stores the size in use: nothing to re-create.
    COptionSettings applied = s;
    EXPECT_EQ(applyOptionIndices(optionIndicesFor(s, listed, false, std::nullopt), listed, applied).video, 0);
    // A listed mode in use adds nothing; an unknown size in use neither.
    listModeInUse(listed, s);
    EXPECT_EQ(listed.size(), 4u);
    // A width of 0 means the size in use is not known, and no record may be made from it.
    s.inUseWidth = 0;
    std::vector<CDisplayModeRecord> unknown = modes;
    listModeInUse(unknown, s);
    EXPECT_EQ(unknown, modes);
    EXPECT_FALSE(modeInUseIndex(modes, s));
}

TEST(OptionValuesTest, WhatAnApplyReCreates)
{
    const std::vector<CDisplayModeRecord> modes = {{800, 600, 32, 2}, {1024, 768, 32, 4}};
    COptionSettings start;
    start.textureResDegradation = 0;
    start.vsyncType = 1;
    start.musicVolume = 0.5f;
    start.samplesPerSec = 48000;
    // The baseline selection for the unchanged settings. Each case below alters a copy of it, so a
    // reported change comes from that case alone.
    const COptionIndices same = optionIndicesFor(start, modes, true, 0);

    struct CCase {
        const char* what;
        void (*change)(COptionIndices&);
        COptionChanges expected;
    };
    // The first expected number grades the video work: 0 leaves the device, 1 resets it, 2 creates
    // it anew. When several settings change, the greater one wins, as with antialiasing and detail
    // together. The flag asks for a sound restart, which the music needs only when it crosses
    // zero: 0.5 to 0 restarts, 0.5 to 1 does not.
    const CCase cases[] = {
        {"nothing", [](COptionIndices&) {}, {0, false}},
        {"only the detail", [](COptionIndices& i) { i.detail = 0; }, {2, false}},
        {"only the vertical sync", [](COptionIndices& i) { i.vsync = 1; }, {1, false}},
        {"only the sensitivity", [](COptionIndices& i) { i.sens = 3; }, {0, false}},
        {"the mode", [](COptionIndices& i) { i.mode = 0; }, {1, false}},
        {"the antialiasing and the detail", [](COptionIndices& i) { i.alias = 2, i.detail = 1; }, {2, false}},
        {"a stale mode index", [](COptionIndices& i) { i.mode = 5; }, {0, false}},
        {"the sample rate", [](COptionIndices& i) { i.quality = 1; }, {0, true}},
        {"hardware mixing", [](COptionIndices& i) { i.hw = 0; }, {0, true}},
        {"the music off", [](COptionIndices& i) { i.mvolume = 0; }, {0, true}},
        {"the music louder", [](COptionIndices& i) { i.mvolume = 20; }, {0, false}},
    };
    for (const CCase& c : cases) {
        COptionSettings s = start;
        COptionIndices chosen = same;
        c.change(chosen);
        EXPECT_EQ(applyOptionIndices(chosen, modes, s), c.expected) << c.what;
        // Index 5 lies past the two modes, so the stored size must stay as it was rather than be
        // read from beyond the list.
        if (std::string(c.what) == "a stale mode index") {
            EXPECT_EQ(s.width, start.width);
            EXPECT_EQ(s.height, start.height);
        }
    }

    // The music from 0 to a step restarts the sound output; the stored values are the indices'.
    COptionSettings silent = start;
    silent.musicVolume = 0;
    COptionIndices chosen = optionIndicesFor(silent, modes, true, 0);
    chosen.mvolume = 1;
    chosen.sens = 10;
    // Quality 2 is the 48000 already stored, so the restart expected below is due to the music
    // alone.
    chosen.quality = 2;
    chosen.volume = 2;
    EXPECT_EQ(applyOptionIndices(chosen, modes, silent), (COptionChanges{0, true}));
    EXPECT_FLOAT_EQ(silent.musicVolume, 0.05f);
    // Applying stores the exact value of the step, index / (items - 1), so a setting that lay
    // between two steps moves to the one shown.
    EXPECT_FLOAT_EQ(silent.sensitivity, 10.0f / 19.0f);
    EXPECT_EQ(silent.samplesPerSec, 48000u);
    EXPECT_FLOAT_EQ(silent.volume, 0.1f);
}

} // namespace
} // namespace Tk3D
