// Script members of the scene-graph classes: names, node transforms, children, the component
// cloning flag, cameras and the named nodes of a scene.
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

// One handler serves both directions: checkProperty refuses unsuitable calls and reports through
// access whether the script reads or writes.
HRESULT name(JSceneGraphObject& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Put)
        self.setName(argString(call, 0));
    else
        resultString(call, self.getName());
    return S_OK;
}

HRESULT duplicateOnClone(JNodeComponent& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    // The put branch reads the argument and the get branch writes a result; a call does one or the
    // other, never both.
    if (access == PropertyAccess::Put)
        self.setDuplicateOnClone(argBool(call, 0));
    else
        resultBool(call, self.duplicateOnClone());
    return S_OK;
}

// A constant matrix sets the transform; any other matrix value binds it; get gives a new constant
// holding the current matrix.
HRESULT transform(JNode& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Get) {
        // The script gets a snapshot. Changing that matrix value does not move the node until it
        // is put back into Transform.
        resultObject(call, makeValue(self.getTransform()).get());
        return S_OK;
    }
    // The constant has to be tried first. A constant that also passes as a JAbstractValue<CMatrix>
    // would otherwise be bound as an object instead of handing over just its matrix. Failing this
    // cast is no error; it only leads on to the wider test.
    if (const JPtr<JValue<CMatrix>> constant = castDispatchArg<JValue<CMatrix>>(call.arg(0))) {
        self.setTransform(constant->getValue());
        return S_OK;
    }
    const JPtr<JAbstractValue<CMatrix>> value = argObject<JAbstractValue<CMatrix>>(call, 0);
    // Reached by an argument that is neither a constant nor another matrix value; the node keeps
    // its transform.
    if (!value)
        return DISP_E_BADVARTYPE;
    self.setTransformValue(value);
    return S_OK;
}

// Something that is not a node is refused rather than appended as an empty child.
HRESULT addChild(JGroup& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {1}, false); FAILED(hr))
        return hr;
    const JPtr<JNode> child = argObject<JNode>(call, 0);
    if (!child)
        return DISP_E_BADVARTYPE;
    self.addChild(child);
    return S_OK;
}

// The mode crosses to scripts as an unsigned integer in both directions, whatever type the camera
// keeps it in.
HRESULT fovMode(JCamera& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Put)
        self.setFOVMode(argUInt(call, 0));
    else
        resultUInt(call, static_cast<unsigned>(self.getFOVMode()));
    return S_OK;
}

// A float property of the camera: a number sets it, a float value object binds it; get reads the
// current value.
template <float (JCamera::*Get)() const, void (JCamera::*Set)(float), void (JCamera::*Bind)(JAbstractValue<float>*)>
HRESULT cameraFloat(JCamera& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    // A read returns a number even when a value object is bound, so a script cannot get the bound
    // object back through this property.
    if (access == PropertyAccess::Get) {
        resultFloat(call, (self.*Get)());
        return S_OK;
    }
    // Objects are told apart before any conversion to float. FOV = 0.5 ends in setFOV(0.5f), while
    // FOV = a float value object goes on to setFOVValue; an object of another kind is refused with
    // DISP_E_BADVARTYPE.
    if (!isObjectArg(call.arg(0))) {
        (self.*Set)(argFloat(call, 0));
        return S_OK;
    }
    const JPtr<JAbstractValue<float>> value = argObject<JAbstractValue<float>>(call, 0);
    if (!value)
        return DISP_E_BADVARTYPE;
    (self.*Bind)(value);
    return S_OK;
}

// Takes no arguments and gives no result; a script asks isActive for the outcome.
HRESULT activate(JCamera& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, false); FAILED(hr))
        return hr;
    self.activate();
    return S_OK;
}

HRESULT isActive(JCamera& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    resultBool(call, self.isActiveCamera());
    return S_OK;
}

// Found: the node; not found: the number 0.
HRESULT getNamedNode(JScene& self, const DispatchCall& call)
{
    // Checks the call by hand instead of through checkMethod. Only the property-get bit is tested,
    // so a call flagged as both method and property get (1 | 2 = 3) passes, while a bare method
    // call (1) is refused as an unknown member.
    if (!(call.flags & DISPATCH_PROPERTYGET))
        return DISP_E_MEMBERNOTFOUND;
    if (call.argCount() != 1)
        return DISP_E_BADPARAMCOUNT;
    const std::string wanted = argString(call, 0);
    // The miss is a number and not an empty object, so a script can compare the result with 0
    // before using it as a node.
    if (JNode* node = self.getNamedNode(wanted))
        resultObject(call, node);
    else
        resultUInt(call, 0);
    return S_OK;
}

// Each of these tables lists only the members handled for its own class; Name, for example,
// appears here and is not repeated for nodes or cameras.
const DispatchEntry kSceneGraphObjectEntries[] = {{-1, L"Name", member<&name>}, {-1, nullptr, nullptr}};
const DispatchEntry kNodeComponentEntries[] = {{-1, L"duplicateOnClone", member<&duplicateOnClone>},
                                               {-1, nullptr, nullptr}};
const DispatchEntry kNodeEntries[] = {{-1, L"Transform", member<&transform>}, {-1, nullptr, nullptr}};
const DispatchEntry kGroupEntries[] = {{-1, L"addChild", member<&addChild>}, {-1, nullptr, nullptr}};
// The three pointers given to cameraFloat must belong to the same property and come in the order
// getter, number setter, value binder. The setter and binder differ in type, so swapping them does
// not compile.
const DispatchEntry kCameraEntries[] = {
    {-1, L"FOVMode", member<&fovMode>},
    {-1, L"FOV", member<&cameraFloat<&JCamera::getFOV, &JCamera::setFOV, &JCamera::setFOVValue>>},
    {-1, L"NearPlane",
     member<&cameraFloat<&JCamera::getNearPlane, &JCamera::setNearPlane, &JCamera::setNearPlaneValue>>},
    {-1, L"FarPlane", member<&cameraFloat<&JCamera::getFarPlane, &JCamera::setFarPlane, &JCamera::setFarPlaneValue>>},
    {-1, L"activate", member<&activate>},
    {-1, L"isActive", member<&isActive>},
    {-1, nullptr, nullptr},
};
const DispatchEntry kSceneEntries[] = {{-1, L"getNamedNode", member<&getNamedNode>}, {-1, nullptr, nullptr}};

} // namespace

// Writes an accessor whose table is built on first use and then kept. Each expansion has its own
// static table, so no two classes share one.
#define TK3D_TABLE(function, entries)                                                                                  \
    const CDispatchTable& function()                                                                                   \
    {                                                                                                                  \
        static const CDispatchTable table(entries);                                                                    \
        return table;                                                                                                  \
    }

// These expansions stand outside the unnamed namespace because bindScriptTables calls the
// functions from another source file.
TK3D_TABLE(sceneGraphObjectTable, kSceneGraphObjectEntries)
TK3D_TABLE(nodeComponentTable, kNodeComponentEntries)
TK3D_TABLE(nodeTable, kNodeEntries)
TK3D_TABLE(groupTable, kGroupEntries)
TK3D_TABLE(cameraTable, kCameraEntries)
TK3D_TABLE(sceneTable, kSceneEntries)

#undef TK3D_TABLE

} // namespace Tk3D
