/*
 * Holds the engine's global state: the frame clock, the render counters with their one-line text
 * form, and the current world transform owner. The clock and counters are created on first use, so
 * callers in other static initialisers can rely on them.
 */
#include <cstdio>

#include "engine/core/Clock.h"
#include "engine/core/RenderStats.h"

namespace Tk3D {

CClock& frameClock()
{
    // Never destroyed: time-driven values may unlink from it during static destruction.
    static CClock* clock = new CClock;
    return *clock;
}

RenderStats& renderStats()
{
    static RenderStats stats;
    return stats;
}

std::string formatRenderStats()
{
    const RenderStats& s = renderStats();
    char text[256];
    // The arguments must keep the order of the labels; snprintf cuts text beyond 255 characters
    // instead of overrunning the buffer.
    std::snprintf(text, sizeof text,
                  "dr: %d, prim: %d, vert: %d, tprim: %d, tvert: %d, setGeom: %d, setTex: %d, shadr: %d, "
                  "ltD3D: %d, ltFX: %d, snds: %d",
                  s.drawCalls, s.primitives, s.vertices, s.subsetPrimitives, s.subsetVertices, s.streamChanges,
                  s.textureChanges, s.passes, s.deviceLights, s.effectLights, s.sounds);
    return text;
}

} // namespace Tk3D

#include "engine/core/WorldTransform.h"

namespace Tk3D {

namespace {
// Only an identity to compare: it is never dereferenced here and keeps no object alive.
const void* g_worldTransformOwner = kNoWorldTransformOwner;
}

const void* getWorldTransformOwner()
{
    return g_worldTransformOwner;
}

void setWorldTransformOwner(const void* owner)
{
    g_worldTransformOwner = owner;
}

} // namespace Tk3D
