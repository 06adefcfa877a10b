/*
 * Builds the two indoor rooms, 1 with windows and 2 with beams, as meshes with their light worked
 * out beforehand. buildHall takes the room's style and materials, lets the builder append the
 * geometry to a shell and a separate canopy, then passes both through bake, which asks hallLightAt
 * for the light at a position and normal. Geometry and light share hallStyle, pictureSpots and
 * sconceLight, so a sconce that moves takes its glow along. The window centres are written out
 * twice and have to be changed together. buildRoom is the entry for any room number and passes the
 * terrace on to its own builder.
 */
#include "data/generator/RoomHall.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/generator/HallLayout.h"
#include "data/generator/RoomShapes.h"
#include "data/generator/RoomTerrace.h"

namespace Tk3D::PoolData {

namespace {

namespace HL = HallLayout;

// Material slots, the same in both rooms (their images differ).
enum HallSlot : uint32_t {
    // The values index the material vector of hallMaterials, and kHallSlotCount sizes it, so the
    // count stays last and a new slot needs an entry there.
    kHallFloor,
    kHallDado,
    kHallWall,
    kHallCeiling,
    kHallTrim,
    kHallShade,
    kHallGlow,
    kHallMetal,
    kHallCueWood,
    kHallPicture,
    kHallSlotCount
};

// x runs across the room and z along it, with the origin in the middle of the floor. hallStyle
// fills the fields by position, so their order matters.
struct CHallStyle {
    float halfWidth, halfLength, height, dadoHeight;
    CVector3f ambient;
    bool windows, beams;
};

// The pictures on the walls, and the sconces that light them.
constexpr float kPictureWidth = 0.9f, kPictureHeight = 0.65f, kPictureBottom = 1.55f;
// The picture ends at 1.55 + 0.65 = 2.2, so the sconce's light sits 0.15 above it and 0.12 out
// from the wall.
constexpr float kSconceHeight = 2.35f, kSconceOut = 0.12f;

// A place on a wall: its centre along the floor and the direction into the room.
struct CWallSpot {
    // `at` lies at floor height, and users add the heights they need; `inward` has length 1, so
    // multiplying it by a depth gives a true distance.
    CVector3f at, inward;
};

// Where the pictures hang; a sconce hangs over each.
std::vector<CWallSpot> pictureSpots(int room, const CHallStyle& style)
{
    // Both the builder and hallLightAt call this, which keeps the lit spots and the modelled
    // sconces the same.
    const float w = style.halfWidth, l = style.halfLength;
    std::vector<CWallSpot> spots = {{{-w, 0, -2.6f}, {1, 0, 0}},
                                    {{-w, 0, 0.0f}, {1, 0, 0}},
                                    {{-w, 0, 2.6f}, {1, 0, 0}},
                                    {{0, 0, l}, {0, 0, -1}}};
    // The club's +x wall has no windows and so has room for one more picture; at z = -2.4 it hangs
    // clear of the cue rack around z = 0.
    if (room == 2)
        spots.push_back({{w, 0, -2.4f}, {-1, 0, 0}});
    return spots;
}

// The shade is modelled around this same point, so the light comes from inside it.
CVector3f sconceLight(const CWallSpot& spot)
{
    return spot.at + spot.inward * kSconceOut + CVector3f(0, kSconceHeight, 0);
}

// Numbers other than 1 and 2 throw here, which makes this the range check for buildHall and
// hallLightAt too.
CHallStyle hallStyle(int room)
{
    switch (room) {
    case 1:
        return {4.2f, 5.6f, 3.2f, 1.0f, {0.42f, 0.39f, 0.35f}, true, false};
    case 2:
        return {3.8f, 5.0f, 2.75f, 1.2f, {0.38f, 0.33f, 0.28f}, false, true};
    default:
        throw std::out_of_range("PoolData: there is no room " + std::to_string(room));
    }
}

std::vector<CHallMaterial> hallMaterials(int room, const CHallStyle& style)
{
    const bool hall = room == 1;
    // Sized first and then filled by slot, so the order of the assignments is free, but a slot
    // left out would keep a default material.
    std::vector<CHallMaterial> m(kHallSlotCount);
    m[kHallFloor] = {"Floor", hall ? "room_tex\\oak_boards.tga" : "room_tex\\carpet.tga", hall ? 1.2f : 0.9f, false};
    m[kHallDado] = {"Dado", hall ? "room_tex\\panel_mahogany.tga" : "room_tex\\panel_walnut.tga", style.dadoHeight,
                    false};
    m[kHallWall] = {"Wall", hall ? "room_tex\\plaster.tga" : "room_tex\\paper_green.tga", hall ? 1.6f : 0.8f, false};
    m[kHallCeiling] = {"Ceiling", hall ? "room_tex\\ceiling.tga" : "room_tex\\ceiling_dark.tga", 1.6f, false};
    m[kHallTrim] = {"Trim", "room_tex\\dark_wood.tga", 0.6f, false};
    m[kHallShade] = {"Shade", hall ? "room_tex\\shade_green.tga" : "room_tex\\brass.tga", 0.5f, false};
    m[kHallGlow] = {"Glow", "room_tex\\shade_glow.tga", 0.5f, true};
    m[kHallMetal] = {"Metal", "room_tex\\brass.tga", 0.5f, false};
    m[kHallCueWood] = {"CueWood", "room_tex\\maple.tga", 0.5f, false};
    m[kHallPicture] = {"Picture", "room_tex\\picture.tga", kPictureWidth, false};
    return m;
}

// Builds one room's meshes.
class CHallBuilder : private CRoomShapes {
public:
    // Model and style are kept by reference and must outlive the builder. The base is constructed
    // before m_model, hence the use of the parameter; buildHall has filled the materials by then.
    CHallBuilder(CHallModel& model, const CHallStyle& style)
        : CRoomShapes(model.materials), m_model(model), m_style(style)
    {
    }

    void build(int room)
    {
        CMesh& shell = m_model.shell.mesh;
        const float w = m_style.halfWidth, l = m_style.halfLength, h = m_style.height, dado = m_style.dadoHeight;
        m_model.halfWidth = w;
        m_model.halfLength = l;
        m_model.height = h;

        panel(shell, {-w, 0, -l}, {2 * w, 0, 0}, {0, 0, 2 * l}, {0, 1, 0}, kHallFloor, 0.3f);
        panel(shell, {-w, h, -l}, {2 * w, 0, 0}, {0, 0, 2 * l}, {0, -1, 0}, kHallCeiling, 0.5f);

        // The four walls, each seen from inside: the panelled dado, then the wall above it.
        struct Wall {
            CVector3f start, along, inward;
        };
        // Each wall starts at its left end as seen from inside and runs to the right, the same
        // sense pictureAndSconce uses for its `along`.
        const Wall walls[4] = {{{-w, 0, -l}, {2 * w, 0, 0}, {0, 0, 1}},
                               {{w, 0, l}, {-2 * w, 0, 0}, {0, 0, -1}},
                               {{-w, 0, l}, {0, 0, -2 * l}, {1, 0, 0}},
                               {{w, 0, -l}, {0, 0, 2 * l}, {-1, 0, 0}}};
        for (const Wall& wall : walls) {
            const CVector3f up(0, 1, 0);
            // Wall panels start at their upper edge and run down, hence the negative heights: the
            // hall's upper wall spans 1.0 - 3.2 = -2.2.
            panel(shell, wall.start + up * dado, wall.along, up * -dado, wall.inward, kHallDado, 0.3f);
            // An inward direction of negative x picks the +x wall alone; windowedWall counts on
            // that, as it sweeps along z and cuts its openings towards +x.
            const bool windowWall = m_style.windows && wall.inward.x < 0;
            if (windowWall)
                windowedWall(wall.start, wall.along, wall.inward);
            else
                panel(shell, wall.start + up * h, wall.along, up * (dado - h), wall.inward, kHallWall, 0.4f);
            // The dado rail and the cornice run along the wall.
            trimAlong(wall.start, wall.along, wall.inward, dado - 0.03f, dado + 0.03f, 0.035f);
            // In the hall the rail ends at 1.03 and the cornice starts at 3.06, so both pass
            // unbroken below and above the windows, which reach from 1.3 to 2.75.
            trimAlong(wall.start, wall.along, wall.inward, h - 0.14f, h, 0.07f);
            // The skirting board, 0.13 high.
            trimAlong(wall.start, wall.along, wall.inward, 0.0f, 0.13f, 0.02f);
        }

        if (m_style.beams)
            for (float z = -l + 1.0f; z < l - 0.5f; z += 1.25f)
                box(shell, {-w, h - 0.22f, z - 0.1f}, {w, h, z + 0.1f}, kHallTrim, 0.5f);

        // A cue rack: on the far end wall in the hall, on the long wall in the club.
        if (room == 1)
            cueRack({0, 0, -l}, {1, 0, 0}, {0, 0, 1});
        else
            cueRack({w, 0, 0}, {0, 0, 1}, {-1, 0, 0});

        // The cue rack, the pictures and the side table are placed by hand; nothing checks that
        // they keep clear of each other.
        for (const CWallSpot& spot : pictureSpots(room, m_style))
            pictureAndSconce(spot);
        if (room == 2)
            sideTable({-w + 0.6f, 0, -l + 1.6f});

        hangLamps(room);
    }

private:
    // A strip of trim from height y0 to y1 standing `depth` out of the wall.
    void trimAlong(const CVector3f& start, const CVector3f& along, const CVector3f& inward, float y0, float y1,
                   float depth)
    {
        // a lies on the wall face and b at the far end, `depth` into the room. Two of the walls
        // run towards negative coordinates, so the corners are sorted: the hall's -x wall goes
        // from z = 5.6 to -5.6 and becomes a box from -5.6 to 5.6.
        const CVector3f a = start + CVector3f(0, y0, 0);
        const CVector3f b = start + along + inward * depth + CVector3f(0, y1, 0);
        box(m_model.shell.mesh, {std::min(a.x, b.x), y0, std::min(a.z, b.z)},
            {std::max(a.x, b.x), y1, std::max(a.z, b.z)}, kHallTrim, 1.0f);
    }

    // The +x wall of the hall above its dado, with three tall windows open to the sky: the wall
    // around them, their reveals, frames, glazing bars and sills.
    void windowedWall(const CVector3f& start, const CVector3f& along, const CVector3f& inward)
    {
        CMesh& shell = m_model.shell.mesh;
        const float x = start.x, dado = m_style.dadoHeight, h = m_style.height;
        // The sill must stay above the dado and the top below the ceiling, or the wall pieces
        // under and over the opening turn inside out.
        constexpr float kSill = 1.3f, kTop = 2.75f, kHalfWindow = 0.6f, kDepth = 0.3f;
        // hallLightAt lists the same centres for its daylight.
        const float centres[3] = {-2.8f, 0.0f, 2.8f};
        const CVector3f up(0, 1, 0);
        float z = start.z;
        // The last two arguments give the piece's distance from the wall's start and from the
        // ceiling, its place within the whole wall.
        const auto wallPiece = [&](float z0, float z1, float y0, float y1) {
            panel(shell, {x, y1, z0}, {0, 0, z1 - z0}, up * (y0 - y1), inward, kHallWall, 0.4f, z0 - start.z, h - y1);
        };
        // z marks where the wall built so far ends, so the centres must ascend without
        // overlapping. In the hall the first window spans -3.4 to -2.2: a full-height piece fills
        // -5.6 to -3.4, two short ones go under and over the opening, and z moves on to -2.2.
        for (float c : centres) {
            const float z0 = c - kHalfWindow, z1 = c + kHalfWindow;
            wallPiece(z, z0, dado, h);
            wallPiece(z0, z1, dado, kSill);
            wallPiece(z0, z1, kTop, h);
            z = z1;
            // Two opposite corners of the opening, lower first, both in the plane of the wall's
            // inner face.
            m_model.windows.push_back({{x, kSill, z0}, {x, kTop, z1}});
            // Reveals: the wall's thickness, facing into the opening.
            const CVector3f out(kDepth, 0, 0);
            panel(shell, {x, kSill, z0}, out, {0, 0, z1 - z0}, up, kHallWall, 0.4f);
            panel(shell, {x, kTop, z0}, out, {0, 0, z1 - z0}, up * -1.0f, kHallWall, 0.4f);
            panel(shell, {x, kTop, z0}, out, up * (kSill - kTop), {0, 0, 1}, kHallWall, 0.4f);
            panel(shell, {x, kTop, z1}, out, up * (kSill - kTop), {0, 0, -1}, kHallWall, 0.4f);
            // Frame, glazing bars and the sill board.
            const float fx0 = x + kDepth * 0.5f, fx1 = fx0 + 0.06f;
            box(shell, {fx0, kSill, z0}, {fx1, kSill + 0.07f, z1}, kHallTrim, 1.0f);
            box(shell, {fx0, kTop - 0.07f, z0}, {fx1, kTop, z1}, kHallTrim, 1.0f);
            box(shell, {fx0, kSill, z0}, {fx1, kTop, z0 + 0.07f}, kHallTrim, 1.0f);
            box(shell, {fx0, kSill, z1 - 0.07f}, {fx1, kTop, z1}, kHallTrim, 1.0f);
            box(shell, {fx0, kSill, c - 0.025f}, {fx1, kTop, c + 0.025f}, kHallTrim, 1.0f);
            // Two crossbars divide the height into thirds, at about 1.78 and 2.27.
            for (float y : {kSill + (kTop - kSill) / 3, kSill + 2 * (kTop - kSill) / 3})
                box(shell, {fx0, y - 0.02f, z0}, {fx1, y + 0.02f, z1}, kHallTrim, 1.0f);
            box(shell, {x - 0.08f, kSill - 0.04f, z0 - 0.08f}, {x + kDepth, kSill, z1 + 0.08f}, kHallTrim, 1.0f);
        }
        // The rest of the wall after the last window, from 3.4 to 5.6 in the hall.
        wallPiece(z, start.z + along.z, dado, h);
    }

    // Eight cues standing between two rails, their butts dark, with the rack's back board.
    void cueRack(const CVector3f& wallCentre, const CVector3f& along, const CVector3f& inward)
    {
        CMesh& shell = m_model.shell.mesh;
        // a runs along the wall, y up and d out of it. The corners are sorted because the club's
        // rack faces -x, where a greater d means a smaller x.
        const auto boxAt = [&](float a0, float a1, float y0, float y1, float d0, float d1, uint32_t slot) {
            const CVector3f p = wallCentre + along * a0 + inward * d0, q = wallCentre + along * a1 + inward * d1;
            box(shell, {std::min(p.x, q.x), y0, std::min(p.z, q.z)}, {std::max(p.x, q.x), y1, std::max(p.z, q.z)}, slot,
                0.5f);
        };
        boxAt(-0.6f, 0.6f, 0.3f, 1.75f, 0.0f, 0.02f, kHallTrim);
        boxAt(-0.62f, 0.62f, 0.3f, 0.36f, 0.0f, 0.1f, kHallTrim);
        boxAt(-0.62f, 0.62f, 1.5f, 1.56f, 0.0f, 0.1f, kHallTrim);
        // The cues stand 0.14 apart from -0.49 to 0.49, on top of the lower rail at 0.36. Their
        // depth lies within the rails' 0.1, so the shafts pass through the upper rail.
        for (int i = 0; i < 8; ++i) {
            const float a = -0.49f + 0.14f * float(i);
            boxAt(a - 0.012f, a + 0.012f, 0.36f, 0.95f, 0.05f, 0.074f, kHallTrim);
            boxAt(a - 0.008f, a + 0.008f, 0.95f, 1.82f, 0.054f, 0.07f, kHallCueWood);
        }
    }

    // A framed picture on the wall and a sconce over it: a brass back plate and a glowing shade.
    void pictureAndSconce(const CWallSpot& spot)
    {
        CMesh& shell = m_model.shell.mesh;
        const CVector3f along(spot.inward.z, 0, -spot.inward.x); // to the right, seen from the room
        const auto boxOn = [&](float a0, float a1, float y0, float y1, float d0, float d1, uint32_t slot) {
            const CVector3f p = spot.at + along * a0 + spot.inward * d0, q = spot.at + along * a1 + spot.inward * d1;
            box(shell, {std::min(p.x, q.x), y0, std::min(p.z, q.z)}, {std::max(p.x, q.x), y1, std::max(p.z, q.z)}, slot,
                0.5f);
        };
        const float half = kPictureWidth / 2, top = kPictureBottom + kPictureHeight, frame = 0.06f;
        // The bottom and top strips include the corners and the side strips fit between them, so
        // the four do not overlap.
        boxOn(-half - frame, half + frame, kPictureBottom - frame, kPictureBottom, 0.0f, 0.04f, kHallMetal);
        boxOn(-half - frame, half + frame, top, top + frame, 0.0f, 0.04f, kHallMetal);
        boxOn(-half - frame, -half, kPictureBottom, top, 0.0f, 0.04f, kHallMetal);
        boxOn(half, half + frame, kPictureBottom, top, 0.0f, 0.04f, kHallMetal);
        // The picture lies 0.015 off the wall, which keeps it from coinciding with the wall's
        // surface, and behind the front of the frame at 0.04.
        const CVector3f corner = spot.at - along * half + spot.inward * 0.015f + CVector3f(0, top, 0);
        panel(shell, corner, along * kPictureWidth, CVector3f(0, -kPictureHeight, 0), spot.inward, kHallPicture, 0.3f);
        // The sconce.
        boxOn(-0.05f, 0.05f, kSconceHeight - 0.12f, kSconceHeight + 0.05f, 0.0f, 0.015f, kHallMetal);
        boxOn(-0.012f, 0.012f, kSconceHeight - 0.06f, kSconceHeight - 0.03f, 0.015f, kSconceOut, kHallMetal);
        // The shade reaches from 0.05 below the light to 0.04 above it, 2.30 to 2.39.
        const CVector3f c = sconceLight(spot);
        frustum(shell, c - CVector3f(0, 0.05f, 0), 0.07f, 0.0f, 0.045f, 0.09f, 16, true, kHallGlow);
    }

    // A small round table with an ashtray, its smoke rising.
    void sideTable(const CVector3f& at)
    {
        CMesh& shell = m_model.shell.mesh;
        constexpr float kTop = 0.72f;
        frustum(shell, at, 0.3f, kTop - 0.035f, 0.3f, kTop, 24, true, kHallTrim);
        disc(shell, at + CVector3f(0, kTop, 0), 0.3f, 24, true, kHallTrim);
        disc(shell, at + CVector3f(0, kTop - 0.035f, 0), 0.3f, 24, false, kHallTrim);
        box(shell, at + CVector3f(-0.03f, 0.03f, -0.03f), at + CVector3f(0.03f, kTop - 0.035f, 0.03f), kHallTrim);
        frustum(shell, at, 0.22f, 0.0f, 0.2f, 0.03f, 16, true, kHallTrim);
        disc(shell, at + CVector3f(0, 0.03f, 0), 0.2f, 16, true, kHallTrim);
        frustum(shell, at, 0.06f, kTop, 0.065f, kTop + 0.025f, 16, true, kHallMetal);
        // The tray's bottom lies below its rim, 0.012 against 0.025 above the table top, so it
        // looks hollow; the smoke starts just over the rim.
        disc(shell, at + CVector3f(0, kTop + 0.012f, 0), 0.062f, 16, true, kHallMetal);
        m_model.particleSources.push_back({"smoke.txt", at + CVector3f(0, kTop + 0.03f, 0)});
    }

    // The bar on its rods up to the ceiling, the stems and the three shades.
    void hangLamps(int room)
    {
        // The lamps go into the canopy, apart from the shell, so buildHall has to bake that mesh
        // as well.
        lampFixture(m_model.canopy.mesh, m_style.height, room == 1 ? 0.03f : 0.07f,
                    {room == 1 ? kHallMetal : kHallTrim, kHallMetal, kHallShade, kHallGlow});
    }
    CHallModel& m_model;
    const CHallStyle& m_style;
};

void bake(int room, const std::vector<CHallMaterial>& materials, CHallMesh& part)
{
    bakeRoomLight(
        materials,
        [room](const CVector3f& position, const CVector3f& normal, uint32_t slot) {
            CVector3f light = hallLightAt(room, position, normal);
            // hallLightAt does not know the material, so the shade's own glow is added here,
            // whatever the position or normal. The club's shades carry the brass image and get 0.3
            // of it.
            if (slot == kHallShade) // the bulb through the glass
                light = light + CVector3f(0.45f, 0.4f, 0.3f) * (room == 1 ? 1.0f : 0.3f);
            return light;
        },
        part);
}

} // namespace

// The parts are summed without an upper limit, so the result may exceed 1. Apart from the table's
// shadow on the floor, nothing in this function tests whether an object blocks the light.
CVector3f hallLightAt(int room, const CVector3f& position, const CVector3f& normal)
{
    const CHallStyle style = hallStyle(room);
    // Ambient, a little darker towards the ceiling.
    CVector3f light = style.ambient * (1.0f - 0.3f * std::clamp(position.y / style.height, 0.0f, 1.0f));
    // The height test keeps the shadow to the floor itself; the side table's foot, whose top is at
    // 0.03, also faces up but takes none.
    const bool onFloor = normal.y > 0.9f && position.y < 0.01f;
    const float shadow = onFloor ? tableShadowOnFloor(position.x, position.z) : 0.0f;
    // Full shadow halves the ambient light. This must come before the other lights are added, or
    // it would dim them too; addLampLight receives the shadow itself.
    light = light * (1.0f - 0.5f * shadow);

    addLampLight(light, position, normal, shadow);

    // The lamps' light thrown back up by the cloth, onto the ceiling and the upper walls.
    {
        // The cloth counts as one point above the room's origin. The direction must lead clearly
        // downwards, so surfaces level with the cloth or below it get nothing. A ceiling point 2
        // above it gets 0.7 / (1 + 0.25 * 4) = 0.35 of the colour.
        const CVector3f d = CVector3f(0, HL::kFloorBelowCloth, 0) - position;
        const float distance = std::max(d.length(), 0.5f);
        const CVector3f l = d * (1.0f / distance);
        if (l.y < -0.2f)
            light = light + CVector3f(0.5f, 0.6f, 0.45f) *
                                (std::max(0.0f, normal.dot(l)) * 0.7f / (1 + 0.25f * distance * distance));
    }
    // The sconces wash the walls over and under them.
    for (const CWallSpot& spot : pictureSpots(room, style)) {
        const CVector3f d = sconceLight(spot) - position;
        // The lower limit avoids a division by zero at the lamp's own position.
        const float distance = std::max(d.length(), 0.05f);
        const float facing = std::max(0.0f, normal.dot(d * (1.0f / distance)));
        // A wall sees its own sconce almost edge on: 1 below the light, facing is about 0.12. The
        // floor of 0.25 for surfaces turned the same way as the wall keeps the wash visible there.
        const float grazing = std::max(facing, 0.25f * std::max(0.0f, normal.dot(spot.inward)));
        light = light + CVector3f(1.0f, 0.82f, 0.6f) * (grazing * 0.9f / (1 + 5.0f * distance * distance));
    }

    if (style.windows) {
        // Daylight through the windows of the +x wall, strongest on what faces them.
        const CVector3f sky(0.55f, 0.62f, 0.75f);
        // Each window counts as a point at height 2.0, near its middle, in the plane of the wall.
        // Seen from that wall the direction has no part along its normal, so the window wall gets
        // no daylight itself.
        for (float z : {-2.8f, 0.0f, 2.8f}) {
            const CVector3f d = CVector3f(style.halfWidth, 2.0f, z) - position;
            const float distance = std::max(d.length(), 0.3f);
            const float facing = std::max(0.0f, normal.dot(d * (1.0f / distance)));
            light = light + sky * (0.9f * facing / (1.0f + distance * distance * 0.35f));
        }
    }
    return light;
}

CHallModel buildHall(int room)
{
    // The order matters: the materials before the builder that uses them, and all geometry before
    // bake, which works on the finished meshes.
    const CHallStyle style = hallStyle(room);
    CHallModel model;
    model.materials = hallMaterials(room, style);
    CHallBuilder builder(model, style);
    builder.build(room);
    bake(room, model.materials, model.shell);
    bake(room, model.materials, model.canopy);
    // The hall's text names a sky and its angles, while the club's holds nothing but a remark.
    model.description = room == 1
                            ? "Sky \"clear\" // seen through the hall's windows\r\nSunAngle 35\r\nSkyAngleH 90\r\n"
                            : "// The club has no windows: no sky.\r\n";
    return model;
}

CHallModel buildRoom(int room)
{
    // A number that is no room also goes to buildHall, where hallStyle throws std::out_of_range.
    return room == kTerraceRoom ? buildTerrace() : buildHall(room);
}

} // namespace Tk3D::PoolData
