/*
 * Checks the readers of the engine settings by giving them short texts in memory and comparing the
 * filled structures or the error message. Most cases go through readSection, which wraps a body in
 * the engine section and returns freshly made structures, so no test sees another's values.
 * failureOf runs the same path for bodies that must be refused, and the parameterized cases
 * compare part of its message. The last test calls the terrain reader directly.
 */
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <ostream>

#include <string>

#include "engine/app/AppSettings.h"
#include "engine/text/StructuredDataText.h"
#include "tests/support/ErrorText.h"

namespace Tk3D {
namespace {

struct Loaded {
    AppSettings settings;
    EngineTextureConfig textures;
    TerraSettings terra;
};

// Reads `body` as the engine section of a settings file, as the game's settings reader does:
// enter Tk3D, read, leave.
Loaded readSection(const std::string& body)
{
    // The body stands on its own lines inside the braces, so a test writes only the content of the
    // section.
    const std::string text = "Tk3D {\n" + body + "\n}\n";
    CStructuredDataText r;
    r.open(text.data(), text.size());
    Loaded out;
    EXPECT_TRUE(r.enterSection("Tk3D"));
    readEngineConfig(r, out.settings, out.textures, out.terra);
    // Leaving the section is part of the check, since a section may not be left with unread text
    // in it.
    r.endSection();
    return out;
}

std::string failureOf(const std::string& body)
{
    // Reading and leaving both happen inside the lambda, so an error from either is caught.
    return Testing::errorOf<CStructuredDataText::exception>([&] { readSection(body); });
}

TEST(EngineConfig, EmptySectionKeepsTheDefaults)
{
    // The section is entered but holds no keys, so every value below is what the structures were
    // made with.
    const Loaded l = readSection("");
    const AppSettings& s = l.settings;
    EXPECT_EQ(s.width, 1024u);
    EXPECT_EQ(s.height, 768u);
    EXPECT_EQ(s.bitsPerPixel, 32u);
    EXPECT_EQ(s.windowed, 0u);
    EXPECT_EQ(s.antiAliasing, 0);
    EXPECT_EQ(s.vsyncType, 1);
    EXPECT_EQ(s.channels, 2u);
    EXPECT_EQ(s.samplesPerSec, 48000u);
    EXPECT_EQ(s.bitsPerSample, 16u);
    EXPECT_TRUE(s.hwAccel);
    EXPECT_FALSE(l.textures.autoGenMipMaps);
    EXPECT_FLOAT_EQ(l.terra.detailRangeMultiplier, 1.0f);
    EXPECT_TRUE(l.terra.detailTextures);
    EXPECT_FALSE(l.terra.debugWireframe);
}

TEST(EngineConfig, ReadsEveryKeyInOrderWithoutRegardToCase)
{
    // The order of sections and keys matters here: the error cases below show that swapping them
    // is refused. FullScreenMode and AutoGenMipmaps are spelled with other capitals than in those
    // cases, which covers the case-blind matching. One FullScreenMode key carries three numbers:
    // width, height and bits per pixel.
    const Loaded l = readSection(
        "Audio { BitsPerSample 8 Channels 1 HWAccel false SamplesPerSec 22050 }\n"
        "Terra { DetailRangeMultiplier 2.5 DetailTextures false Debug_Wireframe true }\n"
        "Video { AntiAliasing 4 AutoGenMipmaps true FullScreenMode 800 600 16 TextureCompression 1\n"
        "        TextureResDegradation 2 VSyncType 2 Windowed true }");
    EXPECT_EQ(l.settings.bitsPerSample, 8u);
    EXPECT_EQ(l.settings.channels, 1u);
    EXPECT_FALSE(l.settings.hwAccel);
    EXPECT_EQ(l.settings.samplesPerSec, 22050u);
    EXPECT_FLOAT_EQ(l.terra.detailRangeMultiplier, 2.5f);
    EXPECT_FALSE(l.terra.detailTextures);
    EXPECT_TRUE(l.terra.debugWireframe);
    EXPECT_EQ(l.settings.antiAliasing, 4);
    EXPECT_TRUE(l.textures.autoGenMipMaps);
    EXPECT_EQ(l.settings.width, 800u);
    EXPECT_EQ(l.settings.height, 600u);
    EXPECT_EQ(l.settings.bitsPerPixel, 16u);
    EXPECT_EQ(l.textures.textureCompression, 1);
    EXPECT_EQ(l.textures.textureResDegradation, 2);
    EXPECT_EQ(l.settings.vsyncType, 2);
    EXPECT_EQ(l.settings.windowed, 1u);
}

TEST(EngineConfig, MissingKeysLeaveTheirFieldsAlone)
{
    // Windowed comes last in the order of the Video keys, so the reader has to pass over all the
    // absent ones to reach it.
    const Loaded l = readSection("Video { Windowed true }");
    EXPECT_EQ(l.settings.windowed, 1u);
    EXPECT_EQ(l.settings.width, 1024u);
    EXPECT_EQ(l.settings.vsyncType, 1);
}

struct ErrorCase {
    const char* body;
    const char* expected; // part of the message
};

// GoogleTest finds this by argument-dependent lookup and prints the body for a case instead of the
// raw bytes of the structure.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.body;
}

class EngineConfigErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(EngineConfigErrors, Fail)
{
    // The message is searched for a part only, so the rest of its wording may change. On a
    // mismatch the body is read again to show the whole message.
    EXPECT_NE(failureOf(GetParam().body).find(GetParam().expected), std::string::npos) << failureOf(GetParam().body);
}

// The first three leave text unread: a key after its turn, an unknown key, a section after its
// turn. The others give a key too few values or one of the wrong type.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineConfigErrors,
    testing::Values(ErrorCase{"Video { FullscreenMode 800 600 16 AutoGenMipMaps true }",
                              "Attempt to leave section before all data is read"},
                    ErrorCase{"Video { Resolution 800 }", "Attempt to leave section before all data is read"},
                    ErrorCase{"Video { } Audio { }",
                              "Attempt to leave section before all data is read"}, // sections out of order
                    ErrorCase{"Video { FullscreenMode 800 }", "past the end of text"},
                    ErrorCase{"Video { FullscreenMode 800 600 bits }", "Unsigned long expected"},
                    ErrorCase{"Audio { HWAccel yes }", "Boolean expected"},
                    ErrorCase{"Video { AntiAliasing many }", "Integer expected"}),
    Tk3D::Testing::CaseName());

TEST(TerraConfig, ReadsTheSectionBody)
{
    // There is no enclosing section: the whole text is the body, and kNone at the end shows that
    // all of it was read.
    const std::string text = "DetailRangeMultiplier 0.5";
    CStructuredDataText r;
    r.open(text.data(), text.size());
    TerraSettings t;
    readTerraConfig(r, t);
    EXPECT_FLOAT_EQ(t.detailRangeMultiplier, 0.5f);
    EXPECT_EQ(r.state(), CStructuredDataText::kNone);
}

} // namespace
} // namespace Tk3D
