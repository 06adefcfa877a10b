// Engine-wide render statistics counters. Drawing code increases them; whoever shows them resets
// all of them afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace Tk3D {

struct RenderStats {
    int32_t drawCalls = 0;        // dr
    int32_t primitives = 0;       // prim
    int32_t vertices = 0;         // vert
    int32_t subsetPrimitives = 0; // tprim
    int32_t subsetVertices = 0;   // tvert
    int32_t streamChanges = 0;    // setGeom
    int32_t textureChanges = 0;   // setTex
    int32_t passes = 0;           // shadr
    int32_t deviceLights = 0;     // ltD3D (highest number enabled at once)
    int32_t effectLights = 0;     // ltFX (highest number handed to one effect)
    int32_t sounds = 0;           // snds

    void reset() { *this = RenderStats(); }
};

RenderStats& renderStats();

std::string formatRenderStats();

} // namespace Tk3D
