#include "data/generator/RoomTerrace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/generator/HallLayout.h"
#include "data/generator/RoomShapes.h"

namespace Tk3D::PoolData {

namespace {

namespace HL = HallLayout;

constexpr float kDegree = kPi / 180.0f;

enum TerraceSlot : uint32_t {
    kTerraceFloor,
    kTerraceStone,
    kTerraceWall,
    kTerraceTimber,
    kTerraceIron,
    kTerracePot,
    kTerraceLeaves,
    kTerraceGlass,
    kTerraceShade,
    kTerraceGlow,
    kTerraceMetal,
    kTerraceSlotCount
};

std::vector<CHallMaterial> terraceMaterials()
{
    std::vector<CHallMaterial> m(kTerraceSlotCount);
    m[kTerraceFloor] = {"Paving", "room_tex\\terrace_paving.tga", 1.2f, false};
    m[kTerraceStone] = {"Stone", "room_tex\\limestone.tga", 1.0f, false};
    m[kTerraceWall] = {"Render", "room_tex\\render_ochre.tga", 1.5f, false};
    m[kTerraceTimber] = {"Timber", "room_tex\\dark_wood.tga", 0.6f, false};
    m[kTerraceIron] = {"Iron", "room_tex\\iron.tga", 0.5f, false};
    m[kTerracePot] = {"Terracotta", "room_tex\\terracotta.tga", 0.5f, false};
    m[kTerraceLeaves] = {"Leaves", "room_tex\\foliage.tga", 0.6f, false};
    m[kTerraceGlass] = {"Glass", "room_tex\\glass.tga", 1.0f, false};
    m[kTerraceShade] = {"Shade", "room_tex\\shade_green.tga", 0.5f, false};
    m[kTerraceGlow] = {"Glow", "room_tex\\shade_glow.tga", 0.5f, true};
    m[kTerraceMetal] = {"Metal", "room_tex\\brass.tga", 0.5f, false};
    return m;
}

// The railing: a kerb along the edge, iron posts, a top and a middle rail, and thin bars.
constexpr float kKerbHeight = 0.22f, kKerbDepth = 0.25f, kRailTop = 1.0f;
// The house's wall at the -z end.
constexpr float kHouseHeight = 3.4f;
// The timber frame that carries the lamps (terraceLampFrame): posts at (+-kFrameX, +-kFrameZ), and a
// beam between each pair under which the fixture's rods end. A turn's view behind the cue ball at
// the match's zoom (2 m) puts the camera's eye at most 2 m out from the cue ball and 2 m above it,
// whatever its pitch: the posts' inner faces stand over 2 m beyond where a ball's centre can lie
// beside the table's long axis (on the wider carom table), the beams' undersides 2.14 m above the
// cloth.
constexpr float kFrameX = 2.8f, kFrameZ = 1.05f, kPostHalf = 0.045f, kBeamBottom = 2.9f, kBeamTop = 3.02f;
// The table's top, for its shadow in the low sun: its half sides and height above the floor.
constexpr float kTableHalfX = 0.8f, kTableHalfZ = 1.45f, kTableTop = HL::kFloorBelowCloth + 0.05f;

// Colours of the evening light (1 is full light).
const CVector3f kSkyAmbient(0.34f, 0.35f, 0.42f);
const CVector3f kSunColour(1.25f, 0.8f, 0.5f);

class CTerraceBuilder : private CRoomShapes {
public:
    explicit CTerraceBuilder(CHallModel& model) : CRoomShapes(model.materials), m_model(model) {}

    void build()
    {
        const float w = kTerraceHalfWidth, l = kTerraceHalfLength;
        m_model.halfWidth = w;
        m_model.halfLength = l;
        m_model.height = kHouseHeight;
        CMesh& shell = m_model.shell.mesh;

        panel(shell, {-w, 0, -l}, {2 * w, 0, 0}, {0, 0, 2 * l}, {0, 1, 0}, kTerraceFloor, 0.3f);
        // The three open edges, each with its kerb, railing and the wall down to the sea.
        edge({w, 0, -l}, {0, 0, 2 * l}, {-1, 0, 0});
        edge({-w, 0, l}, {0, 0, -2 * l}, {1, 0, 0});
        edge({w, 0, l}, {-2 * w, 0, 0}, {0, 0, -1});
        house();
        for (const CVector3f& at : {CVector3f(w - 0.55f, 0, l - 0.55f), CVector3f(-w + 0.55f, 0, l - 0.55f),
                                    CVector3f(w - 0.55f, 0, -l + 0.8f), CVector3f(-w + 0.55f, 0, -l + 0.8f)})
            pottedShrub(at);
        lampFrame();

        // The sea: one surface under the terrace out to the camera's far plane.
        const float y = -kTerraceSeaDepth, r = kTerraceSeaReach;
        m_model.water.quad({-r, y, -r}, {r, y, -r}, {r, y, r}, {-r, y, r}, {0, 1, 0}, 0);
    }

private:
    // A box between two corners given in any order.
    void block(const CVector3f& a, const CVector3f& b, uint32_t slot, float cell = 0.35f)
    {
        box(m_model.shell.mesh, {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
            {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}, slot, cell);
    }

    // One open edge from `start` along `along`, `inward` pointing onto the terrace.
    void edge(const CVector3f& start, const CVector3f& along, const CVector3f& inward)
    {
        const CVector3f outward = inward * -1.0f, up(0, 1, 0);
        const float length = along.length();
        const CVector3f dir = along * (1.0f / length);
        block(start, start + along + inward * kKerbDepth + up * kKerbHeight, kTerraceStone);
        // The terrace's wall, down to the sea.
        panel(m_model.shell.mesh, start + along, along * -1.0f, up * -kTerraceSeaDepth, outward, kTerraceStone, 2.0f);
        // Posts about every 1.2 m, bars between them, two rails along the top and the middle.
        const CVector3f line = start + inward * (kKerbDepth * 0.5f);
        const int posts = int(std::ceil(length / 1.2f));
        for (int i = 0; i <= posts; ++i) {
            const CVector3f at = line + dir * (length * float(i) / float(posts));
            block(at + CVector3f(-0.025f, kKerbHeight, -0.025f), at + CVector3f(0.025f, kRailTop, 0.025f), kTerraceIron,
                  1.0f);
        }
        const CVector3f side = inward * 0.025f;
        block(line - side + up * (kRailTop - 0.05f), line + along + side + up * kRailTop, kTerraceIron, 1.0f);
        block(line - side * 0.6f + up * 0.52f, line + along + side * 0.6f + up * 0.55f, kTerraceIron, 1.0f);
        const int bars = int(length / 0.13f);
        for (int i = 1; i < bars; ++i) {
            const CVector3f at = line + dir * (length * float(i) / float(bars));
            block(at + CVector3f(-0.008f, kKerbHeight, -0.008f), at + CVector3f(0.008f, kRailTop - 0.05f, 0.008f),
                  kTerraceIron, 1.0f);
        }
    }

    // The house at the -z end: its wall with a glazed door and two windows, and a stone cornice.
    void house()
    {
        CMesh& shell = m_model.shell.mesh;
        const float w = kTerraceHalfWidth, z = -kTerraceHalfLength;
        const CVector3f front(0, 0, 1);
        panel(shell, {-w, kHouseHeight, z}, {2 * w, 0, 0}, {0, -kHouseHeight, 0}, front, kTerraceWall, 0.4f);
        block({-w - 0.05f, kHouseHeight - 0.18f, z}, {w + 0.05f, kHouseHeight, z + 0.16f}, kTerraceStone);
        block({-w, 0, z}, {w, 0.12f, z + 0.03f}, kTerraceStone);
        // Openings: x from, x to, sill, head.
        const float openings[3][4] = {{-1.5f, -0.3f, 0.0f, 2.3f}, {-3.0f, -2.2f, 0.9f, 2.3f}, {1.2f, 2.0f, 0.9f, 2.3f}};
        for (const auto& o : openings) {
            const float x0 = o[0], x1 = o[1], y0 = o[2], y1 = o[3], g = z + 0.006f;
            panel(shell, {x0, y1, g}, {x1 - x0, 0, 0}, {0, y0 - y1, 0}, front, kTerraceGlass, 0.3f);
            const float f = 0.06f;
            block({x0 - f, y0, g}, {x0, y1 + f, g + 0.05f}, kTerraceTimber, 1.0f);
            block({x1, y0, g}, {x1 + f, y1 + f, g + 0.05f}, kTerraceTimber, 1.0f);
            block({x0, y1, g}, {x1, y1 + f, g + 0.05f}, kTerraceTimber, 1.0f);
            block({(x0 + x1) / 2 - 0.02f, y0, g}, {(x0 + x1) / 2 + 0.02f, y1, g + 0.04f}, kTerraceTimber, 1.0f);
            block({x0, (y0 + y1) / 2 + 0.2f, g}, {x1, (y0 + y1) / 2 + 0.24f, g + 0.04f}, kTerraceTimber, 1.0f);
            if (y0 > 0)
                block({x0 - 0.1f, y0 - 0.05f, z}, {x1 + 0.1f, y0, z + 0.12f}, kTerraceStone, 1.0f);
        }
    }

    // A terracotta pot with a round shrub in it.
    void pottedShrub(const CVector3f& at)
    {
        CMesh& shell = m_model.shell.mesh;
        frustum(shell, at, 0.24f, 0.0f, 0.31f, 0.5f, 16, true, kTerracePot);
        frustum(shell, at, 0.31f, 0.5f, 0.33f, 0.55f, 16, true, kTerracePot);
        constexpr int kRings = 6;
        for (int k = 0; k < kRings; ++k) {
            const float a0 = kPi * float(k) / kRings, a1 = kPi * float(k + 1) / kRings;
            const float r0 = 0.42f * std::sin(a0), r1 = 0.42f * std::sin(a1);
            const float y0 = 0.95f - 0.45f * std::cos(a0), y1 = 0.95f - 0.45f * std::cos(a1);
            frustum(shell, at, std::max(r0, 0.01f), y0, std::max(r1, 0.01f), y1, 12, true, kTerraceLeaves);
        }
    }

    // The timber frame and the lamp fixture hung from its beams.
    void lampFrame()
    {
        for (const auto& [lo, hi] : terraceLampFrame())
            block(lo, hi, kTerraceTimber, 0.5f);
        lampFixture(m_model.canopy.mesh, kBeamBottom, 0.03f,
                    {kTerraceMetal, kTerraceMetal, kTerraceShade, kTerraceGlow});
    }

    CHallModel& m_model;
};

} // namespace

std::vector<std::pair<CVector3f, CVector3f>> terraceLampFrame()
{
    std::vector<std::pair<CVector3f, CVector3f>> pieces;
    for (float z : {-kFrameZ, kFrameZ})
        for (float x : {-kFrameX, kFrameX})
            pieces.push_back({{x - kPostHalf, 0, z - kPostHalf}, {x + kPostHalf, kBeamTop, z + kPostHalf}});
    for (float z : {-kFrameZ, kFrameZ})
        pieces.push_back({{-kFrameX - 0.12f, kBeamBottom, z - 0.04f}, {kFrameX + 0.12f, kBeamTop, z + 0.04f}});
    return pieces;
}

CVector3f terraceSunDirection()
{
    // The sky's sun stands at (-sin a, cos a, 0) in the sky's frame, which the description turns
    // about the vertical by the sky angle.
    const float a = kTerraceSunAngle * kDegree, h = kTerraceSkyTurn * kDegree;
    return CVector3f(-std::sin(a) * std::cos(h), std::cos(a), std::sin(a) * std::sin(h));
}

CVector3f terraceLightAt(const CVector3f& position, const CVector3f& normal)
{
    const bool onFloor = normal.y > 0.9f && std::abs(position.y) < 0.01f;
    const float under = onFloor ? tableShadowOnFloor(position.x, position.z) : 0.0f;
    // The open sky, brightest on what faces up.
    CVector3f light = kSkyAmbient * ((0.75f + 0.25f * std::max(normal.y, 0.0f)) * (1.0f - 0.6f * under));

    // The low sun, unless the table's top stands between: its long shadow on the paving.
    const CVector3f sun = terraceSunDirection();
    const float facing = std::max(0.0f, normal.dot(sun));
    float lit = 1.0f - under;
    if (position.y < kTableTop && position.y >= -0.01f) {
        const float t = (kTableTop - position.y) / sun.y;
        const float x = position.x + sun.x * t, z = position.z + sun.z * t;
        const float outside = std::max(std::abs(x) - kTableHalfX, std::abs(z) - kTableHalfZ);
        lit = std::min(lit, roomSmoothStep(-0.15f, 0.15f, outside));
    }
    light = light + kSunColour * (facing * lit);

    addLampLight(light, position, normal, under);
    return light;
}

CHallModel buildTerrace()
{
    CHallModel model;
    model.materials = terraceMaterials();
    CTerraceBuilder builder(model);
    builder.build();
    const RoomLightFunction light = [](const CVector3f& position, const CVector3f& normal, uint32_t slot) {
        CVector3f l = terraceLightAt(position, normal);
        if (slot == kTerraceShade) // the bulb through the glass
            l = l + CVector3f(0.3f, 0.27f, 0.2f);
        return l;
    };
    bakeRoomLight(model.materials, light, model.shell);
    bakeRoomLight(model.materials, light, model.canopy);

    // The sun is the room's first light: warm, from the sky's sun, with the evening sky's ambient.
    const CVector3f toSun = terraceSunDirection();
    model.mainLight.name = "sun";
    model.mainLight.ambient = CVector3f(0.3f, 0.3f, 0.36f);
    model.mainLight.diffuse = CVector3f(0.85f, 0.62f, 0.42f);
    model.mainLight.specular = CVector3f(0.8f, 0.6f, 0.45f);
    // The light travels along the turn's z axis, away from the sun: RotationX(e) x RotationY(f) has
    // (cos e sin f, -sin e, cos e cos f) as its third row.
    const float e = std::asin(toSun.y), f = std::atan2(-toSun.x, -toSun.z);
    model.mainLight.turn = CMatrix::rotationX(e) * CMatrix::rotationY(f);

    char description[128];
    std::snprintf(description, sizeof description, "Sky \"sunset\" // over the sea\r\nSunAngle %g\r\nSkyAngleH %g\r\n",
                  double(kTerraceSunAngle), double(kTerraceSkyTurn));
    model.description = description;
    return model;
}

} // namespace Tk3D::PoolData
