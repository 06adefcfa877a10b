// The engine script object through IDispatch alone: its table, the objects it creates, resource
// mounting and the root scene.
#include <windows.h>

#include <string>

#include "engine/frame/EngineFrame.h"
#include "engine/light/Light_win.h"
#include "engine/material/Material.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/tests/SceneFixtures.h"
#include "engine/script/MathFactories_win.h"
#include "engine/script/tests/ScriptTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// Calls the engine script object by member name and inspects the engine objects behind the
// returned VARIANTs. callMethod and invokeName resolve the name and then invoke it on engine();
// objectIn and valueIn unwrap the result for typed checks. The root scene and the list of resource
// sources are state outside the fixture, shared between tests. TearDown clears the root after a
// test, while the tests that mount folders reset the resource search themselves, before and after.
class EngineObject : public ScriptTest {
protected:
    void TearDown() override { setRootScene(nullptr); }
    IDispatch* engine() { return engineObject().comInterface(); }
};

// Gives Var an interface pointer to hold. Var adds its own reference and drops it when destroyed,
// so the caller's JPtr stays an independent owner.
IUnknown* unknown(JDispatchClass* object)
{
    return object->comInterface();
}

// Compares exactly, since the colours are stored and read back without arithmetic.
bool sameColour(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The path of a test folder as a script passes it.
std::wstring widePath(const Testing::TempTree& folder)
{
    return std::wstring(folder.path().begin(), folder.path().end());
}

} // namespace

TEST_F(EngineObject, MembersInTableOrderWithoutRegardToCase)
{
    const wchar_t* names[] = {L"addResourceComponent",
                              L"openScene",
                              L"setRoot",
                              L"getRoot",
                              L"createMatrixFactory",
                              L"createVector3fFactory",
                              L"createQuaternionfFactory",
                              L"createPointLight",
                              L"createSpotLight",
                              L"createCamera",
                              L"createD3DCOLORVALUE",
                              L"createD3DMATERIAL9",
                              L"createMaterial",
                              L"createD3DVERTEXBUFFER_DESC",
                              L"createVector3f",
                              L"createQuaternionf",
                              L"createMatrix",
                              L"createViewMatrix"};
    // The id is the position in the list plus one: names[12], createMaterial, must be 13. Moving
    // or inserting a member in the engine's table therefore breaks this test.
    for (DISPID id = 1; id <= 18; ++id)
        EXPECT_EQ(idOf(engine(), names[id - 1]), id);
    EXPECT_EQ(idOf(engine(), L"CREATEMATRIX"), idOf(engine(), L"createMatrix"));
    EXPECT_EQ(idOf(engine(), L"creatematerial"), 13);
    EXPECT_EQ(idOf(engine(), L"Name"), DISPID_UNKNOWN);

    // The second name is one letter too long. It fails alone, and the first still gets its id.
    LPOLESTR two[] = {const_cast<LPOLESTR>(L"getroot"), const_cast<LPOLESTR>(L"getRoots")};
    DISPID ids[2] = {};
    EXPECT_EQ(engine()->GetIDsOfNames(IID_NULL, two, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 4);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);

    Var result;
    // The engine has no default member, so id 0 is refused just like 19, the first id past the
    // table.
    EXPECT_EQ(invokeId(engine(), DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &result),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invokeId(engine(), 19, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
}

TEST_F(EngineObject, CallKindsAndCounts)
{
    Var result;
    const struct {
        const wchar_t* member;
        WORD flags;
        std::vector<Var> args;
        // Whether the call passes a result pointer. This alone can decide the outcome: setRoot and
        // addResourceComponent return nothing, so asking them for a result gives
        // DISP_E_MEMBERNOTFOUND even when the arguments are right in number.
        bool withResult;
        HRESULT expected;
    } cases[] = {
        {L"createVector3f", DISPATCH_PROPERTYGET, {1.0f, 2.0f, 3.0f}, true, DISP_E_MEMBERNOTFOUND},
        {L"createVector3f", DISPATCH_METHOD, {1.0f, 2.0f}, true, DISP_E_BADPARAMCOUNT},
        {L"createCamera", DISPATCH_METHOD, {1.0f, 2.0f}, true, DISP_E_BADPARAMCOUNT},
        {L"createPointLight", DISPATCH_METHOD, {1.0f}, true, DISP_E_BADPARAMCOUNT},
        {L"createSpotLight", DISPATCH_METHOD, std::vector<Var>(5, Var(0)), true, DISP_E_BADPARAMCOUNT},
        {L"createMatrix", DISPATCH_METHOD, std::vector<Var>(15, Var(0)), true, DISP_E_BADPARAMCOUNT},
        {L"setRoot", DISPATCH_METHOD, {Var(static_cast<IUnknown*>(nullptr))}, true, DISP_E_MEMBERNOTFOUND},
        {L"addResourceComponent", DISPATCH_METHOD, {L"Media"}, true, DISP_E_MEMBERNOTFOUND},
        {L"addResourceComponent", DISPATCH_METHOD, {}, false, DISP_E_BADPARAMCOUNT},
        {L"getRoot", DISPATCH_METHOD, {1}, true, DISP_E_BADPARAMCOUNT},
        {L"createD3DCOLORVALUE", DISPATCH_METHOD, {1.0f, L"red", 0.0f, 1.0f}, true, DISP_E_TYPEMISMATCH},
    };
    // The counts probe members that take either no arguments or a full set: two for a camera that
    // wants none or four, one for a point light that wants none or five, five for a spot light
    // that wants none or eight. The last row has the right count, but "red" cannot be converted to
    // a number, which is a type mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(invokeName(engine(), c.member, c.flags, c.args, c.withResult ? &result : nullptr), c.expected)
            << idOf(engine(), c.member);
}

TEST_F(EngineObject, FactoriesAreNewEachTime)
{
    // All four results stay alive to the end, so the comparison of a and b sees two live objects
    // and not one address used twice.
    Var a, b, q, v;
    EXPECT_EQ(callMethod(engine(), L"createMatrixFactory", {}, &a), S_OK);
    EXPECT_EQ(callMethod(engine(), L"createMatrixFactory", {}, &b), S_OK);
    EXPECT_EQ(callMethod(engine(), L"createQuaternionfFactory", {}, &q), S_OK);
    EXPECT_EQ(callMethod(engine(), L"createVector3fFactory", {}, &v), S_OK);
    ASSERT_NE(objectIn<JMatrixFactory>(a), nullptr);
    EXPECT_NE(objectIn<JMatrixFactory>(a), objectIn<JMatrixFactory>(b));
    EXPECT_NE(objectIn<JQuaternionfFactory>(q), nullptr);
    EXPECT_NE(objectIn<JVector3fFactory>(v), nullptr);
    // The VARIANT holds the only reference; a higher count would mean the creating call leaked
    // one.
    EXPECT_EQ(objectIn<JMatrixFactory>(a)->refCount(), 1u);
}

TEST_F(EngineObject, CameraWithDefaultsAndWithArguments)
{
    Var made;
    ASSERT_EQ(callMethod(engine(), L"createCamera", {}, &made), S_OK);
    JCamera* camera = objectIn<JCamera>(made);
    ASSERT_NE(camera, nullptr);
    // The default field of view is in radians: 0.5235988 is pi / 6, or 30 degrees.
    EXPECT_FLOAT_EQ(camera->getFOV(), 0.5235988f);
    EXPECT_FLOAT_EQ(camera->getNearPlane(), 0.3f);
    EXPECT_FLOAT_EQ(camera->getFarPlane(), 10000.0f);
    EXPECT_EQ(camera->getFOVMode(), 0u);
    EXPECT_TRUE(camera->hasTransform());
    EXPECT_TRUE(camera->getTransform() == CMatrix::identity());

    // The four arguments are field of view, near plane, far plane and mode, in that order.
    ASSERT_EQ(callMethod(engine(), L"createCamera", {1.0f, 2.0f, 300.0f, 1}, &made), S_OK);
    // The pointer is fetched again because made now holds a different camera.
    camera = objectIn<JCamera>(made);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getFOV(), 1.0f);
    EXPECT_EQ(camera->getNearPlane(), 2.0f);
    EXPECT_EQ(camera->getFarPlane(), 300.0f);
    EXPECT_EQ(camera->getFOVMode(), 1u);
}

TEST_F(EngineObject, ConstantValues)
{
    Var made;
    EXPECT_EQ(callMethod(engine(), L"createD3DCOLORVALUE", {0.1f, 0.2f, 0.3f, 0.4f}, &made), S_OK);
    EXPECT_TRUE(sameColour(valueIn<D3DCOLORVALUE>(made), {0.1f, 0.2f, 0.3f, 0.4f}));

    // The four colours differ, so two exchanged arguments would show up in the checks below.
    const D3DCOLORVALUE d{1, 0, 0, 1}, a{0, 1, 0, 1}, s{0, 0, 1, 1}, e{0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(callMethod(engine(), L"createD3DMATERIAL9", {valueArg(d), valueArg(a), valueArg(s), valueArg(e), 12.0f},
                         &made),
              S_OK);
    const D3DMATERIAL9 material = valueIn<D3DMATERIAL9>(made);
    EXPECT_TRUE(sameColour(material.Diffuse, d));
    EXPECT_TRUE(sameColour(material.Ambient, a));
    EXPECT_TRUE(sameColour(material.Specular, s));
    EXPECT_TRUE(sameColour(material.Emissive, e));
    EXPECT_EQ(material.Power, 12.0f);
    // A vector object in the place of the ambient colour is refused with DISP_E_BADVARTYPE, the
    // result for an argument that is not the value object needed. Text that is not a number gives
    // DISP_E_TYPEMISMATCH instead.
    EXPECT_EQ(callMethod(engine(), L"createD3DMATERIAL9",
                         {valueArg(d), valueArg(CVector3f()), valueArg(s), valueArg(e), 12.0f}, &made),
              DISP_E_BADVARTYPE);

    EXPECT_EQ(callMethod(engine(), L"createD3DVERTEXBUFFER_DESC", {}, &made), S_OK);
    const D3DVERTEXBUFFER_DESC desc = valueIn<D3DVERTEXBUFFER_DESC>(made);
    const D3DVERTEXBUFFER_DESC zero{};
    // Compares raw bytes, which covers all fields of the description at once.
    EXPECT_EQ(std::memcmp(&desc, &zero, sizeof desc), 0);

    // Numeric arguments are converted: the text "2" and the integer 3 arrive as the floats 2 and
    // 3.
    EXPECT_EQ(callMethod(engine(), L"createVector3f", {1.0f, L"2", 3}, &made), S_OK);
    EXPECT_TRUE(valueIn<CVector3f>(made) == CVector3f(1, 2, 3));

    // The scalar part comes last, so 0, 0, 0, 1 is the identity rotation.
    EXPECT_EQ(callMethod(engine(), L"createQuaternionf", {0.0f, 0.0f, 0.0f, 1.0f}, &made), S_OK);
    EXPECT_TRUE(valueIn<CQuaternionf>(made) == CQuaternionf::identity());

    // The numbers 1 to 16 fill the matrix row by row. The second argument must land in _12; if
    // columns were filled first, _12 would hold 5.
    std::vector<Var> sixteen;
    for (int i = 1; i <= 16; ++i)
        sixteen.push_back(Var(static_cast<float>(i)));
    EXPECT_EQ(callMethod(engine(), L"createMatrix", sixteen, &made), S_OK);
    const CMatrix m = valueIn<CMatrix>(made);
    EXPECT_EQ(m._11, 1.0f);
    EXPECT_EQ(m._12, 2.0f);
    EXPECT_EQ(m._44, 16.0f);
    EXPECT_EQ(objectIn<JValue<CMatrix>>(made)->refCount(), 1u);
    EXPECT_TRUE(objectIn<JValue<CMatrix>>(made)->isValid());
    // Without a result pointer nothing is made, and the arguments are not even read.
    std::vector<Var> unread(16, Var(L"not a number"));
    // Succeeds although none of the sixteen strings is a number. Only the count has to be right
    // here.
    EXPECT_EQ(callMethod(engine(), L"createMatrix", unread), S_OK);
}

TEST_F(EngineObject, LightsWithDefaultsAndWithArguments)
{
    Var made;
    ASSERT_EQ(callMethod(engine(), L"createPointLight", {}, &made), S_OK);
    JPointLight* point = objectIn<JPointLight>(made);
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->getAttenuation() == CVector3f(1, 0, 0));
    EXPECT_TRUE(point->getPosition() == CVector3f(0, 0, 0));
    EXPECT_TRUE(point->getTransform() == CMatrix::identity());

    // These arguments are used by several calls below. Copying a Var into an argument list adds a
    // reference to its object, so the originals stay valid throughout.
    const Var ambient = valueArg(CVector3f(0.1f, 0.1f, 0.1f)), diffuse = valueArg(CVector3f(0.5f, 0.5f, 0.5f)),
              specular = valueArg(CVector3f(0.2f, 0.2f, 0.2f)), position = valueArg(CVector3f(1, 2, 3)),
              attenuation = valueArg(CVector3f(0, 1, 0));
    ASSERT_EQ(callMethod(engine(), L"createPointLight", {ambient, diffuse, specular, position, attenuation}, &made),
              S_OK);
    point = objectIn<JPointLight>(made);
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->getPosition() == CVector3f(1, 2, 3));
    EXPECT_TRUE(point->getAttenuation() == CVector3f(0, 1, 0));

    ASSERT_EQ(callMethod(engine(), L"createSpotLight", {}, &made), S_OK);
    JSpotLight* spot = objectIn<JSpotLight>(made);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->getTheta(), 0.0f);
    // The default cone is as wide as it can be: an inner angle of 0 and an outer angle of pi, a
    // half turn in radians.
    EXPECT_EQ(spot->getPhi(), 3.1415927f);
    EXPECT_EQ(spot->getFalloff(), 1.0f);
    EXPECT_TRUE(spot->getTransform() == CMatrix::identity());

    // The first five arguments are those of a point light in the same order; theta, phi and
    // falloff follow.
    ASSERT_EQ(callMethod(engine(), L"createSpotLight",
                         {ambient, diffuse, specular, position, attenuation, 0.25f, 0.5f, 2.0f}, &made),
              S_OK);
    spot = objectIn<JSpotLight>(made);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->getTheta(), 0.25f);
    EXPECT_EQ(spot->getPhi(), 0.5f);
    EXPECT_EQ(spot->getFalloff(), 2.0f);
    EXPECT_TRUE(spot->getPosition() == CVector3f(1, 2, 3));

    // The count is right, but the specular colour is a plain number where a vector object is
    // needed.
    EXPECT_EQ(callMethod(engine(), L"createPointLight", {ambient, diffuse, 1.0f, position, attenuation}, &made),
              DISP_E_BADVARTYPE);
}

TEST_F(EngineObject, MaterialGivenItsSixValues)
{
    Var made;
    // The colours come in the order ambient, diffuse, specular, emissive, then glossiness and
    // opacity. createD3DMATERIAL9 differs: it takes diffuse before ambient.
    EXPECT_EQ(callMethod(engine(), L"createMaterial",
                         {valueArg(CVector3f(0.1f, 0.2f, 0.3f)), valueArg(CVector3f(0.4f, 0.5f, 0.6f)),
                          valueArg(CVector3f(0.7f, 0.8f, 0.9f)), valueArg(CVector3f(1, 1, 0)), 16.0f, 0.5f},
                         &made),
              S_OK);
    JMaterial* material = objectIn<JMaterial>(made);
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->ambient().get() == CVector3f(0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(material->diffuse().get() == CVector3f(0.4f, 0.5f, 0.6f));
    EXPECT_TRUE(material->specular().get() == CVector3f(0.7f, 0.8f, 0.9f));
    EXPECT_TRUE(material->emissive().get() == CVector3f(1, 1, 0));
    EXPECT_EQ(material->glossiness().get(), 16.0f);
    EXPECT_EQ(material->opacity().get(), 0.5f);
    // Reading the six properties left no extra reference behind, so the VARIANT is still the sole
    // owner.
    EXPECT_EQ(material->refCount(), 1u);

    // A matrix is a value object too, but of the wrong type for the diffuse colour.
    EXPECT_EQ(callMethod(engine(), L"createMaterial",
                         {valueArg(CVector3f()), valueArg(CMatrix()), valueArg(CVector3f()), valueArg(CVector3f()),
                          1.0f, 1.0f},
                         &made),
              DISP_E_BADVARTYPE);
    EXPECT_EQ(callMethod(engine(), L"createMaterial", {valueArg(CVector3f())}, &made), DISP_E_BADPARAMCOUNT);
}

TEST_F(EngineObject, ViewMatrixPlacesTheCamera)
{
    Var made;
    EXPECT_EQ(callMethod(engine(), L"createViewMatrix",
                         {valueArg(CVector3f(0, 0, -10)), valueArg(CVector3f(0, 0, 0)), valueArg(CVector3f(0, 1, 0))},
                         &made),
              S_OK);
    const CMatrix m = valueIn<CMatrix>(made);
    // The result is the camera's placement in the world, not the world-to-camera transform: an eye
    // at z = -10 looking at the origin gives a translation of -10, where the inverse would give
    // +10.
    EXPECT_TRUE(nearMatrix(m, CMatrix::translation(0, 0, -10)));

    // An eye on its target has no view: the placement made is the identity, never garbage.
    EXPECT_EQ(callMethod(engine(), L"createViewMatrix",
                         {valueArg(CVector3f(1, 1, 1)), valueArg(CVector3f(1, 1, 1)), valueArg(CVector3f(0, 1, 0))},
                         &made),
              S_OK);
    const CMatrix degenerate = valueIn<CMatrix>(made);
    // The direction from eye to target is the zero vector here, and normalising it by its length
    // would divide by zero. A NaN in any of the sixteen elements would betray that.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FALSE(std::isnan(degenerate.m[r][c]));
    EXPECT_EQ(callMethod(engine(), L"createViewMatrix", {valueArg(CVector3f()), 1.0f, valueArg(CVector3f())}, &made),
              DISP_E_BADVARTYPE);
}

TEST_F(EngineObject, MountingAddsAResourceSource)
{
    // The counts below are absolute, so sources left by an earlier test have to go first.
    resetResourceSearch();
    Testing::TempTree folder;
    folder.write("probe.txt", std::string("probe"));
    EXPECT_EQ(callMethod(engine(), L"addResourceComponent", {Var(widePath(folder).c_str())}), S_OK);
    EXPECT_EQ(resourceComponents().size(), 1u);
    // The file was written as "probe.txt", so this also shows that lookup ignores case.
    EXPECT_TRUE(resourceExists("PROBE.TXT"));
    // A path that matches nothing is no error to the script: the call returns S_OK and the list
    // keeps its single source.
    EXPECT_EQ(callMethod(engine(), L"addResourceComponent", {L"no_such_folder_here_*"}), S_OK);
    EXPECT_EQ(resourceComponents().size(), 1u);
    // Leaves no source pointing into this test's temporary folder.
    resetResourceSearch();
}

TEST_F(EngineObject, RootIsSetOnlyToAScene)
{
    JPtr<JScene> scene(new JScene);
    JPtr<JGroup> group(new JGroup);
    JPtr<JCamera> camera(new JCamera);

    EXPECT_EQ(callMethod(engine(), L"setRoot", {Var(unknown(scene))}), S_OK);
    EXPECT_EQ(getRootScene().get(), scene.get());
    Var root;
    EXPECT_EQ(callMethod(engine(), L"getRoot", {}, &root), S_OK);
    EXPECT_EQ(objectIn<JScene>(root), scene.get());

    // One value for each way to be wrong: an engine object that is no scene, a group (which
    // setRootScene itself accepts further down), a number, a null object and a string.
    const Var refused[] = {Var(unknown(camera)), Var(unknown(group)), Var(2.0f), Var(static_cast<IUnknown*>(nullptr)),
                           Var(L"scene")};
    for (const Var& arg : refused) {
        EXPECT_EQ(callMethod(engine(), L"setRoot", {arg}), DISP_E_BADVARTYPE);
        EXPECT_EQ(getRootScene().get(), scene.get()); // never left without a root
    }

    // A root that is a group but not a scene (as the game world) reads back as empty.
    setRootScene(group);
    // Begins as a number so that the type check proves the call overwrote it. The result is an
    // object VARIANT with a null pointer, not VT_EMPTY.
    Var notAScene(1.0f);
    EXPECT_EQ(callMethod(engine(), L"getRoot", {}, &notAScene), S_OK);
    EXPECT_EQ(notAScene.vt, VT_UNKNOWN);
    EXPECT_EQ(notAScene.punkVal, nullptr);
}

TEST_F(EngineObject, OpeningAScene)
{
    resetResourceSearch();
    Testing::TempTree folder;
    // One file that can be read as a scene and one that can't, in the same mounted folder.
    folder.write("room.scn", SceneFile::Testing::writeEmptyScene(19));
    folder.write("broken.scn", std::string("not a scene"));
    ASSERT_EQ(callMethod(engine(), L"addResourceComponent", {Var(widePath(folder).c_str())}), S_OK);

    Var first, second;
    ASSERT_EQ(callMethod(engine(), L"openScene", {L"ROOM.scn"}, &first), S_OK);
    // A borrowed pointer: first, and later root and the cache, keep the scene alive while it is
    // compared.
    JScene* scene = objectIn<JScene>(first);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(callMethod(engine(), L"openScene", {L"room.scn"}, &second), S_OK);
    EXPECT_EQ(objectIn<JScene>(second), scene); // the scene cache hands out the same scene

    // The opened scene becomes the root, and a script reads it back.
    EXPECT_EQ(callMethod(engine(), L"setRoot", {first}), S_OK);
    Var root;
    EXPECT_EQ(callMethod(engine(), L"getRoot", {}, &root), S_OK);
    EXPECT_EQ(objectIn<JScene>(root), scene);
    Var none;
    // getNamedNode is a property that takes an argument, hence the property-get flag with a name.
    // The lookup of "cue" succeeds and answers with a number, not an object.
    EXPECT_EQ(invokeName(dispatchIn(root), L"getNamedNode", DISPATCH_PROPERTYGET, {L"cue"}, &none), S_OK);
    EXPECT_EQ(none.vt, VT_UINT);

    // A missing or unreadable scene comes back as an error with its message, never as an exception.
    for (const wchar_t* name : {L"missing.scn", L"broken.scn"}) {
        EXCEPINFO info{};
        Var nothing;
        // DISP_E_EXCEPTION is returned because exception information is passed. The scode is only
        // required to be a failure, since the two files fail for different reasons.
        EXPECT_EQ(invokeName(engine(), L"openScene", DISPATCH_METHOD, {name}, &nothing, &info), DISP_E_EXCEPTION);
        EXPECT_TRUE(FAILED(info.scode));
        EXPECT_NE(info.bstrDescription, nullptr);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        // A failed call must leave the result empty, so a script never holds half a scene.
        EXPECT_EQ(nothing.vt, VT_EMPTY);
    }
    EXPECT_EQ(callMethod(engine(), L"openScene", {}, &first), DISP_E_BADPARAMCOUNT);

    // The root and the VARIANTs give up their references first, so that clearing the caches drops
    // the last known hold on the scene. Assigning an empty Var releases the object it held.
    setRootScene(nullptr);
    first = Var();
    second = Var();
    root = Var();
    clearResourceCaches();
    resetResourceSearch();
}
