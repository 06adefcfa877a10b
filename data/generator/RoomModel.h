// The game's aiming aids, in metres, before they become scenes (the rooms are RoomHall.h's, the
// cue CueModel.h's):
//   aids     the centre pointer (a flat cross), the goal arrow (a flat arrow along +z) and the
//            ball mover (a flat ring of eight segments), all lying in the plane y = 0
#pragma once

#include "data/generator/MeshData.h"

namespace Tk3D::PoolData {

CMesh buildCenterPointer();
CMesh buildGoalArrow();
CMesh buildBallMover();

} // namespace Tk3D::PoolData
