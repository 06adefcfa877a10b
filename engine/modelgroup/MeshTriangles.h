// The triangles of mesh blocks as plain corner positions, for code that needs the shape of static
// scenery without a device (the physics world builds the table's collision from them).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/modelgroup/ModelGroupFormat.h"

namespace Tk3D {

// The position of vertex v (below mesh.vertexCount): the first three floats of the vertex.
CVector3f meshPosition(const CMeshBlock& mesh, uint32_t v);

// Appends three corners per triangle of the mesh, each position moved by `placement`. A mirroring
// placement (negative determinant) appends the corners in reverse order, so that every triangle
// keeps its outward winding.
void appendMeshTriangles(const CMeshBlock& mesh, const CMatrix& placement, std::vector<CVector3f>& corners);

} // namespace Tk3D
