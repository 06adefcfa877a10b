// The hit record: how the cue meets the cue ball, and what the player aims at. The same record is
// the world's aimed shot, the game's copy of the shot being played or simulated, the computer
// player's candidates, and the body of the network's hit message.
#pragma once

#include "engine/core/JClass.h"
#include "game/pool/Ball.h"
#include "game/pool/BallClass.h"
#include "game/pool/Pocket.h"

namespace Tk3D {

struct CHitParams {
    float yaw = 0;      // rotation of the cue about the vertical axis, radians
    float pitch = 0;    // elevation of the cue, radians
    float spinX = 0;    // offset of the cue tip from the ball centre, fraction of the radius, sideways
    float spinY = 0;    // the same, upwards
    float strength = 0; // stroke strength (the strike scales it by 10)
    JPtr<JBall> cueBall;
    JPtr<JBallClass> targetClass; // may be empty
    JPtr<JPocket> targetPocket;   // may be empty
};

// The world's name for the record of the current shot.
using CShotCandidate = CHitParams;

} // namespace Tk3D
