// Light scopes: which lights are in force where while a scene is rendered, and the one engine-wide
// set of lights switched on in the device. Groups open a scope around their subtrees (the effect
// path with pushLightScope/popLightScope, the fixed-function path with enableDeviceLights/
// disableDeviceLights); drawables then ask for the lights of the node they draw, and only the
// lights that differ from what the device has are switched. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/light/EffectLightRecord.h"

namespace Tk3D {

class JLight;
class JNode;

// Effect-path scope around a node's subtree. A node with lights gets the lights of exactly one of
// its own set and the enclosing scope's set in force; a node without lights uses the enclosing
// scope. Entering a scope that is open already only counts the nesting.
void pushLightScope(JNode* node);
void popLightScope(JNode* node);

// Fixed-function scope around a node's subtree: its own lights are switched on entry and exit.
void enableDeviceLights(JNode* node);
void disableDeviceLights(JNode* node);

// Switches one light in the device (LightEnable) and keeps the set of enabled lights.
void toggleDeviceLight(JLight* light);

// Makes the lights switched on in the device those of the node's scope.
void applyDeviceLightScope(JNode* node);

// For fixed-function drawing of a node: its lights are switched on and written for the active
// camera and frame.
void prepareDeviceLights(JNode* node);

// Identifies the light set an effect's arrays were last filled from. A new key matches no set.
struct LightSetKey {
    uint64_t serial = 0;
};

// For effect drawing of a node: switches the node's lights on and lets every one write itself into
// the record. With a record limit of 0, nothing is filled and false returned when `key` already
// names the current light set; otherwise the key is updated, and the total count is left in the
// limit. Returns true when the record was filled.
bool fillEffectLightArrays(JNode* node, LightSetKey& key, EffectLightRecord& record);

// The ambient and diffuse light reaching a node (its lights switched on first).
CVector3f getTotalAmbient(JNode* node);
CVector3f getTotalDiffuse(JNode* node);

// Inspection of the engine-wide state.
JNode* currentLightScope();
// The node whose lights are switched on in the device (null: none, or that node is gone).
JNode* currentDeviceScope();
const std::vector<JLight*>& enabledDeviceLights();

// Lends the light operations to the scene graph (lit nodes of clones, scopes of group renders).
// Every light does this when it is made.
void installLightServices();

} // namespace Tk3D
