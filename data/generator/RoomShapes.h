// The shapes the rooms (RoomHall.h) are built of, in metres: gridded panels (so that the light
// baked into their vertices has places to change), boxes, rings, discs and the lamp fixture over
// the table, each mapped with its material's image at the material's repeat; and the bake of a
// light function into a part's vertex colours (stored at half intensity: 0x80 is full light).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "data/generator/RoomHall.h"

namespace Tk3D::PoolData {

class CRoomShapes {
public:
    explicit CRoomShapes(const std::vector<CHallMaterial>& materials) : m_materials(materials) {}

    // A grid over origin + s u + t v (s, t in 0..1) facing `normal`, in cells of about `cell`
    // metres; the image runs along u and v from (u0, v0) metres.
    void panel(CMesh& mesh, const CVector3f& origin, const CVector3f& u, const CVector3f& v, const CVector3f& normal,
               uint32_t slot, float cell = 0.35f, float u0 = 0, float v0 = 0) const;
    // A box from lo to hi, faces outward; its sides' images run down from the top.
    void box(CMesh& mesh, const CVector3f& lo, const CVector3f& hi, uint32_t slot, float cell = 0.35f) const;
    // A ring of `sides` quads between two circles about the vertical through `centre`: radius r0
    // at height y0 and r1 at y1, facing out (or in).
    void frustum(CMesh& mesh, const CVector3f& centre, float r0, float y0, float r1, float y1, int sides, bool outward,
                 uint32_t slot) const;
    // A flat disc of the plane y about `centre`, facing up or down.
    void disc(CMesh& mesh, const CVector3f& centre, float r, int sides, bool up, uint32_t slot) const;

    // The lamp fixture of HallLayout.h, the floor at y = 0: a bar along the table over the shades,
    // hung by two rods up to `rodTop`, the stems and the three shades with their glowing linings,
    // tops, rims and bulbs.
    struct CFixtureSlots {
        uint32_t bar, metal, shade, glow;
    };
    void lampFixture(CMesh& canopy, float rodTop, float barHalfWidth, const CFixtureSlots& slots) const;

private:
    const std::vector<CHallMaterial>& m_materials;
};

// The light (r, g, b; 1 is full light) that reaches a vertex of the given material slot.
using RoomLightFunction = std::function<CVector3f(const CVector3f& position, const CVector3f& normal, uint32_t slot)>;

// One vertex colour per vertex of the part: the light of its triangle's slot packed at half
// intensity, or full light (0xFFFFF4DC) for a glowing slot.
void bakeRoomLight(const std::vector<CHallMaterial>& materials, const RoomLightFunction& light, CHallMesh& part);

// Adds to `light` the light of the fixture's three lamps (HallLayout.h) that reaches a point of a
// room (its floor at y = 0) with the given normal; `shadow` (0..1) is the part the table takes away.
void addLampLight(CVector3f& light, const CVector3f& position, const CVector3f& normal, float shadow);

// How much of the floor's light the table takes away at (x, z) of the floor: its top and apron
// shade the floor under it, softly towards its edges (0 to 0.85).
float tableShadowOnFloor(float x, float z);

// 0 below edge0, 1 above edge1, smooth between.
float roomSmoothStep(float edge0, float edge1, float x);

} // namespace Tk3D::PoolData
