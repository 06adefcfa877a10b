// The game's cue and aiming aids, in metres, before they become scenes (the rooms are
// RoomHall.h's):
//   cue      the cue along -z from its tip at the origin, one unit long (the game scales it by
//            its length): a tapered shaft with a dark butt
//   aids     the centre pointer (a flat cross), the goal arrow (a flat arrow along +z) and the
//            ball mover (a flat ring of eight segments), all lying in the plane y = 0
#pragma once

#include "data/generator/MeshData.h"

namespace Tk3D::PoolData {

// Slot 0 the shaft, slot 1 the butt.
CMesh buildCue();
CMesh buildCenterPointer();
CMesh buildGoalArrow();
CMesh buildBallMover();

} // namespace Tk3D::PoolData
