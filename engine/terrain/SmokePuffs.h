// The puffs of a smoke column: twenty camera-facing quads that rise, drift, grow and fade over a
// 40-second cycle, built once per frame into one array that every smoke node draws.
//
// Contracts:
// - Puff i has the age (now + 2000·i) mod 40000 ms, so exactly one puff is younger than 2000 ms.
// - Opacity rises from 0 to 0.8 over the first 2000 ms, then falls as 0.8 − 0.8·t²/1.6e9.
// - A column rises 7.5 units over a cycle (0.0001875 per ms) and drifts about 10 units along x.
// - build() fills 80 vertices (four per puff, farthest puff first), the 20 records and the puff box
//   (grown by 2.92, the largest half-diagonal of a quad). Portable: the device copies vertices().
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/scene/Bounds.h"

namespace Tk3D::Terrain {

constexpr int kSmokePuffCount = 20;
constexpr int kSmokeVertexCount = 4 * kSmokePuffCount;
constexpr int kSmokeTriangleCount = 2 * kSmokePuffCount;
constexpr int32_t kSmokePuffSpacingMs = 2000;
constexpr int32_t kSmokeCycleMs = 40000;
constexpr float kSmokeBoxMargin = 2.92f;

// Position, diffuse colour, one 2-D texture coordinate (XYZ | DIFFUSE | TEX1).
struct CSmokeVertex {
    CVector3f position;
    uint32_t colour = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(CSmokeVertex) == 24);

struct CSmokePuff {
    CVector3f position;
    float depth = 0;
    int32_t age = 0; // milliseconds
};

int32_t smokePuffAge(uint64_t nowMs, int index);
CVector3f smokePuffPosition(int index, int32_t age);
float smokePuffOpacity(int32_t age);
// Black with the opacity in the top byte.
uint32_t smokePuffColour(int32_t age);
float smokePuffHalfSize(int32_t age);

class CSmokePuffBuffer {
public:
    // Builds the frame's puffs at the engine time `nowMs`. `world` is the rendering node's world
    // matrix (depths are taken in its space; null: the positions' own z), `fromCamera` its
    // from-camera matrix (its third row is the view axis; null: (0, 0, 1)).
    void build(uint64_t nowMs, const CMatrix* world, const CMatrix* fromCamera);

    bool isBuilt() const { return m_built; }
    // The terrain's render calls this at the end of each frame.
    void invalidate() { m_built = false; }

    const std::array<CSmokeVertex, kSmokeVertexCount>& vertices() const { return m_vertices; }
    const std::array<CSmokePuff, kSmokePuffCount>& puffs() const { return m_puffs; }
    // Record indices, largest depth first.
    const std::array<int, kSmokePuffCount>& order() const { return m_order; }
    const CBoundingBoxf& box() const { return m_box; }

private:
    std::array<CSmokeVertex, kSmokeVertexCount> m_vertices{};
    std::array<CSmokePuff, kSmokePuffCount> m_puffs{};
    std::array<int, kSmokePuffCount> m_order{};
    CBoundingBoxf m_box;
    bool m_built = false;
};

// The one set shared by every smoke node.
CSmokePuffBuffer& sharedSmokePuffs();

} // namespace Tk3D::Terrain
