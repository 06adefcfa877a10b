/*
 * Keeps the lights enabled in the device in step with the node being drawn. Opening an effect
 * scope only computes the node's effective set; the switching waits until a draw or a light query
 * calls applyDeviceLightScope, which toggles the difference from the set recorded last. The
 * fixed-function calls toggle a node's own lights at once. Switching flips a light rather than
 * setting it, so every set toggled on has to be toggled off exactly once. Both paths share one
 * global state, whose serial tells effect drawing when its arrays are out of date.
 */
#include "engine/light/LightScopes.h"

#include <algorithm>

#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/light/LightSets.h"
#include "engine/light/LightState.h"
#include "engine/light/Light_win.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/ViewState.h"

namespace Tk3D {

namespace {

CLightScopeGlobals& state()
{
    return lightScopeState();
}

JLight* asLight(JNode* node)
{
    return static_cast<JLight*>(node);
}

void erase(std::vector<JLight*>& lights, JLight* light)
{
    lights.erase(std::remove(lights.begin(), lights.end(), light), lights.end());
}

// Toggles every light of a list (a copy, so that the walk is not disturbed), each validated first.
template <class List>
void validateAndToggle(const List& list)
{
    std::vector<JLight*> lights;
    for (const auto& light : list)
        lights.push_back(asLight(lightsets::raw(light)));
    for (JLight* light : lights) {
        // Validation registers the light for device notifications, and the toggle reads the device
        // index that onResetDevice hands out, so it comes first.
        light->validateIfChanged();
        toggleDeviceLight(light);
    }
}

bool isDeviceScope(JNode* node)
{
    CLightScopeGlobals& s = state();
    if (!node)
        return !s.hasDeviceScope;
    // Once the recorded node is gone the list is empty while hasDeviceScope stays true. No node
    // matches then, and the next switch still turns the old lights off from deviceScopeLights.
    return s.hasDeviceScope && s.deviceScopeNode->contains(node);
}

// Only records the scope and switches nothing, so callers toggle the lights first. The effective
// set is copied because pushLightScope rebuilds the node's own set, while the lights to switch off
// later are those that were switched on.
void setDeviceScope(JNode* node)
{
    CLightScopeGlobals& s = state();
    s.deviceScopeNode->clear();
    s.deviceScopeLights.clear();
    s.hasDeviceScope = node != nullptr;
    if (node) {
        s.deviceScopeNode->add(node);
        for (JNode* light : node->lightScope().effectiveLights)
            s.deviceScopeLights.push_back(asLight(light));
    }
    ++s.serial;
}

void addLitNodeService(JNode* light, JNode* node)
{
    if (light)
        asLight(light)->addLitNode(node);
}

} // namespace

CLightScopeGlobals& lightScopeState()
{
    static auto* globals = new CLightScopeGlobals();
    return *globals;
}

void flipInDeviceScope(JLight* light)
{
    CLightScopeGlobals& s = state();
    if (!s.hasDeviceScope)
        return;
    std::vector<JLight*>& lights = s.deviceScopeLights;
    auto it = std::find(lights.begin(), lights.end(), light);
    // A light in the set is dropped, so leaving the scope does not switch it on again. One that is
    // not, lit by enableDeviceLights, is added: leaving the scope flips it on and
    // disableDeviceLights flips it off.
    if (it != lights.end())
        lights.erase(it);
    else
        lights.push_back(light);
    ++s.serial;
}

void forgetLight(JLight* light)
{
    CLightScopeGlobals& s = state();
    erase(s.enabled, light);
    erase(s.deviceScopeLights, light);
    // The lists hold plain pointers, so a dying light has to leave them; the new serial makes
    // effect arrays filled with it count as stale.
    ++s.serial;
}

void installLightServices()
{
    CSceneServices& services = sceneServices();
    services.addLitNode = &addLitNodeService;
    services.pushLightScope = &pushLightScope;
    services.popLightScope = &popLightScope;
    services.enableDeviceLights = &enableDeviceLights;
    services.disableDeviceLights = &disableDeviceLights;
}

// ---- effect path ----

void pushLightScope(JNode* node)
{
    CLightScopeGlobals& s = state();
    CLightScopeState& scope = node->lightScope();
    // A nested entry must not reach the lines below: savedScope would become the node itself, and
    // the last pop would leave it as the current scope.
    if (scope.nesting > 0) {
        ++scope.nesting;
        return;
    }
    scope.savedScope = s.currentScope;
    if (!node->lights().empty()) {
        // With {A, B} in force and own lights {B, C} the result is {C, A}: B, attached twice, goes
        // off inside.
        if (JNode* enclosing = s.currentScope)
            symmetricDifference<JNode>(enclosing->lightScope().effectiveLights, node->lights(), scope.effectiveLights);
        else
            symmetricDifference<JNode>(std::vector<JNode*>(), node->lights(), scope.effectiveLights);
        scope.scopeNode = node;
        s.currentScope = node;
    } else {
        scope.scopeNode = s.currentScope;
    }
    ++scope.nesting;
}

void popLightScope(JNode* node)
{
    CLightScopeState& scope = node->lightScope();
    if (scope.nesting == 0)
        return;
    // Only the outermost pop restores the scope, so scopes have to be closed in the reverse order
    // of opening.
    if (--scope.nesting == 0)
        state().currentScope = scope.savedScope;
}

// ---- fixed-function path ----

void enableDeviceLights(JNode* node)
{
    CLightScopeState& scope = node->lightScope();
    if (scope.nesting > 0) {
        ++scope.nesting;
        return;
    }
    validateAndToggle(node->lights());
    // The node's own lights are already on, so a draw of this node must find no further set to
    // switch on.
    scope.scopeNode = nullptr;
    scope.nesting = 1;
}

void disableDeviceLights(JNode* node)
{
    CLightScopeState& scope = node->lightScope();
    if (scope.nesting == 0)
        return;
    if (--scope.nesting > 0)
        return;
    CLightScopeGlobals& s = state();
    // The set of the last scope drawn inside is undone before the node's own lights. A light in
    // both was switched on at entry and off by the inner scope; the two toggles here turn it on
    // and off again, so it ends off.
    if (s.hasDeviceScope) {
        const std::vector<JLight*> lights = s.deviceScopeLights;
        validateAndToggle(lights);
        setDeviceScope(nullptr);
    }
    validateAndToggle(node->lights());
}

// ---- the device's enabled lights ----

void toggleDeviceLight(JLight* light)
{
    CLightScopeGlobals& s = state();
    light->m_deviceEnabled = !light->m_deviceEnabled;
    const bool enabled = light->m_deviceEnabled;
    if (enabled) {
        s.enabled.push_back(light);
        // The values are written before LightEnable below. Flag and list change even without a
        // device or an index, so the bookkeeping does not depend on either.
        light->updateDeviceLight();
    } else {
        erase(s.enabled, light);
    }
    ++s.serial;
    IDirect3DDevice9* d3d = getDevice();
    if (d3d && light->hasDeviceIndex())
        d3d->LightEnable(light->getDeviceIndex(), enabled ? TRUE : FALSE);
}

void applyDeviceLightScope(JNode* node)
{
    node->validateIfChanged();
    JNode* target = node->lightScope().scopeNode;
    if (isDeviceScope(target))
        return;
    CLightScopeGlobals& s = state();
    // Going from {A, B} to {B, C} toggles A off, then C on, and leaves B alone. With no target the
    // old set goes off; with no old scope the target's whole set goes on.
    if (!target)
        validateAndToggle(s.deviceScopeLights);
    else if (!s.hasDeviceScope)
        validateAndToggle(target->lightScope().effectiveLights);
    else
        validateAndToggle(setDifference<JLight>(s.deviceScopeLights, target->lightScope().effectiveLights));
    // Comes last because it overwrites the old set that the toggles above read.
    setDeviceScope(target);
}

void prepareDeviceLights(JNode* node)
{
    applyDeviceLightScope(node);
    CLightScopeGlobals& s = state();
    RenderStats& stats = renderStats();
    stats.deviceLights = std::max(stats.deviceLights, static_cast<int32_t>(s.enabled.size()));
    JCamera* camera = activeCamera();
    const uint32_t frame = renderFrameNumber();
    // The written values are in camera space, so a new camera or frame needs them again. A light
    // switched on in between was written by its own toggle.
    if (s.applied && s.appliedCamera == camera && s.appliedFrame == frame)
        return;
    s.applied = true;
    s.appliedCamera = camera;
    s.appliedFrame = frame;
    const std::vector<JLight*> lights = s.enabled;
    for (JLight* light : lights)
        light->updateDeviceLight();
}

// ---- effect drawing ----

bool fillEffectLightArrays(JNode* node, LightSetKey& key, EffectLightRecord& record)
{
    applyDeviceLightScope(node);
    CLightScopeGlobals& s = state();
    const bool counting = record.limit == 0;
    // The serial starts at 1 and only grows, so a new key with 0 never matches. A record with a
    // limit set is filled even when the key matches.
    if (counting && key.serial == s.serial)
        return false;
    key.serial = s.serial;
    const std::vector<JLight*> lights = s.enabled;
    for (JLight* light : lights)
        light->fillEffectLights(record);
    // One directional and two point lights leave a limit of 3.
    if (counting)
        record.limit = record.directional + record.point + record.spot;
    return true;
}

CVector3f getTotalAmbient(JNode* node)
{
    applyDeviceLightScope(node);
    CVector3f total;
    // The sum covers every enabled light, including those that enableDeviceLights switched on for
    // enclosing groups.
    for (JLight* light : state().enabled)
        total += light->getAmbient();
    return total;
}

CVector3f getTotalDiffuse(JNode* node)
{
    applyDeviceLightScope(node);
    CVector3f total;
    const std::vector<JLight*> lights = state().enabled;
    for (JLight* light : lights)
        total += diffuseContribution(light->currentValues());
    return total;
}

// ---- inspection ----

JNode* currentLightScope()
{
    return state().currentScope;
}

JNode* currentDeviceScope()
{
    CLightScopeGlobals& s = state();
    return s.hasDeviceScope && !s.deviceScopeNode->empty() ? s.deviceScopeNode->nodes().front() : nullptr;
}

const std::vector<JLight*>& enabledDeviceLights()
{
    return state().enabled;
}

} // namespace Tk3D
