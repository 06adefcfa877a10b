// The script members of the fixed-function material, called through IDispatch alone.
#include "engine/material/Material.h"
#include "engine/script/tests/MemberTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

bool sameColour(const D3DCOLORVALUE& c, float r, float g, float b, float a)
{
    return c.r == r && c.g == g && c.b == b && c.a == a;
}

// Unlike the script lookup, this match is exact in case, and a name that is none of the first
// three gives the emissive colour. New rows in the tables must therefore spell the names as here.
const CValueProperty<CVector3f>& colourOf(const JMaterial& m, const std::wstring& name)
{
    if (name == L"Ambient")
        return m.ambient();
    if (name == L"Diffuse")
        return m.diffuse();
    if (name == L"Specular")
        return m.specular();
    return m.emissive();
}

// Here too a name other than Glossiness falls through, to the opacity.
const CValueProperty<float>& numberOf(const JMaterial& m, const std::wstring& name)
{
    return name == L"Glossiness" ? m.glossiness() : m.opacity();
}

class MaterialMembers : public ScriptTest {};

} // namespace

TEST_F(MaterialMembers, AnswersItsSixNamesInTableOrder)
{
    JPtr<JMaterial> material(new JMaterial);
    // The ids follow the table, 1 to 6, and scripts may hold on to them as numbers, so a reordered
    // table fails here. Power is the Direct3D field that Glossiness fills, not a script name, and
    // duplicateOnClone is answered by components but not by a material.
    const struct {
        const wchar_t* name;
        DISPID id;
    } cases[] = {
        {L"Ambient", 1},  {L"diffuse", 2}, {L"SPECULAR", 3},           {L"Glossiness", 4},
        {L"Emissive", 5}, {L"opacity", 6}, {L"Power", DISPID_UNKNOWN}, {L"duplicateOnClone", DISPID_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idOf(face(material), c.name), c.id) << c.name;
}

TEST_F(MaterialMembers, ColoursSetFromConstantsAndBoundToOtherValues)
{
    // The four bound rows share this one object, while each pass of the loop builds a fresh
    // material, so no binding carries over from one row to the next.
    JPtr<Computed<CVector3f>> computed(new Computed<CVector3f>(CVector3f(0.25f, 0.5f, 0.75f)));
    const struct {
        const wchar_t* name;
        Var put;
        bool bound;
        CVector3f expected;
    } cases[] = {
        {L"Ambient", valueArg(CVector3f(0.1f, 0.2f, 0.3f)), false, CVector3f(0.1f, 0.2f, 0.3f)},
        {L"Diffuse", valueArg(CVector3f(0.4f, 0.5f, 0.6f)), false, CVector3f(0.4f, 0.5f, 0.6f)},
        {L"Specular", valueArg(CVector3f(0.7f, 0.8f, 0.9f)), false, CVector3f(0.7f, 0.8f, 0.9f)},
        {L"Emissive", valueArg(CVector3f(1, 2, 3)), false, CVector3f(1, 2, 3)},
        {L"Ambient", objectArg(computed), true, computed->result},
        {L"Diffuse", objectArg(computed), true, computed->result},
        {L"Specular", objectArg(computed), true, computed->result},
        {L"Emissive", objectArg(computed), true, computed->result},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.bound ? " bound" : " copied"));
        JPtr<JMaterial> material(new JMaterial);
        // Evaluates the material before the listener joins, so that the change it hears of comes
        // from the put below.
        material->getValue();
        // Declared after the material because its destructor removes it from the material's
        // dependency, which must still exist then.
        Listener listener(material->dependency());
        EXPECT_EQ(putProperty(face(material), c.name, c.put), S_OK);
        EXPECT_TRUE(listener.notified());
        const CValueProperty<CVector3f>& colour = colourOf(*material, c.name);
        EXPECT_EQ(colour.isShared(), c.bound);
        // Only a bound property can be checked by identity; a copied one holds a private object
        // that the test has no pointer to.
        if (c.bound) {
            EXPECT_EQ(colour.object(), computed.get());
        }

        Var got;
        EXPECT_EQ(getProperty(face(material), c.name, &got), S_OK);
        EXPECT_TRUE(valueIn<CVector3f>(got) == c.expected);
        EXPECT_NE(engineObjectOf(got.punkVal), static_cast<JClass*>(colour.object())); // a new constant
    }
}

TEST_F(MaterialMembers, ScriptChangesReachTheMaterial)
{
    JPtr<JMaterial> material(new JMaterial);
    // Fills the material's Direct3D structure with the defaults first, so the puts below must make
    // it out of date to be seen.
    material->getValue();
    EXPECT_EQ(putProperty(face(material), L"Diffuse", valueArg(CVector3f(0.5f, 0.25f, 0.125f))), S_OK);
    EXPECT_EQ(putProperty(face(material), L"Opacity", 0.5f), S_OK);
    EXPECT_EQ(putProperty(face(material), L"Glossiness", Var(L"12")), S_OK);
    EXPECT_EQ(putProperty(face(material), L"Emissive", valueArg(CVector3f(1, 0, 1))), S_OK);
    const D3DMATERIAL9& m = material->getValue();
    // The fourth number of Diffuse is the opacity, 0.5 here, while Ambient and Emissive keep 0
    // there. Ambient was not put and shows its default white.
    EXPECT_TRUE(sameColour(m.Diffuse, 0.5f, 0.25f, 0.125f, 0.5f));
    EXPECT_TRUE(sameColour(m.Ambient, 1, 1, 1, 0));
    EXPECT_TRUE(sameColour(m.Emissive, 1, 0, 1, 0));
    // Glossiness was put as the text 12 and arrives as the number 12 in Power.
    EXPECT_EQ(m.Power, 12.0f);
    // A second put of a constant assigns the private value in place and still reaches the material.
    EXPECT_EQ(putProperty(face(material), L"Emissive", valueArg(CVector3f(0, 0, 0))), S_OK);
    // Asks for the value again instead of reading m, since it is getValue that brings the
    // structure up to date after a put.
    EXPECT_TRUE(sameColour(material->getValue().Emissive, 0, 0, 0, 0));
}

TEST_F(MaterialMembers, NumbersAssignedOrBoundAndReadAsFloats)
{
    JPtr<Computed<float>> computed(new Computed<float>(0.375f));
    // Numbers differ from colours here: a float object is bound even when it is a constant, so the
    // last row expects Opacity to share this JValue, where a constant colour would have been
    // copied.
    JPtr<JValue<float>> constant(new JValue<float>(0.625f));
    const struct {
        const wchar_t* name;
        Var put;
        JAbstractValue<float>* bound; // null: assigned to a private constant
        float expected;
    } cases[] = {
        {L"Glossiness", Var(20.0f), nullptr, 20.0f},
        {L"Glossiness", Var(7), nullptr, 7.0f},
        {L"Glossiness", Var(0.0f), nullptr, 0.0f}, // 0 is a number like any other
        {L"Opacity", Var(0.5), nullptr, 0.5f},
        {L"Opacity", Var(L"0.25"), nullptr, 0.25f},
        {L"Opacity", Var(0), nullptr, 0.0f},
        {L"Glossiness", objectArg(computed), computed.get(), 0.375f},
        {L"Opacity", objectArg(constant), constant.get(), 0.625f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " expecting " << c.expected);
        JPtr<JMaterial> material(new JMaterial);
        material->getValue();
        Listener listener(material->dependency());
        EXPECT_EQ(putProperty(face(material), c.name, c.put), S_OK);
        EXPECT_TRUE(listener.notified());
        const CValueProperty<float>& number = numberOf(*material, c.name);
        EXPECT_EQ(number.isShared(), c.bound != nullptr);
        if (c.bound) {
            EXPECT_EQ(number.object(), c.bound);
        }

        Var got;
        EXPECT_EQ(getProperty(face(material), c.name, &got), S_OK);
        // The result is a float whatever was put: the integer 7 reads back as 7.0 and the text
        // 0.25 as 0.25. The numbers in the table have exact binary forms, so plain equality is
        // enough.
        EXPECT_EQ(got.vt, VT_R4);
        EXPECT_EQ(got.fltVal, c.expected);
    }
}

TEST_F(MaterialMembers, RefusesOtherCalls)
{
    // An engine object with a COM face but no colour or number in it, to show that being an engine
    // object is not enough for a put.
    JPtr<JMaterial> notAValue(new JMaterial);
    // A colour takes a three-float vector value and nothing near it: a quaternion, a four-part
    // colour and the text 1 1 1 are refused by type. Flags of 0 name no kind of call, so they end
    // like a method call, with member not found.
    const Refusal colourRefusals[] = {
        {PUT, {1.0f}, DISP_E_BADVARTYPE},
        {PUT, {L"1 1 1"}, DISP_E_BADVARTYPE},
        {PUT, {valueArg(CQuaternionf())}, DISP_E_BADVARTYPE},
        {PUT, {valueArg(D3DCOLORVALUE{1, 1, 1, 1})}, DISP_E_BADVARTYPE},
        {PUT, {objectArg(notAValue)}, DISP_E_BADVARTYPE},
        {PUT, {Var(static_cast<IUnknown*>(nullptr))}, DISP_E_BADVARTYPE},
        {PUT, {}, DISP_E_BADPARAMCOUNT},
        {PUT, {valueArg(CVector3f()), valueArg(CVector3f())}, DISP_E_BADPARAMCOUNT},
        {GET, {1}, DISP_E_BADPARAMCOUNT},
        {M, {}, DISP_E_MEMBERNOTFOUND},
        {0, {}, DISP_E_MEMBERNOTFOUND},
    };
    // Text goes through a number conversion, so shiny fails as a type mismatch, while an object of
    // the wrong kind or a null one is a bad variant type.
    const Refusal numberRefusals[] = {
        {PUT, {L"shiny"}, DISP_E_TYPEMISMATCH},
        {PUT, {valueArg(CVector3f())}, DISP_E_BADVARTYPE},
        {PUT, {objectArg(notAValue)}, DISP_E_BADVARTYPE},
        {PUT, {Var(static_cast<IUnknown*>(nullptr))}, DISP_E_BADVARTYPE},
        {PUT, {}, DISP_E_BADPARAMCOUNT},
        {PUT, {1.0f, 2.0f}, DISP_E_BADPARAMCOUNT},
        {GET, {1}, DISP_E_BADPARAMCOUNT},
        {M, {}, DISP_E_MEMBERNOTFOUND},
        {0, {}, DISP_E_MEMBERNOTFOUND},
    };
    // One material takes every refusal in both tables, so the defaults checked at the end show
    // that no refused put changed it.
    JPtr<JMaterial> material(new JMaterial);
    for (const wchar_t* name : {L"Ambient", L"Diffuse", L"Specular", L"Emissive"})
        for (const auto& c : colourRefusals)
            EXPECT_EQ(invokeName(face(material), name, c.flags, c.args), c.expected) << name << " flags " << c.flags;
    for (const wchar_t* name : {L"Glossiness", L"Opacity"})
        for (const auto& c : numberRefusals)
            EXPECT_EQ(invokeName(face(material), name, c.flags, c.args), c.expected) << name << " flags " << c.flags;
    const D3DMATERIAL9& m = material->getValue();
    // The alpha of 1 is the default opacity, which only Diffuse carries.
    EXPECT_TRUE(sameColour(m.Diffuse, 1, 1, 1, 1));
    EXPECT_TRUE(sameColour(m.Ambient, 1, 1, 1, 0));
    EXPECT_TRUE(sameColour(m.Specular, 0, 0, 0, 0));
    EXPECT_TRUE(sameColour(m.Emissive, 0, 0, 0, 0));
    EXPECT_EQ(m.Power, 0.0f);
}
