/*
 * Works out two view questions from boxes alone: how far the near plane may move out without
 * cutting the table, balls or cue, and whether the canopy blocks the view. The near plane search
 * clips the raised table box to the view and measures what is left.
 */
#include "game/pool/ViewClipMaths.h"

#include <algorithm>
#include <cfloat>

namespace Tk3D {

CBoundingBoxf raisedTableBox(const CBoundingBoxf& tableBox, float ballRadius)
{
    CBoundingBoxf box = tableBox;
    box.max.y = std::max(ballRadius, tableBox.max.y + 2 * ballRadius);
    return box;
}

float CNearPlaneFinder::nearPlane(const CBoundingBoxf& tableBox, float ballRadius, float cueLength,
                                  const CVector3f& cameraPosition, const CMatrix& worldToCamera,
                                  const std::vector<CVector4f>& frustumPlanes)
{
    const CBoundingBoxf box = raisedTableBox(tableBox, ballRadius);
    float n = 0;
    if (!box.contains(cameraPosition)) {
        makeBoxPolygonMesh(box, m_meshes[0]);
        // In camera space the camera is the origin, so a point's length is its distance, and the
        // planes apply directly.
        for (CVector3f& p : m_meshes[0].points)
            p = worldToCamera.transformCoord(p);
        int current = 0;
        for (size_t i = 0; i < std::min<size_t>(4, frustumPlanes.size()); ++i) {
            // The meshes swap roles because each clip reads one and writes the other; current
            // names the latest result.
            clipMeshByPlane(m_meshes[current], frustumPlanes[i], m_meshes[1 - current]);
            current = 1 - current;
        }
        float nearest = FLT_MAX;
        for (const CVector3f& p : m_meshes[current].points)
            nearest = std::min(nearest, p.length());
        n = nearest == FLT_MAX ? 0 : nearest;
    }
    // A corner at 2.0 and a cue of 1.55 give 0.45; a corner at 1.2 gives the minimum.
    const float plane = n - cueLength;
    return plane > kMinNearPlane ? plane : kMinNearPlane;
}

bool canopyHidesTable(const CBoundingBoxf& canopyBox, const CBoundingBoxf& tableBox, const CVector3f& c)
{
    const float H = canopyBox.min.y, T = tableBox.max.y;
    if (c.y < H)
        return false;
    // The canopy's underside must lie above the table top, or the divisor is not positive.
    const float t = (c.y - H) / (H - T);
    return canopyBox.min.x - (tableBox.max.x - canopyBox.min.x) * t < c.x &&
           canopyBox.max.x - (tableBox.min.x - canopyBox.max.x) * t > c.x &&
           canopyBox.min.z - (tableBox.max.z - canopyBox.min.z) * t < c.z &&
           canopyBox.max.z - (tableBox.min.z - canopyBox.max.z) * t > c.z;
}

} // namespace Tk3D
