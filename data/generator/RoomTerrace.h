// The game's third room, the terrace (RoomHall.h's room 3): a paved terrace high over the sea,
// under the open sky of an evening, in metres before it becomes a scene (the table's centre on
// the origin, its long axis along z, the floor at y = 0):
//   - sandstone paving, a stone kerb with an iron railing along three edges (+x, -x, +z), the
//     terrace's walls falling from the edges to the sea;
//   - at the -z end the house: an ochre wall with a glazed door and a stone cornice;
//   - terracotta pots with shrubs by the railing's corners;
//   - a light timber frame on four posts beside the table, from whose two beams the lamp fixture
//     "naves" hangs (terraceLampFrame);
//   - the sea: one wide surface kTerraceSeaDepth below the paving, drawn with "WaterMtl".
// Its description names the sky: the "sunset" weather, the sun kTerraceSunAngle degrees from the
// zenith (low over the sea, ahead of the game's start-up camera) and the sky turned by
// kTerraceSkyTurn degrees about the vertical. The light baked into its vertices is the evening's:
// the sky's ambient light, the low sun (with the table's long shadow on the paving) and the lamps;
// the room's first light is the sun.
#pragma once

#include "data/generator/RoomHall.h"

namespace Tk3D::PoolData {

inline constexpr int kTerraceRoom = 3;
inline constexpr float kTerraceHalfWidth = 3.4f, kTerraceHalfLength = 4.6f;
inline constexpr float kTerraceSeaDepth = 30.0f;   // the sea below the paving
inline constexpr float kTerraceSeaReach = 1900.0f; // the sea's half side, inside the camera's far plane
inline constexpr float kTerraceSunAngle = 82.0f;   // degrees from the zenith
inline constexpr float kTerraceSkyTurn = 50.0f;    // degrees about the vertical

// The direction towards the sun in the room's frame (unit length), as the sky places it for the
// description's sun angle and turn.
CVector3f terraceSunDirection();

CHallModel buildTerrace();

// The timber frame that carries the lamp fixture, each piece a box by its lower and upper corners:
// four posts, then a beam across the table over each pair, under which the fixture's rods end.
// The posts stand beside the table farther out than a turn's view behind the cue ball at the
// match's zoom puts the camera, and the beams above its eye, whatever the view's pitch, so that no
// piece comes between the camera and the table.
std::vector<std::pair<CVector3f, CVector3f>> terraceLampFrame();

// The light that reaches a point of the terrace with the given normal, before any material:
// (r, g, b), 1 being full light.
CVector3f terraceLightAt(const CVector3f& position, const CVector3f& normal);

} // namespace Tk3D::PoolData
