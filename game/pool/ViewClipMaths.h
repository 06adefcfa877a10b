// How far out the camera's near plane may move, and whether the room's canopy hides the table
// from the camera: both from the table's box, free of the world.
#pragma once

#include <vector>

#include "engine/collision/PolygonMesh.h"
#include "engine/core/Math.h"
#include "engine/scene/Bounds.h"

namespace Tk3D {

// The table's box with its top raised to max(r, top + 2r): where balls and the cue tip may be.
CBoundingBoxf raisedTableBox(const CBoundingBoxf& tableBox, float ballRadius);

// Finds the near plane distance; keeps its clipping buffers between frames.
class CNearPlaneFinder {
public:
    // The near plane for a camera at `cameraPosition` (world) with `worldToCamera`: 0.01 when the
    // camera lies inside the raised table box; otherwise the raised box is clipped by the first
    // four of `frustumPlanes` (camera space: left, right, bottom, top; near and far unused) and n is
    // the distance from the camera to the nearest remaining corner (0 when none remains). The
    // result is n - cueLength when above 0.01, else 0.01.
    float nearPlane(const CBoundingBoxf& tableBox, float ballRadius, float cueLength, const CVector3f& cameraPosition,
                    const CMatrix& worldToCamera, const std::vector<CVector4f>& frustumPlanes);

private:
    PolygonMesh m_meshes[2];
};

inline constexpr float kMinNearPlane = 0.01f;

// Whether the canopy (its world box) hides the table from a camera at c: only with the camera at
// or above the canopy's underside H, when c lies inside all four slanted walls that join the
// canopy's edges to the far edges of the table top T, widened by t = (c.y - H) / (H - T).
bool canopyHidesTable(const CBoundingBoxf& canopyBox, const CBoundingBoxf& tableBox, const CVector3f& c);

} // namespace Tk3D
