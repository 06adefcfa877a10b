// The camera, cue and aiming steps of the frame, the match camera and the statistics page. Until
// the camera and aiming work lands they leave the world as it is.
#include "game/pool/World.h"

namespace Tk3D {

void JWorld::orientCamera(CUpdateFrame& frame)
{
    frame.cameraMode = cameraMode;
}

void JWorld::updateMarkers(CUpdateFrame&) {}

void JWorld::pickTargets(CUpdateFrame&) {}

void JWorld::animateAICue(CUpdateFrame&) {}

bool JWorld::applyAimingActions(CUpdateFrame&)
{
    return false;
}

void JWorld::applyHeldActions(CUpdateFrame&) {}

void JWorld::placeCamera(CUpdateFrame&) {}

void JWorld::placeCue(CUpdateFrame&) {}

void JWorld::adjustNearPlane(CUpdateFrame&) {}

void JWorld::applyMatchCamera() {}

void JWorld::showStatsPage() {}

} // namespace Tk3D
