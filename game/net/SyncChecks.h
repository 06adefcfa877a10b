// What a received ball state may hold: the checks of a judge's simulation sync, of a ball's
// placement, of where the judge's placements rest a ball and of a hit record against what a table,
// a shot and a cue can give. Each answers why the whole message cannot be (for the log line that
// drops it), or nothing when it can.
//
//   if (const auto why = simSyncRefusal(sync, shotLimits(world))) return refuse(*why);
//
// Contracts:
// - The checks read their arguments only; the values were decoded finite.
// - A simulation sync is in physics units (shotLimits); a ball record and a resting ball's centre
//   in scene units (table coordinates).
// - Real play never gives a refused value: every sync and placement of a shot played on the test
//   table and on the game's own passes (the tests record them).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "engine/core/Math.h"
#include "game/net/MessageBodies.h"
#include "game/pool/ShotLimits.h"

namespace Tk3D {

class JWorld;

// How far a transform's rotation may stray from a rotation (its rows' lengths and dot products):
// far above the rounding of the matrices the physics and the scene hand out.
constexpr float kRigidTolerance = 1e-3f;

// Whether a transform (row order, rows the x, y and z axes and the translation) only turns and
// moves: its rows of rotation of unit length, at right angles and turning rather than mirroring, its
// last column (0, 0, 0, 1), within kRigidTolerance.
bool isRigidTransform(const std::array<float, 16>& m);

// A simulation sync can be a table's state during a shot when every ball in play has a rigid matrix
// whose centre lies in the room, between the lowest and the highest point a ball reaches, moves no
// faster and spins no faster than a strike can make it, and no two balls in play lie inside each
// other deeper than a sub-step can leave them (CShotLimits::deepestOverlap).
std::optional<std::string> simSyncRefusal(const CSimSyncBody& sync, const CShotLimits& limits);

// A ball record can be a ball's placement when it is out of play, or in play with a rigid transform
// whose centre (scene units) lies where a ball in play can be (as in a simulation sync).
std::optional<std::string> ballRecordRefusal(const CBallRecord& record, const CShotLimits& limits);

// A ball at rest on the table: its id and its centre.
struct CRestingBall {
    int32_t id = -1;
    CVector3f centre;
};

// A ball record can be where a ball rests (the judge's placements: where its shot left the balls,
// where its new turn finds them) when it is out of play, or in play where the world's table holds a
// resting ball (JWorld::tableStandRefusal, BallStand::Resting) and inside none of the balls
// `beside` deeper than kRestingContact (balls that touch at rest overlap by up to the physics'
// contact tolerance). What moves in a shot is the simulation sync's to show, not a placement's.
std::optional<std::string> restPlaceRefusal(const CBallRecord& record, JWorld& world,
                                            std::span<const CRestingBall> beside);

// A hit record can come from a cue when its elevation lies between 0 and kMaxCueElevation and its
// cue offset (the strength) between kMinCueOffset and kMaxCueOffset. Its yaw may be any angle and
// its tip offset was brought onto the tip disc by the decoder.
std::optional<std::string> hitParamsRefusal(const CHitParamsBody& hit);

} // namespace Tk3D
