// The hit record between the world's shot and its message body: the sender writes the registry ids
// of the record's objects, the receiver resolves them through its own registries.
#pragma once

#include "game/net/MessageBodies.h"
#include "game/pool/HitParams.h"

namespace Tk3D {

// The body of the world's shot record (ids -1 for objects it lacks).
CHitParamsBody hitParamsBody(const CHitParams& hit);

// Resolves a received record. False, leaving `out` unchanged, when the cue ball is none or not held
// by the ball registry, or a target class or pocket other than -1 is not held by its registry.
bool resolveHitParams(const CHitParamsBody& body, CHitParams& out);

} // namespace Tk3D
