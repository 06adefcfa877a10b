// Merging placed subsets into one mesh: vertices moved into the data's space, triangles that keep
// their winding under mirroring placements, attribute ids through the subset's material map, and
// the attribute table grown to every id a map names.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/modelgroup/ModelGroupFormat.h"

namespace Tk3D {

// Writes mesh.vertexCount vertices of 44 bytes (kSubsetFVF) to `out`: position by `placement`,
// normal by the transposed inverse and normalised, diffuse colour and first texture pair copied;
// the second texture pair is zero. The mesh's format must have the subset vertex prefix.
void writeSubsetVertices(const CMeshBlock& mesh, const CMatrix& placement, uint8_t* out);

// Writes the mesh's triangles with `baseVertex` added, reversed (i2, i1, i0) when the placement
// mirrors (determinant <= 0), and their attribute ids mapped through `materialMap` (taken modulo
// its size). The map must not be empty and baseVertex + vertexCount must fit 16-bit indices.
void writeSubsetTriangles(const CMeshBlock& mesh, float placementDeterminant, uint32_t baseVertex,
                          const std::vector<uint32_t>& materialMap, uint16_t* indices, uint32_t* attributeIds);

// Grows the table so that every id of the map has an entry; a new entry k draws material k from
// mesh 0 without a lightmap. Existing entries stay as they are.
void growAttributesFor(const std::vector<uint32_t>& materialMap, std::vector<CAttributeRecord>& attributes);

// Attribute ids above this are refused in a material map: the table would need that many entries.
constexpr uint32_t kMaxMappedAttribute = 0xFFFF;

} // namespace Tk3D
