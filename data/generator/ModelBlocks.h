// Generator meshes as model-group data blocks: one mesh block, one attribute per material slot.
#pragma once

#include <cstdint>
#include <vector>

#include "data/generator/MeshData.h"

namespace Tk3D::PoolData {

// Vertex formats of the blocks: position and normal, and the same with one texture pair.
inline constexpr uint32_t kPositionNormal = 0x012, kPositionNormalTexture = 0x112;
// Position, normal, a colour and one texture pair.
inline constexpr uint32_t kPositionNormalColourTexture = 0x152;

// The block of `mesh` with vertices of `fvf` (one of the two above) and `materialSlots`
// attributes, attribute i drawing with material i of its model group.
std::vector<uint8_t> modelGroupBlock(const CMesh& mesh, uint32_t fvf, uint32_t materialSlots);
// The same with kPositionNormalColourTexture vertices, `colours` holding one 0xAARRGGBB per vertex
// (std::invalid_argument when the counts differ).
std::vector<uint8_t> modelGroupBlock(const CMesh& mesh, const std::vector<uint32_t>& colours, uint32_t materialSlots);

} // namespace Tk3D::PoolData
