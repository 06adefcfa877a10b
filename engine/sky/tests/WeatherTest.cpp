// Weather presets read from text: inheritance, letter case, units, the density exponent, textures
// through the loader, and the presets and texts refused.
#include "engine/sky/Weather.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/text/StructuredDataText.h"
#include "engine/text/tests/ReadText.h"

using namespace Tk3D;

namespace {

// A texture value that remembers its file and folder.
struct FakeTexture : JClass {
    std::string name, folder;
};

// Collects "folder/name" for every load, in call order, so a test can check which textures were
// requested and how often.
std::vector<std::string> g_loaded;

// Stands in for the real loader and needs neither a device nor a file on disk. Each call makes a
// new object, so two presets with equal texture pointers must share one load.
CWeatherTexture loadFake(const std::string& name, const char* folder)
{
    g_loaded.push_back(std::string(folder) + "/" + name);
    auto t = makeJ<FakeTexture>();
    t->name = name;
    t->folder = folder;
    return t;
}

// The first preset sets most keys, the second names only its base, and the third overrides a few
// keys in capitals to exercise case-insensitive lookup. Keys follow the order the reader demands,
// which the refused texts below show. Colours are bytes: 51 becomes 51 / 255 = 0.2.
const char* const kFile = R"(
"clear" {
  hazeGradientPower 1.5 fogDensity 0.001 sunGradientPower 8 sunHazeGradientPower 2
  cloudsColor { flatI 255 255 255 particleI { 51 102 153 } }
  Day { atmosphere { hazeI 255 0 0 skyI 0 255 0 sunI 0 0 255 } cloudsI 255 255 255
        light { ambientI 51 51 51 sunI 204 204 204 } sun { diskI 255 255 255 size 1.5 } }
  Sunset { sun { size 3 } }
  rain { blurTimeMS 40 density 0.5 dropSize 0.01 colorI 255 0 0 51 speed { 0 -8 0 } texture drop.tga }
  flatTexture clouds.tga flatScale 4 flatTextureAbove above.tga metaballTexture puffs.tga
  textureVariants 2 0x3 metaballRadius 40 20 metaballDensity 0.1
}
"copy" { basedOn "clear" }
OVERCAST { BASEDON CLEAR FOGDENSITY 0.004 NIGHT { CLOUDSI 0 0 255 } METABALLDENSITY 0.0625 }
)";

// Reads into presets the caller already has, so a second call can update blocks from the first.
// The reader lives only for this call, and the text outlives it.
void readInto(CWeatherPresets& presets, const std::string& text)
{
    CStructuredDataText reader;
    reader.open(text.data(), text.size());
    presets.read(reader, "sky", &loadFake);
}

// The reader's error, or the text of another error (an unknown base); "" when the text was read.
std::string errorOf(const std::string& text)
{
    try {
        // Every text gets empty presets, so a case cannot lean on a block read by an earlier one.
        return Testing::readTextError(text, [](CStructuredDataText& reader) {
            CWeatherPresets presets;
            presets.read(reader, "sky", &loadFake);
        });
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

} // namespace

TEST(Weather, PresetsInheritKeysInAnyCaseUnits)
{
    // The list is global, and entries left by an earlier read would break the exact comparison
    // below.
    g_loaded.clear();
    CWeatherPresets presets;
    readInto(presets, kFile);
    ASSERT_EQ(presets.size(), 3u);
    // Loads follow the order of the keys in the text. There are four entries for three presets, so
    // inheriting a texture does not load it again.
    EXPECT_EQ(g_loaded, (std::vector<std::string>{"sky/drop.tga", "sky/clouds.tga", "sky/above.tga", "sky/puffs.tga"}));

    const CWeather& clear = *presets.find("CLEAR");
    // The text has no key for this, so 2 is the value a preset starts with.
    EXPECT_EQ(clear.starFactor, 2.0f);
    EXPECT_EQ(clear.hazeGradientPower, 1.5f);
    EXPECT_EQ(clear.fogDensity, 0.001f);
    EXPECT_EQ(clear.flatCloudsIntensity, CVector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(clear.particleCloudsIntensity.z, 0.6f);
    EXPECT_EQ(clear.haze.day, CVector3f(1, 0, 0));
    EXPECT_EQ(clear.sky.day, CVector3f(0, 1, 0));
    // The key sunI occurs twice under Day: inside atmosphere it sets the glow, here 0 0 255, and
    // inside light it sets the sun light, 204 / 255 = 0.8.
    EXPECT_EQ(clear.sunGlow.day, CVector3f(0, 0, 1));
    EXPECT_EQ(clear.clouds.day, CVector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(clear.ambientLight.day.x, 0.2f);
    EXPECT_FLOAT_EQ(clear.sunLight.day.y, 0.8f);
    // Sizes are written in degrees and kept in radians, with day, sunset and night in x, y and z:
    // 1.5 * 0.0174532924 gives 0.02618. The text has no Night size, so z stays 0.
    EXPECT_EQ(clear.sunDiskSize.x, 0.0261799395f);
    EXPECT_FLOAT_EQ(clear.sunDiskSize.y, 3 * 0.0174532924f);
    EXPECT_EQ(clear.sunDiskSize.z, 0.0f);
    EXPECT_EQ(clear.rainBlurTime, 40);
    EXPECT_EQ(clear.rainColor.x, 1.0f);
    // The fourth number of colorI is scaled like the others: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(clear.rainColor.w, 0.2f);
    EXPECT_EQ(clear.rainSpeed, CVector3f(0, -8, 0));
    EXPECT_EQ(static_cast<FakeTexture*>(clear.metaballTexture.get())->name, "puffs.tga");
    EXPECT_EQ(clear.flatScale, 4.0f);
    EXPECT_EQ(clear.textureVariants[0], 2);
    EXPECT_EQ(clear.textureVariants[1], 3) << "read as a C long: hexadecimal";
    EXPECT_EQ(clear.metaballRadius[1], 20.0f);
    EXPECT_EQ(clear.densityExponent, 1);

    // A block with only a base is its copy, textures shared, except the rain's blur time.
    const CWeather& copy = *presets.find("copy");
    EXPECT_EQ(copy.rainBlurTime, 50);
    EXPECT_EQ(copy.metaballTexture.get(), clear.metaballTexture.get());
    EXPECT_EQ(copy.haze.day, clear.haze.day);
    EXPECT_EQ(copy.densityExponent, 1);

    const CWeather& overcast = *presets.find("overcast");
    EXPECT_EQ(overcast.fogDensity, 0.004f);
    EXPECT_EQ(overcast.hazeGradientPower, 1.5f);
    // Inheritance works key by key inside nested blocks too: the night clouds are replaced while
    // the day clouds stay those of the base.
    EXPECT_EQ(overcast.clouds.night, CVector3f(0, 0, 1));
    EXPECT_EQ(overcast.clouds.day, CVector3f(1, 1, 1));
    // The exponent follows the preset's own density: 0.0625 gives 2 in place of the inherited 1.
    EXPECT_EQ(overcast.densityExponent, 2);

    // A second block of a name updates it; the blur time goes back to 50.
    readInto(presets, "clear { fogDensity 0.5 }");
    EXPECT_EQ(presets.find("clear")->fogDensity, 0.5f);
    // A key missing from the second block keeps its earlier value.
    EXPECT_EQ(presets.find("clear")->hazeGradientPower, 1.5f);
    EXPECT_EQ(presets.find("clear")->rainBlurTime, 50);
    // The reference was taken before the second read, so this also checks that the preset kept its
    // address.
    EXPECT_EQ(&presets.presetToSet("Overcast"), &overcast);
}

// The expected exponent is the number of times the density can be multiplied by 4 without passing
// 1, and 0 for densities above 1. For example, 0.1 goes to 0.4 and then 1.6, so it gives 1, while
// 1/16 goes to 1/4 and then 1, so it gives 2. The last case reaches 0.26 after nine steps and
// would pass 1 on the tenth.
TEST(Weather, DensityExponent)
{
    const struct {
        float density;
        int32_t d;
    } cases[] = {{1.0f, 0}, {0.25f, 1}, {0.1f, 1},        {1.0f / 16, 2},   {2.0f, 0},
                 {0.5f, 0}, {0.3f, 0},  {1.0f / 4096, 6}, {1.0f / 8192, 6}, {1e-6f, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(weatherDensityExponent(c.density), c.d) << c.density;
}

TEST(Weather, BadInputIsRefused)
{
    // Keys have a fixed order, so a key that comes too late is left unread and is reported when
    // the section closes. In the first text column 35 lies just after hazeGradientPower, the key
    // that should have preceded fogDensity. In the last text the density 1e-6 has exponent 9, and
    // 16384 is 32 * 2^9, while the limit of 2048 is 32 * 2^6.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"a { fogDensity 1 hazeGradientPower 2 }",
         "line 1, column 35 - Attempt to leave section before all data is read"},
        {"a { basedOn nothing }", "No such weather - \"nothing\" to base on"},
        {"{ }", "Opening section while data is expected"},
        {"a fogDensity", "Section is expected"},
        {"a { rain 1 }", "Section is expected"},
        {"a { rain { blurTimeMS fast } }", "Integer expected"},
        {"a { textureVariants 2 x }", "Long expected"},
        {"a { Day { sun { size 1 diskI 1 1 1 } } }", "Attempt to leave section before all data is read"},
        {"a { textureVariants 0 4 }",
         "line 1, column 26 - \"textureVariants\" 0 4: columns and rows must be at least 1"},
        {"a { textureVariants 4 -1 }", "columns and rows must be at least 1"},
        {"a { metaballRadius 0 1 }", "\"metaballRadius\" 0 1: both radii must be positive"},
        {"a { metaballRadius 1 -2 }", "both radii must be positive"},
        {"a { metaballDensity 0 }", "\"metaballDensity\" 0 must be greater than 0 and at most 2"},
        {"a { metaballDensity -1 }", "must be greater than 0 and at most 2"},
        {"a { metaballDensity 2.5 }", "must be greater than 0 and at most 2"},
        {"a { metaballDensity 1e-6 }",
         "\"metaballDensity\" 1e-06 is too small: the cloud field would be 16384 cells across (at most 2048)"},
    };
    // Searches for a part of the message, because some cases give only the wording and others the
    // position as well.
    for (const auto& c : cases)
        EXPECT_NE(errorOf(c.text).find(c.message), std::string::npos) << c.text << "\n" << errorOf(c.text);
    // The smallest variant counts and the largest density are accepted, so both limits are
    // inclusive.
    EXPECT_EQ(errorOf("a { textureVariants 1 1 metaballRadius 1 1 metaballDensity 2 }"), "");
    EXPECT_NE(errorOf("a { metaballDensity 2 textureVariants 1 1 }").find("Attempt to leave section"),
              std::string::npos)
        << "keys out of order";
}

TEST(Weather, UnknownPresetToSetAndPresetsReadBeforeAnErrorStay)
{
    CWeatherPresets presets;
    // Reading updates presets in place and undoes nothing on an error, so a caller that catches it
    // still holds whatever was read up to that point.
    EXPECT_THROW(readInto(presets, "good { fogDensity 1 } bad { fogDensity x }"), CStructuredDataText::exception);
    ASSERT_NE(presets.find("good"), nullptr);
    ASSERT_NE(presets.find("bad"), nullptr) << "the preset being read stays, partly updated";
    try {
        presets.presetToSet("stormy");
        FAIL();
    } catch (const std::runtime_error& e) {
        // Setting and basing on an unknown name fail with different endings, "to set" and "to base
        // on".
        EXPECT_STREQ(e.what(), "No such weather - \"stormy\" to set");
    }
}
