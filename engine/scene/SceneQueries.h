// Engine-wide state of scene queries (picking, point and collision queries, event dispatch) and the
// services that other modules lend to the scene graph. Main thread only.
#pragma once

#include "engine/core/JClass.h"
#include "engine/core/Math.h"
#include "engine/scene/Bounds.h"

namespace Tk3D {

class JCollisionObject;
class JNode;

struct CSceneQueries {
    unsigned long pickMask = 0;            // picking visits nodes whose mask 2 shares a bit with it
    JNode* pickResult = nullptr;           // the first node hit by the last pick
    unsigned long eventMask = 0;           // non-zero only while an event is being dispatched
    CVector3f eventFrom, eventTo;          // the event segment in world space
    JNode* eventHit = nullptr;             // the node that reported itself hit by the last event
    JPtr<JBoundingPolytope> queryPolytope; // set by collision queries for their duration
    JNode* excludedNode = nullptr;         // never set by the engine
    unsigned long childFilterMask = 0;     // never set by the engine
    unsigned long collisionMask = 0;       // compared with node mask 2 by point queries and the node
                                           // pair test; 0 leaves the pair test unfiltered
};

CSceneQueries& sceneQueries();

// Dispatches one event: saves the event mask and segment, sets them to the event's, clears the
// hit node, calls the target's fireHandler and restores the saved mask and segment (also when the
// handler throws). Returns the handler's result (non-zero: handled); a node that reports itself
// hit (a hit area) is left in eventHit.
int dispatchEvent(JNode* target, unsigned long mask, const CVector3f& from, const CVector3f& to);

// Services of modules built on the scene graph, installed by those modules at start-up. Each may be
// null, in which case the scene graph does without it.
struct CSceneServices {
    // Adds `node` to the lit nodes of `light` (lighting).
    void (*addLitNode)(JNode* light, JNode* node) = nullptr;
    // Effect-path and fixed-function light scopes around a subtree (lighting).
    void (*pushLightScope)(JNode* node) = nullptr;
    void (*popLightScope)(JNode* node) = nullptr;
    void (*enableDeviceLights)(JNode* node) = nullptr;
    void (*disableDeviceLights)(JNode* node) = nullptr;
    // The pairwise test of two collision objects (collision); non-zero for a collision.
    int (*collide)(JCollisionObject* a, JCollisionObject* b) = nullptr;
};

CSceneServices& sceneServices();

// Enters a node's light scope for the drawing of it or its subtree and leaves it again, also when
// the drawing throws: the effect-path scope (effects true) or the fixed-function one. Without the
// lighting services it does nothing.
class CLightScope {
public:
    explicit CLightScope(JNode* node, bool effects = true) : m_node(node), m_effects(effects)
    {
        const CSceneServices& s = sceneServices();
        if (auto enter = m_effects ? s.pushLightScope : s.enableDeviceLights)
            enter(m_node);
    }
    ~CLightScope()
    {
        const CSceneServices& s = sceneServices();
        if (auto leave = m_effects ? s.popLightScope : s.disableDeviceLights)
            leave(m_node);
    }
    CLightScope(const CLightScope&) = delete;
    CLightScope& operator=(const CLightScope&) = delete;

private:
    JNode* m_node;
    bool m_effects;
};

} // namespace Tk3D
