// The particle description grammar: what reaches the target in which unit, the two forms of
// vectors, the fixed order, and the descriptions refused because they would emit without what
// emission needs.
#include "engine/particles/ParticleDescription.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/text/StructuredDataText.h"
#include "engine/text/tests/ReadText.h"

using namespace Tk3D;

namespace {

// Takes the node's place and keeps each value under its key in the map for its type, so a value
// reported through the wrong setter is missing where a test looks for it. A key reported twice
// keeps the last value.
struct RecordingTarget : IParticleDescriptionTarget {
    std::string materialFile;
    std::vector<std::string> materialSection; // the tokens of a material described in place
    std::map<ParticleKey, int32_t> ints;
    std::map<ParticleKey, float> floats;
    std::map<ParticleKey, std::vector<float>> vectors;

    void setMaterialFile(const std::string& name) override { materialFile = name; }
    // Takes tokens until the reader no longer sees an element, leaving the end of the section to
    // the caller.
    void readMaterial(CStructuredDataText& text) override
    {
        while (text.state() == CStructuredDataText::kElement)
            materialSection.push_back(text.getToken());
    }
    void setInt(ParticleKey key, int32_t value) override { ints[key] = value; }
    void setFloat(ParticleKey key, float value) override { floats[key] = value; }
    void setFloats(ParticleKey key, const float* values, std::size_t count) override
    {
        vectors[key].assign(values, values + count);
    }
    // Tells the reader about emission from the values recorded so far. Start and Stop replace the
    // defaults only when the text gave them; with both left out the defaults count as emitting,
    // which the empty description below shows.
    CParticleEmissionState emissionState() const override
    {
        CParticleEmissionState s;
        s.hasDelay = floats.count(ParticleKey::Delay) != 0;
        s.delay = s.hasDelay ? floats.at(ParticleKey::Delay) : 0.0f;
        s.hasLifeTime = ints.count(ParticleKey::LifeTimeBase) != 0;
        s.hasMaterial = !materialFile.empty() || !materialSection.empty();
        if (ints.count(ParticleKey::Start))
            s.start = ints.at(ParticleKey::Start);
        if (ints.count(ParticleKey::Stop))
            s.stop = ints.at(ParticleKey::Stop);
        return s;
    }
};

// Emits, with everything emission needs.
const std::string kComplete = "Material \"smoke.mtl\" Particle { Emit { Delay 0.1 } LifeTime { Base 1000 } ";

// Nothing is caught here, so an exception from the reader fails the calling test.
RecordingTarget read(const std::string& description)
{
    CStructuredDataText text;
    text.open(description.data(), description.size());
    RecordingTarget target;
    readParticleDescription(text, target);
    return target;
}

// Returns the reader's message, or an empty string for a description that is accepted; the last
// check in the file relies on that.
std::string errorOf(const std::string& description)
{
    return Testing::readTextError(description, [](CStructuredDataText& text) {
        RecordingTarget target;
        readParticleDescription(text, target);
    });
}

} // namespace

TEST(ParticleDescription, EveryKeyInItsUnit)
{
    // Start lies before Stop, so this description emits and has to bring a material, a delay and a
    // life time. Its sections and keys stand in the order the grammar demands.
    const RecordingTarget t = read(
        "material smoke.mtl Particle { Emit { Delay 0.1 Size 1 2 Start -5 Stop 5000 "
        "XForm { 1 0 0 0  0 1 0 0  0 0 1 0  4 5 6 1 } } LifeTime { Base 2000 Variation 500 } "
        "Move { AngularVariation 30 Drag 0.001 Force { 0 1e-5 0 } Speed 1.5 SpeedDampening 0.2 SpeedVariation 0.3 } "
        "Rotation { Base 90 Speed 180 SpeedVariation 45 Variation 360 } "
        "Size { Base 0.5 FadeTime 400 GrowTime 300 Variation 0.1 } TimeScale 2 }");
    EXPECT_EQ(t.materialFile, "smoke.mtl") << "\"Material\" in any case";
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::Delay), 0.1f);
    EXPECT_EQ(t.vectors.at(ParticleKey::EmitSize), (std::vector<float>{1, 2}));
    EXPECT_EQ(t.ints.at(ParticleKey::Start), -5);
    EXPECT_EQ(t.ints.at(ParticleKey::Stop), 5000);
    ASSERT_EQ(t.vectors.at(ParticleKey::EmitXForm).size(), 16u);
    // The sixteen numbers arrive in reading order, so element 12 is the first of the last four.
    EXPECT_EQ(t.vectors.at(ParticleKey::EmitXForm)[12], 4.0f);
    EXPECT_EQ(t.ints.at(ParticleKey::LifeTimeBase), 2000);
    EXPECT_EQ(t.ints.at(ParticleKey::LifeTimeVariation), 500);
    // Angles are written in degrees and arrive in radians: 30 x 0.017453292 is about 0.5236.
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::AngularVariation), 30 * 0.017453292f);
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::Drag), 0.001f);
    EXPECT_EQ(t.vectors.at(ParticleKey::Force), (std::vector<float>{0, 1e-5f, 0}));
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::Speed), 1.5f);
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::SpeedDampening), 0.2f);
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::SpeedVariation), 0.3f);
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::RotationBase), 1.5707963f);
    // 180 degrees per second arrive as pi radians per second; the step to milliseconds is made
    // later, in the node's emitterSettings.
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::RotationSpeed), 3.1415926f);
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::RotationSpeedVariation), 45 * 0.017453292f);
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::RotationVariation), 360 * 0.017453292f);
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::SizeBase), 0.5f);
    EXPECT_EQ(t.ints.at(ParticleKey::SizeFadeTime), 400);
    EXPECT_EQ(t.ints.at(ParticleKey::SizeGrowTime), 300);
    EXPECT_FLOAT_EQ(t.floats.at(ParticleKey::SizeVariation), 0.1f);
    EXPECT_EQ(t.floats.at(ParticleKey::TimeScale), 2.0f);
}

TEST(ParticleDescription, FormsOfValuesAndOfTheMaterial)
{
    // Start 1 with Stop 0 leaves no time to emit, so these texts may omit the delay, the life time
    // and the material and test the form of Size alone.
    struct Case {
        const char* what;
        std::string text;
        std::vector<float> size;
    } cases[] = {
        {"size bare", "Particle { Emit { Size 1 2 Start 1 Stop 0 } }", {1, 2}},
        {"size in a section", "Particle { Emit { Size { 1 2 } Start 1 Stop 0 } }", {1, 2}},
    };
    for (const Case& c : cases) {
        const RecordingTarget t = read(c.text);
        EXPECT_EQ(t.vectors.at(ParticleKey::EmitSize), c.size) << c.what;
    }
    // The quotes belong to the grammar and are gone from the token; a material in braces leaves
    // the file name unset.
    const RecordingTarget inPlace = read("Material { \"smoke.fx\" } Particle { Emit { Start 1 Stop 0 } }");
    EXPECT_EQ(inPlace.materialSection, std::vector<std::string>{"smoke.fx"});
    EXPECT_TRUE(inPlace.materialFile.empty());
    // Start equal to Stop is also a range without emission.
    const RecordingTarget none = read("Particle { Emit { Start 10 Stop 10 } }");
    EXPECT_TRUE(none.materialFile.empty() && none.materialSection.empty()) << "a description that never emits";
    EXPECT_NE(errorOf("").find("needs \"Delay\""), std::string::npos) << "an empty description would emit";
}

TEST(ParticleDescription, BadInputIsRefusedWithThePosition)
{
    // The first cases break the fixed order: Delay after Stop stays unread, and column 31 is the
    // place just after that word. The last group lacks one requirement at a time or gives a delay
    // that is not positive; column 51 lies past the closing brace, so that check runs once the
    // whole text is read.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"Particle { Emit { Stop 5 Delay 1 } }",
         "line 1, column 31 - Attempt to leave section before all data is read"},
        {"Particle { LifeTime { Base 1 } Emit { Delay 1 } }",
         "line 1, column 36 - Attempt to leave section before all data is read"},
        {"Particle { Emit 1 }", "Section is expected"},
        {"Particle { Emit { Delay fast } }", "Float expected"},
        {"Particle { LifeTime { Base long } }", "Integer expected"},
        {"Particle { } Material x.mtl", "Attempt to leave section before all data is read"},
        {"Material { x.fx ", "Unmatched {"},
        // Descriptions that would emit without what emission needs.
        {"Material m.mtl Particle { LifeTime { Base 1000 } }",
         "line 1, column 51 - A particle description that emits needs \"Delay\" in \"Emit\""},
        {"Material m.mtl Particle { Emit { Delay 0 } LifeTime { Base 1000 } }",
         "\"Delay\" of a particle description that emits must be greater than 0"},
        {"Material m.mtl Particle { Emit { Delay -1 } LifeTime { Base 1000 } }",
         "\"Delay\" of a particle description that emits must be greater than 0"},
        {"Material m.mtl Particle { Emit { Delay 0.1 } }",
         "A particle description that emits needs \"Base\" in \"LifeTime\""},
        {"Particle { Emit { Delay 0.1 } LifeTime { Base 1000 } }",
         "A particle description that emits needs a \"Material\""},
        {"Particle { Emit { Delay 0.1 Start 0 Stop 10 } LifeTime { Base 1000 } }",
         "A particle description that emits needs a \"Material\""},
    };
    // Searches for a part of the message, since some cases leave out the position; on failure the
    // text and the full message are printed.
    for (const Case& c : cases)
        EXPECT_NE(errorOf(c.text).find(c.message), std::string::npos) << c.text << "\n" << errorOf(c.text);
    // The counterpart: with every requirement met, the same reader accepts the text. kComplete
    // lacks its last brace, which is added here.
    EXPECT_EQ(errorOf(kComplete + "}"), "");
}
