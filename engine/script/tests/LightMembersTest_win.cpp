// The script members of lights, called through IDispatch alone.
#include <gtest/gtest.h>

#include <objbase.h>

#include "engine/light/Light_win.h"
#include "engine/script/tests/MemberTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class LightMembers : public ScriptTest {};

JPtr<JPointLight> pointLight()
{
    return makeJ<JPointLight>(CVector3f(), CVector3f(1, 1, 1), CVector3f(1, 1, 1), CVector3f(), CVector3f(1, 0, 0));
}

} // namespace

TEST_F(LightMembers, EachClassAnswersOnlyItsOwnTable)
{
    JPtr<JPointLight> point = pointLight();
    JPtr<JSpotLight> spot = makeJ<JSpotLight>(CVector3f(), CVector3f(), CVector3f(), CVector3f(), CVector3f(1, 0, 0),
                                              0.0f, 3.1415927f, 1.0f);
    JPtr<JDirectionalLight> sun = makeJ<JDirectionalLight>(CVector3f(), CVector3f(), CVector3f());
    // The names are matched without regard to case, so attenuation finds Attenuation. A name
    // outside the object's own table gives DISPID_UNKNOWN, even where another kind of light or
    // scene object would answer it: Position is found on the point light but not on the spot
    // light.
    const struct {
        JDispatchClass* object;
        const wchar_t* name;
        bool found;
    } cases[] = {
        {point.get(), L"Position", true},   {point.get(), L"attenuation", true}, {point.get(), L"Ambient", false},
        {point.get(), L"Transform", false}, {spot.get(), L"Position", false},    {spot.get(), L"Diffuse", false},
        {sun.get(), L"Ambient", false},     {sun.get(), L"Name", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(idOf(c.object->comInterface(), c.name) != DISPID_UNKNOWN, c.found);
    }
}

TEST_F(LightMembers, VectorPropertiesCopyConstantsAndBindOtherValues)
{
    JPtr<JPointLight> light = pointLight();
    IDispatch* face = light->comInterface();

    // A JValue is a constant, so the put copies its numbers into the light. The pointer check
    // below tells a copy from a binding, which equal numbers alone could not.
    const JPtr<JValue<CVector3f>> constant(new JValue<CVector3f>(CVector3f(2, 0.5f, 0)));
    ASSERT_EQ(invokeName(face, L"Attenuation", PUT, {Var(static_cast<IUnknown*>(constant->comInterface()))}), S_OK);
    EXPECT_EQ(light->getAttenuation(), CVector3f(2, 0.5f, 0));
    EXPECT_NE(light->getAttenuationValue(), constant.get()); // copied, not bound

    // A Computed value is no constant, so the light must keep this very object and read 7, 8, 9
    // through it.
    const JPtr<Computed<CVector3f>> computed = makeJ<Computed<CVector3f>>(CVector3f(7, 8, 9));
    ASSERT_EQ(invokeName(face, L"Position", PUT, {Var(static_cast<IUnknown*>(computed->comInterface()))}), S_OK);
    EXPECT_EQ(light->getPositionValue(), computed.get());
    EXPECT_EQ(light->getPosition(), CVector3f(7, 8, 9));

    Var result;
    ASSERT_EQ(invokeName(face, L"Position", GET, {}, &result), S_OK);
    // Although the property is bound to a Computed, the get hands back a plain JValue with the
    // current result. The ASSERT stops the test before a null pointer would be read.
    JValue<CVector3f>* got = objectIn<JValue<CVector3f>>(result);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->getValue(), CVector3f(7, 8, 9));

    EXPECT_EQ(invokeName(face, L"Position", PUT, {Var(1.0f)}), DISP_E_BADVARTYPE);
    EXPECT_EQ(invokeName(face, L"Position", GET, {Var(1.0f)}, &result), DISP_E_BADPARAMCOUNT);
}
