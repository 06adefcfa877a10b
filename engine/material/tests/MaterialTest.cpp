/*
 * Checks a material from both ends: as a value assembled from six properties, and as the target of
 * a description text. The first group follows changes from a property or its input through to the
 * D3DMATERIAL9 and counts evaluations, clones and links. The second reads short texts, then
 * compares the whole material and the token at which reading stopped. Expected starts from the
 * default material, so each case states only what differs and an unintended change to another
 * field also fails.
 */
#include "engine/material/Material.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/PathInterpolator.h"
#include "engine/animation/tests/TestKit.h"
#include "engine/text/StructuredDataText.h"

using namespace Tk3D;
using Tk3D::Testing::holds;
using Tk3D::Testing::JLoggedValue;

namespace {

struct Colour {
    float r, g, b, a;
};

// Compares exactly, since the colours are copied and not computed. The field name goes into the
// failure message because the four colours share this helper.
void expectColour(const D3DCOLORVALUE& actual, const Colour& expected, const char* field)
{
    EXPECT_EQ(actual.r, expected.r) << field;
    EXPECT_EQ(actual.g, expected.g) << field;
    EXPECT_EQ(actual.b, expected.b) << field;
    EXPECT_EQ(actual.a, expected.a) << field;
}

// Mirrors a default JMaterial. The diffuse alpha is 1 because it carries the opacity; the other
// three alphas are 0 whatever the properties hold.
struct Expected {
    Colour diffuse{1, 1, 1, 1};
    Colour ambient{1, 1, 1, 0};
    Colour specular{0, 0, 0, 0};
    Colour emissive{0, 0, 0, 0};
    float power = 0;
};

void expectMaterial(const D3DMATERIAL9& m, const Expected& e)
{
    expectColour(m.Diffuse, e.diffuse, "Diffuse");
    expectColour(m.Ambient, e.ambient, "Ambient");
    expectColour(m.Specular, e.specular, "Specular");
    expectColour(m.Emissive, e.emissive, "Emissive");
    EXPECT_EQ(m.Power, e.power);
}

// Counts real evaluations, which tells a cached getValue from one that recomputed the same result.
class JCountingMaterial : public JMaterial {
public:
    void evaluate() override
    {
        ++evaluations;
        JMaterial::evaluate();
    }
    int evaluations = 0;
};

} // namespace

TEST(Material, Defaults)
{
    JPtr<JMaterial> material = makeJ<JMaterial>();
    // Nothing is assembled at construction; the first getValue does it.
    EXPECT_FALSE(material->isValid());
    expectMaterial(material->getValue(), Expected{});
    EXPECT_FALSE(material->ambient().isShared());
    EXPECT_FALSE(material->opacity().isShared());
}

TEST(Material, EachPropertyGoesToItsField)
{
    JPtr<JMaterial> material = makeJ<JMaterial>();
    // Brings the material up to date first, so that the invalid state seen after the setter can
    // only come from the setter.
    material->getValue();

    material->setOpacity(0.5f); // only the diffuse alpha changes
    EXPECT_FALSE(material->isValid());
    Expected e;
    e.diffuse.a = 0.5f;
    expectMaterial(material->getValue(), e);

    material->setAmbient({0.1f, 0.2f, 0.3f});
    material->setDiffuse({0.4f, 0.5f, 0.6f});
    material->setSpecular({0.7f, 0.8f, 0.9f});
    material->setEmissive({0.25f, 0.5f, 0.75f});
    material->setGlossiness(12);
    e.ambient = {0.1f, 0.2f, 0.3f, 0};
    // The alpha is still 0.5 from the earlier setOpacity: setting the diffuse colour replaces red,
    // green and blue only.
    e.diffuse = {0.4f, 0.5f, 0.6f, 0.5f};
    e.specular = {0.7f, 0.8f, 0.9f, 0};
    e.emissive = {0.25f, 0.5f, 0.75f, 0};
    e.power = 12;
    expectMaterial(material->getValue(), e);
}

TEST(Material, EvaluatesItsPropertiesInFieldOrder)
{
    std::vector<std::string> log;
    JPtr<JMaterial> material = makeJ<JMaterial>();
    // The values are bound in a different order from the expected one, so the log reflects the
    // order of reading and not of binding. Each temporary pointer ends with its statement, and the
    // property's shared reference keeps the value alive.
    material->setEmissiveValue(makeJ<JLoggedValue<CVector3f>>("emissive", log, CVector3f()).get());
    material->setGlossinessValue(makeJ<JLoggedValue<float>>("glossiness", log, 0.0f).get());
    material->setSpecularValue(makeJ<JLoggedValue<CVector3f>>("specular", log, CVector3f()).get());
    material->setOpacityValue(makeJ<JLoggedValue<float>>("opacity", log, 1.0f).get());
    material->setDiffuseValue(makeJ<JLoggedValue<CVector3f>>("diffuse", log, CVector3f()).get());
    material->setAmbientValue(makeJ<JLoggedValue<CVector3f>>("ambient", log, CVector3f()).get());
    material->getValue();
    // Each name appears once, so one evaluation reads each property a single time. Opacity follows
    // diffuse because it fills that colour's alpha.
    EXPECT_EQ(log, (std::vector<std::string>{"ambient", "diffuse", "opacity", "specular", "glossiness", "emissive"}));
}

TEST(Material, ADiffusePathMakesItStaleAtEveryInputChange)
{
    JPtr<JPath<CVector3f>> colours = makeJ<JPath<CVector3f>>();
    // Two keys, black at 0 and (1, 0.5, 0) at 1. Halfway between them the path gives (0.5, 0.25,
    // 0), and the alpha stays 1 from the opacity.
    colours->setKeys({{0, {0, 0, 0}}, {1, {1, 0.5f, 0}}});
    JPtr<JPathInterpolator<CVector3f>> colour = makeJ<JPathInterpolator<CVector3f>>();
    colour->setPath(colours.get());
    JPtr<JValue<float>> time = makeJ<JValue<float>>(0.0f);
    colour->setInputValue(time.get());

    JPtr<JCountingMaterial> material = makeJ<JCountingMaterial>();
    material->setDiffuseValue(colour.get());
    EXPECT_TRUE(material->diffuse().isShared());
    Expected e;
    e.diffuse = {0, 0, 0, 1};
    expectMaterial(material->getValue(), e);
    EXPECT_TRUE(holds(colour->dependency(), material.get()));

    // The change travels through two links, from the time value to the interpolator and on to the
    // material. It only marks the material stale; the new colour is computed at the next getValue.
    time->setValue(0.5f);
    EXPECT_FALSE(material->isValid());
    e.diffuse = {0.5f, 0.25f, 0, 1};
    expectMaterial(material->getValue(), e);
    // Nothing has changed since the last call, so this one returns the stored material and the
    // count stays at 2.
    material->getValue();
    EXPECT_EQ(material->evaluations, 2);

    time->setValue(1);
    EXPECT_FALSE(material->isValid());
    EXPECT_EQ(material->getValue().Diffuse.r, 1.0f);
    EXPECT_EQ(material->evaluations, 3);
}

TEST(Material, CloneSharesABoundPathValueAndCopiesPrivateOnes)
{
    JPtr<JPathInterpolator<CVector3f>> colour = makeJ<JPathInterpolator<CVector3f>>();
    JPtr<JMaterial> material = makeJ<JMaterial>();
    material->setDiffuseValue(colour.get());
    material->setGlossiness(5);

    JPtr<JSceneGraphObject> copy = material->clone();
    auto* clone = static_cast<JMaterial*>(copy.get());
    // A bound value stays common to both materials, so animating it drives original and clone
    // alike. The private glossiness is copied, which is why the later change to 9 leaves the clone
    // at 5.
    EXPECT_EQ(clone->diffuse().object(), colour.get());
    EXPECT_TRUE(clone->diffuse().isShared());
    EXPECT_NE(clone->glossiness().object(), material->glossiness().object());
    EXPECT_FALSE(clone->isValid());
    material->setGlossiness(9);
    EXPECT_EQ(clone->getValue().Power, 5.0f);

    // With this flag set on the value itself, even a bound value is duplicated, and the second
    // clone gets its own interpolator.
    colour->setDuplicateOnClone(true);
    JPtr<JSceneGraphObject> copy2 = material->clone();
    EXPECT_NE(static_cast<JMaterial*>(copy2.get())->diffuse().object(), colour.get());
}

TEST(Material, ReleasingALinkedMaterialLeavesItsInputs)
{
    JPtr<JValue<float>> opacity = makeJ<JValue<float>>(0.5f);
    {
        JPtr<JMaterial> material = makeJ<JMaterial>();
        material->setOpacityValue(opacity.get());
        material->getValue();
        // The link exists only after getValue, since that is what validates the material.
        EXPECT_EQ(opacity->dependants().size(), 1u);
    }
    // The value outlives the material, so the dying material must have left its list of
    // dependants. Otherwise the setValue below would notify a destroyed object.
    EXPECT_TRUE(opacity->dependants().empty());
    opacity->setValue(1);
}

// ---- readMaterialProperty -----------------------------------------------------------------------

namespace {

struct ReadCase {
    const char* text;
    Expected expected;
    const char* leftUnread; // the current token afterwards; null: the text is read to its end
};

// Lets a table row state just its differences from the default. It takes a plain function pointer,
// so the lambdas passed in cannot capture anything.
Expected with(void (*change)(Expected&))
{
    Expected e;
    change(e);
    return e;
}

} // namespace

TEST(MaterialText, KeysAreReadInTheirOrderOnly)
{
    const ReadCase cases[] = {
        {"", Expected{}, nullptr},
        {"AmbientAndDiffuse 0.5 0.25 0 Diffuse 1 0 0", with([](Expected& e) {
             // One vector fills both colours, while their alphas stay 0 and 1. After the combined
             // key the separate Diffuse is not tried, so it remains unread.
             e.ambient = {0.5f, 0.25f, 0, 0};
             e.diffuse = {0.5f, 0.25f, 0, 1};
         }),
         "Diffuse"},
        {"AmbientAndDiffuse {0 1 0} Ambient 1 0 0", with([](Expected& e) {
             e.ambient = {0, 1, 0, 0};
             e.diffuse = {0, 1, 0, 1};
         }),
         "Ambient"},
        {"Specular 1 1 1 Emissive 1 0 0", with([](Expected& e) {
             // Specular is the last key tried, so whatever follows it is left over, even a key
             // that would be known earlier in the text.
             e.specular = {1, 1, 1, 0};
         }),
         "Emissive"},
        {"Diffuse 1 0 0 Ambient 0 1 0", with([](Expected& e) {
             // Ambient was already tried and missed before Diffuse matched, and the reader does
             // not go back to it.
             e.diffuse = {1, 0, 0, 1};
         }),
         "Ambient"},
        {"Opacity 0.5 Glossiness 3", with([](Expected& e) { e.diffuse.a = 0.5f; }), "Glossiness"},
        {"Ambient 0.1 0.2 0.3 Diffuse {0.4 0.5 0.6} Emissive 0 0 1 Glossiness 20 Opacity 0.25 Specular {1 0 1}",
         with([](Expected& e) {
             // The keys stand in the full expected order, with vectors both bare and in braces, so
             // the text is read to its end. The opacity 0.25 becomes the diffuse alpha.
             e.ambient = {0.1f, 0.2f, 0.3f, 0};
             e.diffuse = {0.4f, 0.5f, 0.6f, 0.25f};
             e.emissive = {0, 0, 1, 0};
             e.power = 20;
             e.specular = {1, 0, 1, 0};
         }),
         nullptr},
        {"ambient 0 0 0 OPACITY 0.75 sPeCuLaR 0.5 0.5 0.5", with([](Expected& e) {
             e.ambient = {0, 0, 0, 0};
             e.diffuse.a = 0.75f;
             e.specular = {0.5f, 0.5f, 0.5f, 0};
         }),
         nullptr},
        {"Shininess 3 Opacity 0.5", Expected{}, "Shininess"},
        {"Emissive 1 1 1 Opacity 0 Glossiness 2", with([](Expected& e) {
             // Opacity 0 is a real value and replaces the default 1. Glossiness comes too late, so
             // the power stays 0.
             e.emissive = {1, 1, 1, 0};
             e.diffuse.a = 0;
         }),
         "Glossiness"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        CStructuredDataText text;
        const std::string source = c.text;
        text.open(source.data(), source.size());
        JPtr<JMaterial> material = makeJ<JMaterial>();
        material->readMaterialProperty(text);
        // Compares the whole material, so a key left unread must also have left its property at
        // the default.
        expectMaterial(material->getValue(), c.expected);
        if (c.leftUnread) {
            ASSERT_EQ(text.state(), CStructuredDataText::kElement);
            EXPECT_EQ(text.token(), c.leftUnread);
        } else {
            EXPECT_EQ(text.state(), CStructuredDataText::kNone);
        }
    }
}

TEST(MaterialText, ReadsInsideASectionAndStopsAtItsEnd)
{
    const std::string source = "material { Diffuse 0 0 1 Opacity 0.5 } next";
    CStructuredDataText text;
    text.open(source.data(), source.size());
    ASSERT_TRUE(text.enterSection("material"));
    JPtr<JMaterial> material = makeJ<JMaterial>();
    // The closing brace matches no key, so reading stops there without an error and leaves
    // endSection to step past it.
    material->readMaterialProperty(text);
    text.endSection();
    EXPECT_EQ(text.token(), "next");
    Expected e;
    e.diffuse = {0, 0, 1, 0.5f};
    expectMaterial(material->getValue(), e);
}

TEST(MaterialText, AssignsWithoutTouchingBoundValues)
{
    JPtr<JValue<CVector3f>> shared = makeJ<JValue<CVector3f>>(CVector3f(9, 9, 9));
    JPtr<JMaterial> material = makeJ<JMaterial>();
    material->setDiffuseValue(shared.get());
    const std::string source = "Diffuse 1 2 3";
    CStructuredDataText text;
    text.open(source.data(), source.size());
    // Reading uses the copy-on-write setter, so the material swaps the bound value for a private
    // one. Writing into the shared value would recolour whatever else uses it.
    material->readMaterialProperty(text);
    EXPECT_EQ(shared->getValue(), CVector3f(9, 9, 9));
    EXPECT_FALSE(material->diffuse().isShared());
    EXPECT_EQ(material->getValue().Diffuse.b, 3.0f);
}

TEST(MaterialText, AMalformedValueAfterAKeyRaisesTheReadersError)
{
    // Once a key has matched, its value is mandatory. A float may not stand in braces, though a
    // vector may. In the braced Specular case three numbers are taken and the 4 is still there
    // when the section is to be closed.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Ambient 1 x 0", "Float expected"},
        {"Glossiness { 1 }", "Opening section while data is expected"},
        {"Opacity", "Attempt to read element past the end of text"},
        {"Specular { 1 2 3 4 }", "Attempt to leave section before all data is read"},
        {"AmbientAndDiffuse 1 2", "Attempt to read element past the end of text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string source = c.text;
        CStructuredDataText text;
        text.open(source.data(), source.size());
        JPtr<JMaterial> material = makeJ<JMaterial>();
        try {
            material->readMaterialProperty(text);
            // Reached only if nothing was thrown, so a text that is wrongly accepted fails here
            // instead of passing silently.
            ADD_FAILURE() << "no error";
        } catch (const CStructuredDataText::exception& e) {
            // Looks for the message inside the full text, since the reader puts the place of the
            // error in front of it.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}
