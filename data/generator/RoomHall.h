// The game's rooms, in metres before they become scenes: a room around a table whose centre
// stands on the room's origin, the table's long axis along z, the floor at y = 0 (the table load
// stands the room on the table's feet). Two pool halls of their own character, and a terrace
// under the open sky (RoomTerrace.h):
//   room 1  the hall: oak floorboards, a dark panelled dado under cream plaster, a plastered
//           ceiling, tall windows on the +x wall that show the sky, a cue rack on the -z wall
//   room 2  the club: a patterned carpet, green striped paper over the dado, a dark beamed
//           ceiling, no windows (the sky stays hidden), smoke rising from an ashtray on a side
//           table
//   room 3  the terrace (RoomTerrace.h)
// Over the table of every room hangs the lamp fixture "naves" (HallLayout.h): a bar on two rods
// (from the ceiling in the halls) and three shades that glow inside.
//
// The light is baked into the vertices: every vertex carries the light that reaches it from the
// lamps (shaded upwards by their shades), an ambient level, the table's shadow on the floor and,
// in the hall, the daylight from the windows. Colours are stored at half intensity (0x80 is full
// light), so that the room's effect may double them for a lamp-lit highlight.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/generator/MeshData.h"

namespace Tk3D::PoolData {

inline constexpr int kHallRoomCount = 2;
// The rooms the game's data holds: the halls, then the terrace.
inline constexpr int kRoomCount = 3;

// One material slot of a room: its name, its image (a file of RoomImages.h), the size in metres
// one repeat of the image covers, and whether it glows (its vertices carry full light).
struct CHallMaterial {
    std::string name;
    std::string texture;
    float repeat = 1.0f;
    bool glows = false;
};

struct CHallMesh {
    CMesh mesh;
    std::vector<uint32_t> light; // one 0xAARRGGBB per vertex, see above
};

// The room's first light, a directional light that the table and the balls take (the effects
// that use one directional light take the first): its name, colours (0..1) and turn (the light
// travels along the turn's z axis).
struct CRoomMainLight {
    std::string name = "overhead";
    CVector3f ambient{0.32f, 0.3f, 0.28f}, diffuse{0.75f, 0.7f, 0.6f}, specular{0.5f, 0.5f, 0.5f};
    CMatrix turn = CMatrix::rotationX(1.35f) * CMatrix::rotationY(0.35f);
};

struct CHallModel {
    std::vector<CHallMaterial> materials;
    CHallMesh shell;  // floor, walls, ceiling, trim and furniture
    CHallMesh canopy; // the lamp fixture
    // The room's water surface (material "WaterMtl", which the game dresses as water); empty for
    // a room without water.
    CMesh water;
    CRoomMainLight mainLight;
    float halfWidth = 0, halfLength = 0, height = 0;
    // The window openings (none in the club): lower and upper corners on the +x wall.
    std::vector<std::pair<CVector3f, CVector3f>> windows;
    // Where the room's own particle systems stand: the description file (folder "Particles") and
    // the place.
    std::vector<std::pair<std::string, CVector3f>> particleSources;
    // The room's description text (sky preset, sun angle, sky turn).
    std::string description;
};

// Room 1 or 2 (std::out_of_range for another number).
CHallModel buildHall(int room);
// Room 1 to kRoomCount (std::out_of_range for another number).
CHallModel buildRoom(int room);

// The light that reaches a point of room `room` with the given normal, before any material:
// (r, g, b), 1 being full light. For tests and for the bake.
CVector3f hallLightAt(int room, const CVector3f& position, const CVector3f& normal);

} // namespace Tk3D::PoolData
