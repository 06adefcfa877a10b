/*
 * Feeds settings texts to the reader and compares the world, the action map and the engine
 * settings with expected values, then formats such settings and compares the text. Nothing here
 * touches a settings file: each text goes in as a string through one helper, which returns fresh
 * objects together with the reader's message. The cases fix which order of sections and keys is
 * accepted, how numbers are clamped, and which values the writer leaves out. The last test joins
 * both directions, since what the writer produces must read back and format to the same text.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/app/AppSettings.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/tests/ReadText.h"
#include "game/input/Actions.h"
#include "game/pool/World.h"
#include "game/world/Settings.h"

namespace Tk3D {
namespace {

const char* const kKeyboard = "{6F1D2B61-D5A0-11CF-BFC7-444553540000}";

// Holds what one read fills, starting from default values, so a field the text does not mention
// shows its default afterwards.
struct Read {
    JPtr<JWorld> world = makeJ<JWorld>();
    CActionMapState controls;
    AppSettings app;
    EngineTextureConfig textures;
    TerraSettings terra;
    std::string error;
};

// Reads `text` into a new set of objects. The message is stored beside them instead of failing the
// test, and values read before an error stay, so a case can check both what was taken and why
// reading stopped.
std::unique_ptr<Read> readText(const std::string& text)
{
    auto out = std::make_unique<Read>();
    out->error = Testing::readTextError(text, [&](CStructuredDataText& r) {
        readSettingsText(r, *out->world, out->controls,
                         [&](CStructuredDataText& e) { readEngineConfig(e, out->app, out->textures, out->terra); });
    });
    return out;
}

class SettingsTest : public testing::Test {
protected:
    // Runs also after a test that an ASSERT ended early, so the release does not depend on how the
    // test went.
    void TearDown() override { JWorld::releaseInstance(); }
};

TEST_F(SettingsTest, TheWorldStartsWithTheDefaults)
{
    const JPtr<JWorld> w = makeJ<JWorld>();
    EXPECT_FALSE(w->debugStats);
    EXPECT_FALSE(w->invertY);
    EXPECT_EQ(w->musicVolume, 0.5f);
    EXPECT_TRUE(w->postProcessing);
    EXPECT_EQ(w->sensitivity, 0.5f);
    // -1 means that no volume is set. The writer then leaves the key out, which 0 would not cause.
    EXPECT_EQ(w->volume, -1.0f);
}

TEST_F(SettingsTest, EdgeCasesOfReading)
{
    // One text with the six world values expected after reading it, including after a read that
    // ends in an error.
    struct Case {
        const char* name;
        std::string text;
        bool debugStats, invertY;
        float musicVolume;
        bool postProcessing;
        float sensitivity, volume;
        const char* error; // a part of the reader's message, or ""
    };
    // The "all keys" row lists the keys in the order they are read. With InvertY before
    // DebugStats, InvertY is taken, DebugStats is left over and leaving the section fails.
    // Sections behave differently: one that comes too late is skipped without a message. The
    // clamps are 0 to 1 for MusicVolume and Sensitivity, so 7 gives 1 and -2 gives 0, and -1 to 1
    // for Volume, so -5 gives -1 and 9 gives 1.
    const Case cases[] = {
        {"no file", "", false, false, 0.5f, true, 0.5f, -1.0f, ""},
        {"Volume only", "Game { Volume 0.3 }", false, false, 0.5f, true, 0.5f, 0.3f, ""},
        {"all keys",
         "Game { DebugStats true InvertY true MusicVolume 0.25 PostProcessing false Sensitivity 0.75 "
         "Volume 1 }",
         true, true, 0.25f, false, 0.75f, 1.0f, ""},
        {"the clamps", "Game { MusicVolume -2 Sensitivity 7 Volume -5 }", false, false, 0.0f, true, 1.0f, -1.0f, ""},
        {"upper clamps", "Game { MusicVolume 3 Sensitivity -1 Volume 9 }", false, false, 1.0f, true, 0.0f, 1.0f, ""},
        {"lower-case keys and TRUE", "game { debugstats TRUE invertY False }", true, false, 0.5f, true, 0.5f, -1.0f,
         ""},
        {"keys out of order", "Game { InvertY true DebugStats true }", false, true, 0.5f, true, 0.5f, -1.0f,
         "Attempt to leave section before all data is read"},
        {"an unknown key", "Game { Speed 3 }", false, false, 0.5f, true, 0.5f, -1.0f,
         "Attempt to leave section before all data is read"},
        {"a bad boolean", "Game { DebugStats yes }", false, false, 0.5f, true, 0.5f, -1.0f, "Boolean expected"},
        {"Game without its section", "Game Volume 0.3", false, false, 0.5f, true, 0.5f, -1.0f, "Section is expected"},
        {"Game first", "Game { InvertY true } Tk3D { Video { Windowed true } }", false, true, 0.5f, true, 0.5f, -1.0f,
         ""},
        {"Controls after Game are lost", "Game { InvertY true } Controls { nonsense }", false, true, 0.5f, true, 0.5f,
         -1.0f, ""},
        {"a section out of order ends reading", "Tk3D { } Game { InvertY true }", false, false, 0.5f, true, 0.5f, -1.0f,
         ""},
    };
    for (const Case& c : cases) {
        const auto r = readText(c.text);
        EXPECT_EQ(r->world->debugStats, c.debugStats) << c.name;
        EXPECT_EQ(r->world->invertY, c.invertY) << c.name;
        EXPECT_FLOAT_EQ(r->world->musicVolume, c.musicVolume) << c.name;
        EXPECT_EQ(r->world->postProcessing, c.postProcessing) << c.name;
        EXPECT_FLOAT_EQ(r->world->sensitivity, c.sensitivity) << c.name;
        EXPECT_FLOAT_EQ(r->world->volume, c.volume) << c.name;
        // A search for an empty part would succeed in whatever message came back, so rows that
        // expect no error compare the whole message instead.
        if (*c.error)
            EXPECT_NE(r->error.find(c.error), std::string::npos) << c.name << ": " << r->error;
        else
            EXPECT_EQ(r->error, "") << c.name;
    }
}

TEST_F(SettingsTest, AllThreeSectionsReachTheirOwners)
{
    // The sections stand in the order the reader accepts: Controls, Game, Tk3D. What follows them
    // is not parsed, so the words in the last section raise no error. "FullscreenMode" is spelled
    // with a small s here, unlike in the written file, and is still recognised.
    const auto r = readText(std::string("Controls {\n  0x3 \"") + kKeyboard + "\" 0x80001f04\n}\n" +
                            "Game { Sensitivity 0.2 }\n" +
                            "Tk3D { Audio { HWAccel false } Video { FullscreenMode 800 600 16 Windowed true } }\n" +
                            "Ignored { anything at all }");
    EXPECT_EQ(r->error, "");
    // The 0x3 in the text is not the index into the array: this entry ends up in actions[6].
    EXPECT_EQ(r->controls.actions[6].flags, kActionAppMapped);
    EXPECT_EQ(r->controls.actions[6].objectId, 0x80001f04u);
    EXPECT_FLOAT_EQ(r->world->sensitivity, 0.2f);
    EXPECT_FALSE(r->app.hwAccel);
    EXPECT_EQ(r->app.width, 800u);
    EXPECT_EQ(r->app.bitsPerPixel, 16u);
    EXPECT_EQ(r->app.windowed, 1u);
    // The Controls of a file where they follow Game are not read.
    EXPECT_FALSE(
        readText(std::string("Game { } Controls { 0x3 \"") + kKeyboard + "\" 5 }")->controls.hasUserBindings());
}

// A hand-edited file, or one written by another tool, may give a whole number as "1.0": it is read
// for its leading number, as every number of the format is, and the game starts.
TEST_F(SettingsTest, NumbersAreReadForTheirLeadingNumber)
{
    // "2x" gives 2, "800.0" gives 800, "32bpp" gives 32 and "1.0" gives 1; the text after the
    // leading number causes no error.
    const auto r = readText("Tk3D { Video { AntiAliasing 2x FullScreenMode 800.0 600 32bpp VSyncType 1.0 } }");
    ASSERT_EQ(r->error, "");
    EXPECT_EQ(r->app.vsyncType, 1);
    EXPECT_EQ(r->app.antiAliasing, 2);
    EXPECT_EQ(r->app.width, 800u);
    EXPECT_EQ(r->app.bitsPerPixel, 32u);
}

// The exact text expected for untouched defaults. Keys stand in the order the reader needs,
// Controls is written even when it has no entries, and a blank line follows each top-level
// section. There is no Volume line because the default of -1 counts as not set. A new key or a
// changed default has to be entered here too.
const char* const kDefaultFile = "Controls {\r\n"
                                 "}\r\n"
                                 "\r\n"
                                 "Game {\r\n"
                                 "  DebugStats false\r\n"
                                 "  InvertY false\r\n"
                                 "  MusicVolume 0.5\r\n"
                                 "  PostProcessing true\r\n"
                                 "  Sensitivity 0.5\r\n"
                                 "}\r\n"
                                 "\r\n"
                                 "Tk3D {\r\n"
                                 "  Audio {\r\n"
                                 "    HWAccel true\r\n"
                                 "    SamplesPerSec 48000\r\n"
                                 "  }\r\n"
                                 "  Video {\r\n"
                                 "    AntiAliasing 0\r\n"
                                 "    AutoGenMipmaps false\r\n"
                                 "    FullScreenMode 1024 768 32\r\n"
                                 "    TextureCompression 0\r\n"
                                 "    TextureResDegradation 0\r\n"
                                 "    VSyncType 1\r\n"
                                 "    Windowed false\r\n"
                                 "  }\r\n"
                                 "}\r\n"
                                 "\r\n";

// Compares the complete text, so a change in indentation, line ends or number format fails here
// even where the reader would accept it.
TEST_F(SettingsTest, TheDefaultsAreWrittenByteForByte)
{
    const JPtr<JWorld> w = makeJ<JWorld>();
    EXPECT_EQ(formatSettings(*w, CActionMapState(), AppSettings(), EngineTextureConfig()), kDefaultFile);
}

TEST_F(SettingsTest, WrittenValuesReadBackAlike)
{
    // Picks values that differ from the defaults, so that a key lost on the way out or back would
    // change the second text.
    const auto r = readText(std::string("Controls { 0x4 \"{00000000-0000-0000-0000-000000000000}\" 0 }\n") +
                            "Game { DebugStats true MusicVolume 1 Sensitivity 0.123456789 Volume 0 }\n" +
                            "Tk3D { Audio { Channels 6 SamplesPerSec 22050 } Video { AntiAliasing 4 "
                            "AutoGenMipMaps true TextureResDegradation 2 VSyncType 2 } }");
    ASSERT_EQ(r->error, "");
    const std::string text = formatSettings(*r->world, r->controls, r->app, r->textures);
    // The closing brace is part of the search, which shows that the entry is the last one in
    // Controls. The object id 0 comes out as 0x0.
    EXPECT_NE(text.find("  0x4 \"{00000000-0000-0000-0000-000000000000}\" 0x0\r\n}\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  MusicVolume 1\r\n"), std::string::npos);
    // Six significant digits are written, so 0.123456789 becomes 0.123457.
    EXPECT_NE(text.find("  Sensitivity 0.123457\r\n"), std::string::npos);
    EXPECT_NE(text.find("  Volume 0\r\n"), std::string::npos); // set, so written
    EXPECT_EQ(text.find("Channels"), std::string::npos);       // the engine keeps what is not written
    const auto again = readText(text);
    ASSERT_EQ(again->error, "");
    // Texts are compared, not floats: the first write already rounded Sensitivity, so the value
    // read again differs slightly from the first one, but must format to the same digits.
    EXPECT_EQ(formatSettings(*again->world, again->controls, again->app, again->textures), text);
    EXPECT_EQ(again->app.samplesPerSec, 22050u);
    EXPECT_TRUE(again->textures.autoGenMipMaps);
    EXPECT_EQ(again->textures.textureResDegradation, 2);

    // A volume clamped to -1 is "not set" and not written back.
    const auto clamped = readText("Game { Volume -5 }");
    EXPECT_EQ(formatSettings(*clamped->world, clamped->controls, clamped->app, clamped->textures).find("  Volume "),
              std::string::npos);
}

} // namespace
} // namespace Tk3D
