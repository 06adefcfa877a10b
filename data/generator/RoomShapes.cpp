/*
 * Builds the rooms' basic geometry and computes the light stored in its vertices. The shapes
 * append to a mesh and reduce to grids, rings and polygons; boxes are six grids, and the lamp
 * fixture is put together from boxes, rings and discs. Texture coordinates are metres divided by
 * the material's repeat, so the materials must be filled in before a shape is added. Baking comes
 * last, once a part's mesh is complete, since it writes one colour for each vertex present. The
 * lamp and table shadow functions supply terms for a room's own light function.
 */
#include "data/generator/RoomShapes.h"

#include <algorithm>
#include <cmath>

#include "data/generator/HallLayout.h"

namespace Tk3D::PoolData {

namespace HL = HallLayout;

void CRoomShapes::panel(CMesh& mesh, const CVector3f& origin, const CVector3f& u, const CVector3f& v,
                        const CVector3f& normal, uint32_t slot, float cell, float u0, float v0) const
{
    const float lu = u.length(), lv = v.length();
    // Rounding up keeps cells no larger than asked: a 1 m side with 0.35 m cells gets 3 cells and
    // 4 vertices. The minimum of 1 avoids dividing by zero for a side without length.
    const int nu = std::max(1, int(std::ceil(lu / cell))), nv = std::max(1, int(std::ceil(lv / cell)));
    const float repeat = m_materials[slot].repeat;
    // Indices are 16 bits wide, so one mesh must stay within 65536 vertices across all the shapes
    // added to it.
    const uint16_t first = uint16_t(mesh.vertices.size());
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            const float s = float(i) / float(nu), t = float(j) / float(nv);
            mesh.vertex({origin + u * s + v * t, normal, (u0 + s * lu) / repeat, (v0 + t * lv) / repeat});
        }
    const auto at = [&](int i, int j) { return uint16_t(first + j * (nu + 1) + i); };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            mesh.triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), normal, slot);
            mesh.triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), normal, slot);
        }
}

void CRoomShapes::box(CMesh& mesh, const CVector3f& lo, const CVector3f& hi, uint32_t slot, float cell) const
{
    // Each coordinate of lo must not exceed that of hi; otherwise the fixed normals below would
    // point into the box.
    const CVector3f d = hi - lo;
    const CVector3f dx(d.x, 0, 0), dy(0, d.y, 0), dz(0, 0, d.z);
    const CVector3f top(lo.x, hi.y, lo.z);
    // Top and bottom pass the same two sides and differ in origin and normal, so the normal alone
    // tells which way each one faces.
    panel(mesh, top, dx, dz, {0, 1, 0}, slot, cell);
    panel(mesh, lo, dx, dz, {0, -1, 0}, slot, cell);
    panel(mesh, top, dx, dy * -1.0f, {0, 0, -1}, slot, cell);
    panel(mesh, top + dz, dx, dy * -1.0f, {0, 0, 1}, slot, cell);
    panel(mesh, top, dz, dy * -1.0f, {-1, 0, 0}, slot, cell);
    panel(mesh, top + dx, dz, dy * -1.0f, {1, 0, 0}, slot, cell);
}

void CRoomShapes::frustum(CMesh& mesh, const CVector3f& centre, float r0, float y0, float r1, float y1, int sides,
                          bool outward, uint32_t slot) const
{
    const float h = y1 - y0, dr = r0 - r1;
    const uint16_t first = uint16_t(mesh.vertices.size());
    const float repeat = m_materials[slot].repeat;
    // The first pair of vertices is repeated at the full turn, so that u can run on to its end
    // value instead of jumping back to 0 in the last quad.
    for (int i = 0; i <= sides; ++i) {
        const float a = 2 * kPi * float(i) / float(sides);
        const float c = std::cos(a), s = std::sin(a);
        // This is perpendicular to the slope for y1 above y0: with r0 = 2, r1 = 1 and a height of
        // 1 it is (c, 1, s) before normalizing, leaning upwards as the ring narrows.
        CVector3f n = CVector3f(c * h, dr, s * h).normalized();
        if (!outward)
            n = n * -1.0f;
        // Both circles take u from r0, so the image's columns follow the slope and are squeezed
        // where r1 is smaller.
        const float u = float(i) / float(sides) * 2 * kPi * r0 / repeat;
        mesh.vertex({centre + CVector3f(r0 * c, y0, r0 * s), n, u, 0});
        mesh.vertex({centre + CVector3f(r1 * c, y1, r1 * s), n, u, std::hypot(h, dr) / repeat});
    }
    for (int i = 0; i < sides; ++i) {
        const float mid = 2 * kPi * (float(i) + 0.5f) / float(sides);
        CVector3f n = CVector3f(std::cos(mid) * h, dr, std::sin(mid) * h);
        if (!outward)
            n = n * -1.0f;
        // Vertices were added in pairs, first circle then second: a and b belong to this side's
        // start, c and d to its end.
        const uint16_t a = uint16_t(first + 2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
        mesh.triangle(a, c, d, n, slot);
        mesh.triangle(a, d, b, n, slot);
    }
}

void CRoomShapes::disc(CMesh& mesh, const CVector3f& centre, float r, int sides, bool up, uint32_t slot) const
{
    std::vector<CVector3f> corners;
    for (int i = 0; i < sides; ++i) {
        const float a = 2 * kPi * float(i) / float(sides);
        corners.push_back(centre + CVector3f(r * std::cos(a), 0, r * std::sin(a)));
    }
    // Taken before the polygon is added, so that the loop below remaps just the new vertices,
    // measuring the image from the disc's centre.
    const uint16_t first = uint16_t(mesh.vertices.size());
    mesh.flatPolygon(corners, {0, up ? 1.0f : -1.0f, 0}, slot);
    for (size_t i = first; i < mesh.vertices.size(); ++i) {
        mesh.vertices[i].u = (mesh.vertices[i].position.x - centre.x) / m_materials[slot].repeat;
        mesh.vertices[i].v = (mesh.vertices[i].position.z - centre.z) / m_materials[slot].repeat;
    }
}

void CRoomShapes::lampFixture(CMesh& canopy, float rodTop, float barHalfWidth, const CFixtureSlots& slots) const
{
    const float f = HL::kFloorBelowCloth;
    // Half the spread of the evenly spaced lamps plus 0.35 m: with three lamps, one spacing plus
    // 0.35.
    const float barY = f + HL::kCanopyHeight, reach = HL::kLampSpacing * (HL::kLampCount - 1) / 2 + 0.35f;
    box(canopy, {-barHalfWidth, barY, -reach}, {barHalfWidth, barY + 0.06f, reach}, slots.bar, 0.3f);
    for (float z : {-reach + 0.25f, reach - 0.25f})
        box(canopy, {-0.006f, barY + 0.06f, z - 0.006f}, {0.006f, rodTop, z + 0.006f}, slots.metal, 0.5f);
    for (int i = 0; i < HL::kLampCount; ++i) {
        CVector3f c = HL::lampCentre(i);
        c.y += f;
        const float top = c.y + HL::kShadeDepth;
        box(canopy, {-0.008f, top, c.z - 0.008f}, {0.008f, barY, c.z + 0.008f}, slots.metal, 0.5f);
        const CVector3f axis(0, 0, c.z);
        // The same ring is added twice, facing out in enamel and facing in with the glowing
        // lining, so each side has its own material.
        frustum(canopy, axis, HL::kShadeRadius, c.y, HL::kShadeTopRadius, top, 28, true, slots.shade);
        frustum(canopy, axis, HL::kShadeRadius, c.y, HL::kShadeTopRadius, top, 28, false, slots.glow);
        disc(canopy, {0, top, c.z}, HL::kShadeTopRadius, 16, true, slots.shade);
        // The lining lies 1 mm under the top so that the two discs don't share a plane.
        disc(canopy, {0, top - 0.001f, c.z}, HL::kShadeTopRadius, 16, false, slots.glow);
        // The rim: a narrow band lit by the bulb.
        frustum(canopy, axis, HL::kShadeRadius + 0.004f, c.y - 0.012f, HL::kShadeRadius + 0.004f, c.y + 0.004f, 28,
                true, slots.glow);
        box(canopy, {-0.035f, top - 0.1f, c.z - 0.035f}, {0.035f, top - 0.02f, c.z + 0.035f}, slots.glow, 0.5f);
    }
}

namespace {

uint32_t packLight(const CVector3f& light)
{
    // A light of 1 gives 127.5 + 0.5, stored as 128; light of 2 or more is cut to 255, and
    // negative light to 0.
    const auto channel = [](float v) { return uint32_t(std::clamp(v * 0.5f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000u | channel(light.x) << 16 | channel(light.y) << 8 | channel(light.z);
}

} // namespace

void bakeRoomLight(const std::vector<CHallMaterial>& materials, const RoomLightFunction& light, CHallMesh& part)
{
    std::vector<uint32_t> slotOf(part.mesh.vertices.size(), 0);
    for (size_t t = 0; t < part.mesh.triangleCount(); ++t)
        for (int k = 0; k < 3; ++k)
            slotOf[part.mesh.indices[3 * t + k]] = part.mesh.materials[t];
    part.light.resize(part.mesh.vertices.size());
    for (size_t i = 0; i < part.mesh.vertices.size(); ++i) {
        const CMeshVertex& v = part.mesh.vertices[i];
        part.light[i] = materials[slotOf[i]].glows ? 0xFFFFF4DCu : packLight(light(v.position, v.normal, slotOf[i]));
    }
}

void addLampLight(CVector3f& light, const CVector3f& position, const CVector3f& normal, float shadow)
{
    const CVector3f lampColour(HL::kLampColour[0], HL::kLampColour[1], HL::kLampColour[2]);
    for (int i = 0; i < HL::kLampCount; ++i) {
        CVector3f lamp = HL::lampLightPosition(i);
        lamp.y += HL::kFloorBelowCloth;
        const CVector3f d = lamp - position;
        const float distance = d.length();
        // A point at the lamp itself has no direction to it, and the division below would fail.
        if (distance < 1e-4f)
            continue;
        const CVector3f l = d * (1.0f / distance);
        const float facing = std::max(0.0f, normal.dot(l));
        const float down = l.y; // the cosine of the angle off the lamp's axis, seen from the lamp
        // kLampSpill is the least factor, so surfaces outside the cone that face the lamp still
        // get some light.
        const float cone = std::max(roomSmoothStep(HL::kLampConeEdge, HL::kLampConeFull, down), HL::kLampSpill);
        const float fallOff = 1.0f / (HL::kLampAttenuation[0] + HL::kLampAttenuation[1] * distance +
                                      HL::kLampAttenuation[2] * distance * distance);
        light = light + lampColour * (facing * cone * fallOff * (1.0f - shadow));
    }
}

float tableShadowOnFloor(float x, float z)
{
    constexpr float kHalfX = 0.8f, kHalfZ = 1.44f, kSoft = 0.35f;
    const float ox = std::abs(x) - kHalfX, oz = std::abs(z) - kHalfZ;
    const float outside = std::sqrt(std::max(ox, 0.0f) * std::max(ox, 0.0f) + std::max(oz, 0.0f) * std::max(oz, 0.0f));
    // Under the table both offsets are negative, and the larger one is the distance to the nearest
    // edge. The centre gives -0.8 and the full 0.85, the edge at x = 0.8 gives 0 and 0.425, and x
    // = 1.15 gives 0.35 and no shadow.
    const float inside = std::max(ox, oz);
    return 0.85f * (1 - roomSmoothStep(-kSoft, kSoft, outside > 0 ? outside : inside));
}

float roomSmoothStep(float edge0, float edge1, float x)
{
    // The edges must differ, as their difference is the divisor. A quarter of the way gives 0.0625
    // * 2.5, about 0.156.
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

} // namespace Tk3D::PoolData
