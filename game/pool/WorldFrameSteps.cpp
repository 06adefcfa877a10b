// The camera, cue and aiming steps of the frame, the camera presets and the statistics page. The
// camera's orientation and transform are in place; the other steps leave the world as it is until
// the aiming work lands.
#include "engine/scene/Camera.h"
#include "game/pool/CameraMaths.h"
#include "game/pool/World.h"

namespace Tk3D {

void JWorld::orientCamera(CUpdateFrame& frame)
{
    frame.cameraMode = effectiveCameraMode(cameraMode, frame.state);
    if (cameraMode == 0 && frame.state == kStateAiming)
        shot.yaw = cameraYaw;
    cameraOrientation = cameraOrientationOf(cameraPitch, cameraYaw);
}

void JWorld::updateMarkers(CUpdateFrame&) {}

void JWorld::pickTargets(CUpdateFrame&) {}

void JWorld::animateAICue(CUpdateFrame&) {}

bool JWorld::applyAimingActions(CUpdateFrame&)
{
    return false;
}

void JWorld::applyHeldActions(CUpdateFrame&) {}

void JWorld::placeCamera(CUpdateFrame& frame)
{
    if (!cameraGroup || !camera)
        return;
    const CCameraPose pose = cameraPoseFor(frame.cameraMode, lookYaw, lookPitch, zoom, cameraOrientation, cameraTarget,
                                           ballRadius, tableBox, camera->getFOV());
    cameraGroup->setTransform(cameraGroupTransform(pose));
}

void JWorld::placeCue(CUpdateFrame&) {}

void JWorld::adjustNearPlane(CUpdateFrame&) {}

void JWorld::applyDefaultCamera()
{
    lookYaw = 0;
    lookPitch = -0.13f;
    zoom = 3.03f;
    cameraYaw = -0.558f;
    cameraPitch = 0.275f;
    cameraTarget = CVector3f(0.6311f, 0.034f, -1.7423f);
}

void JWorld::applyMatchCamera()
{
    lookYaw = 0;
    lookPitch = -0.13f;
    zoom = 2.0f;
    cameraYaw = 0;
    cameraPitch = 0.791f;
    cameraTarget = CVector3f(0, 0, -1.17f);
}

void JWorld::showStatsPage() {}

} // namespace Tk3D
