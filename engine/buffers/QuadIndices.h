// The contents of the shared quad index buffer: two triangles per quad over four vertices each.
#pragma once

#include <cstdint>
#include <optional>

namespace Tk3D {

constexpr uint32_t kQuadCapacityStep = 4096;
// Quad 16383's last vertex is 65535, the largest 16-bit index.
constexpr uint32_t kMaxQuads = 16384;

// The capacity that holds `quads`: the next multiple of the step. Empty above kMaxQuads.
std::optional<uint32_t> quadCapacityFor(uint32_t quads);

// Writes 6 indices per quad (4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3) for quads 0..quads-1.
void fillQuadIndices(uint16_t* out, uint32_t quads);

} // namespace Tk3D
