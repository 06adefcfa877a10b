// The game's fixture room, cue and aiming aids, in metres, before they become scenes:
//   room     a terrace open to the sky: a floor at y = 0 (the table's feet stand on it once the
//            table lifts the room), low walls around it, a pool of water in a corner and a
//            canopy ("naves") over the table at lamp height
//   cue      the cue along -z from its tip at the origin, one unit long (the game scales it by
//            its length): a tapered shaft with a dark butt
//   aids     the centre pointer (a flat cross), the goal arrow (a flat arrow along +z) and the
//            ball mover (a flat ring of eight segments), all lying in the plane y = 0
#pragma once

#include "data/generator/MeshData.h"

namespace Tk3D::PoolData {

// Material slots of the room's meshes.
enum RoomMaterial : uint32_t { kFloor, kWall, kCanopy, kRoomMaterialCount };

struct CRoomModel {
    CMesh structure; // floor and walls
    CMesh canopy;
    CMesh water; // one material slot: the water's own
    float canopyBottom = 0, canopyTop = 0;
};

CRoomModel buildRoom();
// Slot 0 the shaft, slot 1 the butt.
CMesh buildCue();
CMesh buildCenterPointer();
CMesh buildGoalArrow();
CMesh buildBallMover();

} // namespace Tk3D::PoolData
