// The cue, in the frame the game draws it in: along -z from its tip at the origin, one unit long
// (the game scales it by the cue's length). A round lathe body whose radius grows from the tip to
// the butt, one material ("KiyMtl"); the texture runs along the cue (u = 0 at the tip, 1 at the
// butt) and around it (v), so the cue's image (CueImages.h) paints every part at the place the
// sections below give:
//   tip       leather, slightly domed
//   ferrule   white, just behind the tip
//   shaft     tapering light wood up to the joint
//   joint     a ring at the middle
//   forearm   the butt's front, up to the wrap
//   wrap      the grip
//   sleeve    the butt's end, with the bumper's cap
#pragma once

#include "data/generator/MeshData.h"

namespace Tk3D::PoolData {

// Where each section ends, as a fraction of the length from the tip.
struct CCueSections {
    static constexpr float tip = 0.008f, ferrule = 0.025f, joint = 0.5f, jointRing = 0.512f, wrapStart = 0.62f,
                           wrapEnd = 0.84f, butt = 1.0f;
};
// Radius at the tip and at the butt (in units of the length), and at the joint.
inline constexpr float kCueTipRadius = 0.0043f, kCueJointRadius = 0.0066f, kCueButtRadius = 0.0098f;

// The cue's radius at fraction t of its length.
float cueRadiusAt(float t);

CMesh buildCueModel();

} // namespace Tk3D::PoolData
