// The engine-wide state of light scopes, shared by the lights and the scope code (internal).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/JClass.h"
#include "engine/light/NodeList.h"

namespace Tk3D {

class JCamera;
class JLight;
class JNode;

struct CLightScopeGlobals {
    // The innermost open effect-path scope with lights (null outside).
    JNode* currentScope = nullptr;
    // Whether a node's lights are switched on in the device; the node itself, while it lives, and
    // its effective set as it was when it became current.
    bool hasDeviceScope = false;
    JPtr<CNodeList> deviceScopeNode = makeJ<CNodeList>();
    std::vector<JLight*> deviceScopeLights;
    // Lights whose device-enabled flag is set, in the order they were switched on.
    std::vector<JLight*> enabled;
    // When the enabled lights were last written.
    bool applied = false;
    JCamera* appliedCamera = nullptr;
    uint32_t appliedFrame = 0;
    // Advances whenever the device scope or the enabled lights change.
    uint64_t serial = 1;
};

// The one instance; never destroyed, so lights and nodes that outlive static destruction still
// find it.
CLightScopeGlobals& lightScopeState();

// A light that was switched on leaves the device and has just been switched off: its membership
// in the device scope's set is flipped, so that the toggles still to come when scopes are left
// switch it an even number of times and it stays off.
void flipInDeviceScope(JLight* light);
// A light is destroyed: it leaves every engine-wide list.
void forgetLight(JLight* light);

} // namespace Tk3D
