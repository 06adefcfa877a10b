/*
 * Puts the engine's functions within reach of scripts as members of one object. Invoke finds a
 * member by name in the table, and the member checks the call, converts its arguments, makes or
 * looks up an object and hands it back through resultObject. Wrong object arguments are refused
 * with DISP_E_BADVARTYPE before anything is made or changed. The object is created during static
 * initialisation: its constructor starts COM, touches the frame state and binds the script tables,
 * and its destructor lets go of the root scene before it shuts COM down.
 */
#include "engine/script/JEngine_win.h"

#include <objbase.h>

#include "engine/frame/EngineFrame.h"
#include "engine/light/Light_win.h"
#include "engine/material/Material.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/script/D3DXMath_win.h"
#include "engine/script/MathFactories_win.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

// In radians; the default camera and spot light angles are taken from it.
constexpr float kPi = 3.1415927f;

// One member is stamped out for each factory class. resultObject adds the caller's own reference,
// so the factory outlives the local pointer; without a result pointer it goes when the member
// returns.
template <class Factory>
HRESULT createFactory(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    const JPtr<Factory> factory(new Factory);
    resultObject(call, factory.get());
    return S_OK;
}

HRESULT addResourceComponent(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {1}, false); FAILED(hr))
        return hr;
    // The temporary string lasts until the end of this statement, so the pointer is good only
    // during the call.
    mountResources(argString(call, 0).c_str());
    return S_OK;
}

// A scene that cannot be found or read raises its error, which Invoke hands back as an error result.
HRESULT openSceneByName(JEngine& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {1}, true); FAILED(hr))
        return hr;
    const JPtr<JScene> scene = self.loadScene(argString(call, 0));
    resultObject(call, scene.get());
    return S_OK;
}

// Something that is not a scene is refused, and the root stays as it was: the frame never runs
// without a root because of a wrong argument.
HRESULT setRoot(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {1}, false); FAILED(hr))
        return hr;
    const JPtr<JScene> scene = argObject<JScene>(call, 0);
    // argObject has already reported the argument's position by now, so only the error code is
    // left to return.
    if (!scene)
        return DISP_E_BADVARTYPE;
    setRootScene(scene);
    return S_OK;
}

// The root when it is a scene; empty otherwise (the game world is a group, not a scene).
HRESULT getRoot(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    const JPtr<JNode> root = getRootScene();
    // A root of another kind, or no root, casts to null, and the script receives VT_UNKNOWN with a
    // null pointer, not an error.
    resultObject(call, dynamic_cast<JScene*>(root.get()));
    return S_OK;
}

// The five vector values of a light (ambient, diffuse, specular, position, attenuation) copied from
// the first arguments, or the defaults without arguments. False when an argument is not a vector
// value.
bool readLightVectors(const DispatchCall& call, CVector3f (&v)[5])
{
    // The callers' checkMethod lets through either no arguments or at least five, so the indices 0
    // to 4 below are valid.
    if (call.argCount() == 0) {
        v[0] = {0, 0, 0};
        v[1] = {1, 1, 1};
        v[2] = {1, 1, 1};
        v[3] = {0, 0, 0};
        v[4] = {1, 0, 0};
        return true;
    }
    for (UINT i = 0; i < 5; ++i) {
        // On a mismatch the reported position counts from the last argument, as rgvarg does. For
        // the second vector (i = 1) that is 5 - 1 - 1 = 3 for a point light and 8 - 1 - 1 = 6 for
        // a spot light.
        const JPtr<JValue<CVector3f>> value = argObject<JValue<CVector3f>>(call, i);
        if (!value)
            return false;
        v[i] = value->getValue();
    }
    return true;
}

// Takes all five vectors or none; a partial list is refused with DISP_E_BADPARAMCOUNT. The light
// starts with the identity transform, so its place comes from its position vector until a script
// moves it.
HRESULT createPointLight(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0, 5}, true); FAILED(hr))
        return hr;
    CVector3f v[5];
    if (!readLightVectors(call, v))
        return DISP_E_BADVARTYPE;
    const JPtr<JPointLight> light(new JPointLight(v[0], v[1], v[2], v[3], v[4]));
    light->setTransform(CMatrix::identity());
    resultObject(call, light.get());
    return S_OK;
}

HRESULT createSpotLight(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0, 8}, true); FAILED(hr))
        return hr;
    CVector3f v[5];
    if (!readLightVectors(call, v))
        return DISP_E_BADVARTYPE;
    // These defaults hold for a call without arguments. With eight, the numbers follow the five
    // vectors at indices 5, 6 and 7, and a failed conversion raises before the light exists.
    float cone[3] = {0, kPi, 1};
    if (call.argCount() == 8)
        for (UINT i = 0; i < 3; ++i)
            cone[i] = argFloat(call, 5 + i);
    const JPtr<JSpotLight> light(new JSpotLight(v[0], v[1], v[2], v[3], v[4], cone[0], cone[1], cone[2]));
    light->setTransform(CMatrix::identity());
    resultObject(call, light.get());
    return S_OK;
}

HRESULT createCamera(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0, 4}, true); FAILED(hr))
        return hr;
    // Defaults for a call without arguments: pi / 6 is about 0.5236 radians, or 30 degrees. A
    // script that wants to change one value has to pass all four.
    float fov = kPi / 6, nearPlane = 0.3f, farPlane = 10000.0f;
    uint32_t mode = 0;
    if (call.argCount() == 4) {
        fov = argFloat(call, 0);
        nearPlane = argFloat(call, 1);
        farPlane = argFloat(call, 2);
        mode = argUI4(call, 3);
    }
    const JPtr<JCamera> camera(new JCamera(fov, nearPlane, farPlane, mode));
    camera->setTransform(CMatrix::identity());
    resultObject(call, camera.get());
    return S_OK;
}

HRESULT createColour(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {4}, true); FAILED(hr))
        return hr;
    // The components come in the order r, g, b, a and are stored without clamping, so a value
    // above 1 is kept as it is.
    D3DCOLORVALUE c;
    c.r = argFloat(call, 0);
    c.g = argFloat(call, 1);
    c.b = argFloat(call, 2);
    c.a = argFloat(call, 3);
    // The new value lives until the end of this statement, long enough for resultObject to add the
    // caller's reference.
    resultObject(call, makeValue(c).get());
    return S_OK;
}

// Takes four colour values and a power. The script order is diffuse, ambient, specular, emissive,
// while createMaterial expects ambient before diffuse, so the two argument lists cannot be
// exchanged.
HRESULT createMaterialRecord(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {5}, true); FAILED(hr))
        return hr;
    D3DCOLORVALUE colours[4];
    for (UINT i = 0; i < 4; ++i) {
        const JPtr<JValue<D3DCOLORVALUE>> colour = argObject<JValue<D3DCOLORVALUE>>(call, i);
        if (!colour)
            return DISP_E_BADVARTYPE;
        colours[i] = colour->getValue();
    }
    D3DMATERIAL9 material;
    material.Diffuse = colours[0];
    material.Ambient = colours[1];
    material.Specular = colours[2];
    material.Emissive = colours[3];
    material.Power = argFloat(call, 4);
    resultObject(call, makeValue(material).get());
    return S_OK;
}

// A fixed-function material made with its defaults, then given the six values through its setters.
HRESULT createMaterial(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {6}, true); FAILED(hr))
        return hr;
    // The colours here are 3-vectors, not the D3DCOLORVALUE objects that createMaterialRecord
    // takes; a D3DCOLORVALUE is refused.
    CVector3f colours[4];
    for (UINT i = 0; i < 4; ++i) {
        const JPtr<JValue<CVector3f>> colour = argObject<JValue<CVector3f>>(call, i);
        if (!colour)
            return DISP_E_BADVARTYPE;
        colours[i] = colour->getValue();
    }
    // Both numbers are converted before the material is made, so a bad argument raises while there
    // is nothing to undo.
    const float glossiness = argFloat(call, 4);
    const float opacity = argFloat(call, 5);
    const JPtr<JMaterial> material(new JMaterial);
    material->setAmbient(colours[0]);
    material->setDiffuse(colours[1]);
    material->setSpecular(colours[2]);
    material->setEmissive(colours[3]);
    material->setGlossiness(glossiness);
    material->setOpacity(opacity);
    resultObject(call, material.get());
    return S_OK;
}

HRESULT createVertexBufferDesc(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    resultObject(call, makeValue(D3DVERTEXBUFFER_DESC{}).get()); // every field zero
    return S_OK;
}

HRESULT createVector3f(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {3}, true); FAILED(hr))
        return hr;
    const CVector3f v(argFloat(call, 0), argFloat(call, 1), argFloat(call, 2));
    resultObject(call, makeValue(v).get());
    return S_OK;
}

HRESULT createQuaternionf(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {4}, true); FAILED(hr))
        return hr;
    const CQuaternionf q(argFloat(call, 0), argFloat(call, 1), argFloat(call, 2), argFloat(call, 3));
    resultObject(call, makeValue(q).get());
    return S_OK;
}

// The sixteen numbers fill the matrix row by row: argument 6 goes to m[6 / 4][6 % 4], which is
// m[1][2]. Without a result pointer the member succeeds before it converts anything, so even an
// unconvertible argument goes unnoticed then.
HRESULT createMatrix(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {16}, true); FAILED(hr))
        return hr;
    if (!call.result)
        return S_OK; // nobody would hold it: nothing is made
    CMatrix m;
    for (UINT i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = argFloat(call, i);
    resultObject(call, makeValue(m).get());
    return S_OK;
}

// The transform that places a camera at eye looking at target: the inverse of the view matrix.
HRESULT createViewMatrix(JEngine&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {3}, true); FAILED(hr))
        return hr;
    const JPtr<JValue<CVector3f>> eye = argObject<JValue<CVector3f>>(call, 0);
    const JPtr<JValue<CVector3f>> target = argObject<JValue<CVector3f>>(call, 1);
    const JPtr<JValue<CVector3f>> up = argObject<JValue<CVector3f>>(call, 2);
    if (!eye || !target || !up)
        return DISP_E_BADVARTYPE;
    CMatrix view, placement;
    // With eye (0, 0, -5), target (0, 0, 0) and up (0, 1, 0) the view matrix moves points by +5
    // along z. Its inverse has the translation (0, 0, -5), which is the eye itself.
    D3DXMatrixLookAtLH(dx(view), dx(eye->getValue()), dx(target->getValue()), dx(up->getValue()));
    if (!D3DXMatrixInverse(dx(placement), nullptr, dx(view)))
        placement = CMatrix::identity(); // eye on target or up along the view: no frame to place
    resultObject(call, makeValue(placement).get());
    return S_OK;
}

// The names scripts use, each tied to its handler; renaming one breaks the scripts that call it.
// The null row ends the list.
const DispatchEntry kEntries[] = {
    {-1, L"addResourceComponent", member<&addResourceComponent>},
    {-1, L"openScene", member<&openSceneByName>},
    {-1, L"setRoot", member<&setRoot>},
    {-1, L"getRoot", member<&getRoot>},
    {-1, L"createMatrixFactory", member<&createFactory<JMatrixFactory>>},
    {-1, L"createVector3fFactory", member<&createFactory<JVector3fFactory>>},
    {-1, L"createQuaternionfFactory", member<&createFactory<JQuaternionfFactory>>},
    {-1, L"createPointLight", member<&createPointLight>},
    {-1, L"createSpotLight", member<&createSpotLight>},
    {-1, L"createCamera", member<&createCamera>},
    {-1, L"createD3DCOLORVALUE", member<&createColour>},
    {-1, L"createD3DMATERIAL9", member<&createMaterialRecord>},
    {-1, L"createMaterial", member<&createMaterial>},
    {-1, L"createD3DVERTEXBUFFER_DESC", member<&createVertexBufferDesc>},
    {-1, L"createVector3f", member<&createVector3f>},
    {-1, L"createQuaternionf", member<&createQuaternionf>},
    {-1, L"createMatrix", member<&createMatrix>},
    {-1, L"createViewMatrix", member<&createViewMatrix>},
    {-1, nullptr, nullptr},
};

// Made during static initialisation, before the program's entry.
[[maybe_unused]] const bool g_engineMade = (engineObject(), true);

} // namespace

JEngine::JEngine()
{
    // Comes first so that COM is ready for whatever the later steps and the scripts need; the
    // destructor makes the matching CoUninitialize call.
    CoInitialize(nullptr);
    // The frame state is made first, so that it outlives the engine object at exit.
    getRootScene();
    bindScriptTables();
}

JEngine::~JEngine()
{
    // The root goes while COM is still running, because releasing a scene may release COM objects.
    // The frame state is still alive here, since statics are destroyed in the reverse of the order
    // in which they were completed.
    setRootScene(nullptr);
    CoUninitialize();
}

JPtr<JScene> JEngine::loadScene(const std::string& name)
{
    return Tk3D::openScene(name, nullptr);
}

// The table is built on the first call and kept until exit, so the pointer handed out stays valid
// between calls.
const CDispatchTable* JEngine::dispatchTable() const
{
    static const CDispatchTable table(kEntries);
    return &table;
}

JEngine& engineObject()
{
    // Made on the first call, so an initialiser in another source file that runs earlier still
    // gets a finished engine. Nothing the constructor runs may call this function, because
    // re-entering the initialisation of a local static is undefined.
    static const JPtr<JEngine> engine(new JEngine);
    return *engine;
}

} // namespace Tk3D
