/*
 * Reads the description in one forward pass steered by constant tables, which pair each key name
 * with its target key and the form of its value. readParticleDescription walks the sections,
 * readSection the keys of one section, and readKey turns the text behind a key into one call on
 * the target. Nothing read is kept here: the only state is the text's position and what the target
 * has stored, so the closing check has to ask the target.
 */
#include "engine/particles/ParticleDescription.h"

#include "engine/core/NameCompare.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

namespace {

using Text = CStructuredDataText;

enum class Kind { Float, Degrees, Int, Floats };

// One key of a section. The count matters for Kind::Floats only; the other kinds read a single
// value.
struct KeyRule {
    const char* name;
    ParticleKey key;
    Kind kind;
    std::size_t count = 1;
};

struct SectionRule {
    const char* name;
    const KeyRule* keys;
    std::size_t keyCount;
};

// The order of the entries in this and the following tables is the order in which the keys are
// accepted, so a new key must go where it stands in the text.
constexpr KeyRule kEmit[] = {
    {"Delay", ParticleKey::Delay, Kind::Float},
    {"Size", ParticleKey::EmitSize, Kind::Floats, 2},
    {"Start", ParticleKey::Start, Kind::Int},
    {"Stop", ParticleKey::Stop, Kind::Int},
    {"XForm", ParticleKey::EmitXForm, Kind::Floats, 16},
};
constexpr KeyRule kLifeTime[] = {
    {"Base", ParticleKey::LifeTimeBase, Kind::Int},
    {"Variation", ParticleKey::LifeTimeVariation, Kind::Int},
};
constexpr KeyRule kMove[] = {
    {"AngularVariation", ParticleKey::AngularVariation, Kind::Degrees},
    {"Drag", ParticleKey::Drag, Kind::Float},
    {"Force", ParticleKey::Force, Kind::Floats, 3},
    {"Speed", ParticleKey::Speed, Kind::Float},
    {"SpeedDampening", ParticleKey::SpeedDampening, Kind::Float},
    {"SpeedVariation", ParticleKey::SpeedVariation, Kind::Float},
};
constexpr KeyRule kRotation[] = {
    {"Base", ParticleKey::RotationBase, Kind::Degrees},
    {"Speed", ParticleKey::RotationSpeed, Kind::Degrees},
    {"SpeedVariation", ParticleKey::RotationSpeedVariation, Kind::Degrees},
    {"Variation", ParticleKey::RotationVariation, Kind::Degrees},
};
constexpr KeyRule kSize[] = {
    {"Base", ParticleKey::SizeBase, Kind::Float},
    {"FadeTime", ParticleKey::SizeFadeTime, Kind::Int},
    {"GrowTime", ParticleKey::SizeGrowTime, Kind::Int},
    {"Variation", ParticleKey::SizeVariation, Kind::Float},
};

// Takes the key count from the array's type, so it can't fall out of step with the table.
template <std::size_t N>
constexpr SectionRule section(const char* name, const KeyRule (&keys)[N])
{
    return {name, keys, N};
}

constexpr SectionRule kSections[] = {
    section("Emit", kEmit),         section("LifeTime", kLifeTime), section("Move", kMove),
    section("Rotation", kRotation), section("Size", kSize),
};

bool atKey(const Text& text, const char* key)
{
    return text.state() == Text::kElement && equalsIgnoringCase(text.token(), key);
}

void readKey(Text& text, const KeyRule& rule, IParticleDescriptionTarget& target)
{
    text.nextToken(); // past the key
    switch (rule.kind) {
    case Kind::Float:
        target.setFloat(rule.key, text.readFloat());
        break;
    case Kind::Degrees:
        // For example, 90 degrees reach the target as about 1.5708.
        target.setFloat(rule.key, text.readFloat() * kParticleDegrees);
        break;
    case Kind::Int:
        target.setInt(rule.key, text.readInt());
        break;
    case Kind::Floats: {
        // Holds the largest count in the tables, the 16 of "XForm"; a rule with a larger count
        // needs a larger array. The target gets a pointer to this local array, valid only during
        // the call.
        float values[16];
        text.readFloatGroup(values, rule.count);
        target.setFloats(rule.key, values, rule.count);
        break;
    }
    }
}

void readSection(Text& text, const SectionRule& rule, IParticleDescriptionTarget& target)
{
    if (!text.enterSection(rule.name))
        return;
    // Each rule gets one try and the index never goes back. In "Move", once "Drag" has matched at
    // index 1, an "AngularVariation" behind it is no longer looked for and stays unread.
    for (std::size_t i = 0; i < rule.keyCount; ++i)
        if (atKey(text, rule.keys[i].name))
            readKey(text, rule.keys[i], target);
    text.endSection();
}

void checkCanEmit(const Text& text, const IParticleDescriptionTarget& target)
{
    const CParticleEmissionState s = target.emissionState();
    // An empty span, such as "Start" 5000 with "Stop" 5000, never emits and may lack everything
    // else. The default limits INT32_MIN and INT32_MAX do count as emitting.
    if (s.start >= s.stop)
        return;
    if (!s.hasDelay)
        throw Text::exception(text, "A particle description that emits needs \"Delay\" in \"Emit\"");
    // Written as a negated comparison so that a NaN delay is refused too.
    if (!(s.delay > 0.0f))
        throw Text::exception(text, "\"Delay\" of a particle description that emits must be greater than 0");
    if (!s.hasLifeTime)
        throw Text::exception(text, "A particle description that emits needs \"Base\" in \"LifeTime\"");
    if (!s.hasMaterial)
        throw Text::exception(text, "A particle description that emits needs a \"Material\"");
}

} // namespace

void readParticleDescription(Text& text, IParticleDescriptionTarget& target)
{
    if (atKey(text, "Material")) {
        text.nextToken();
        if (text.state() == Text::kSection) {
            text.beginSection();
            target.readMaterial(text);
            text.endSection();
        } else {
            target.setMaterialFile(text.getToken());
        }
    }
    if (text.enterSection("Particle")) {
        for (const SectionRule& rule : kSections)
            readSection(text, rule, target);
        if (atKey(text, "TimeScale")) {
            text.nextToken();
            target.setFloat(ParticleKey::TimeScale, text.readFloat());
        }
        text.endSection();
    }
    // Comes before the emission check so that misplaced text is reported as such: a "Material"
    // behind "Particle" fails here, not as a missing material.
    if (text.state() != Text::kNone)
        throw Text::exception(text, "Attempt to leave section before all data is read");
    checkCanEmit(text, target);
}

} // namespace Tk3D
