// The camera, cue and aiming steps of the frame and the camera presets: the held actions of the
// aiming state and of every state, the computer player's cue animation, the camera's limits,
// target and transform, the cue's placement with its tip spot, the near plane and the canopy.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Value.h"
#include "game/pool/CameraMaths.h"
#include "game/pool/CueMaths.h"
#include "game/pool/ViewClipMaths.h"
#include "game/pool/Game.h"
#include "game/pool/World.h"

namespace Tk3D {

void JWorld::orientCamera(CUpdateFrame& frame)
{
    frame.cameraMode = effectiveCameraMode(cameraMode, frame.state);
    if (cameraMode == 0 && frame.state == kStateAiming)
        shot.yaw = cameraYaw;
    cameraOrientation = cameraOrientationOf(cameraPitch, cameraYaw);
}

namespace {

// The hold actions (application codes below 0x10000) the aiming steps read.
enum AimingHold : uint32_t {
    kHoldZoom = 0x1,    // right button: zoom
    kHoldLook = 0x2,    // middle button: look around
    kHoldPull = 0x4,    // S: pull the cue back
    kHoldTilt = 0x5,    // B: tilt the cue
    kHoldTip = 0x6,     // E: move the tip over the ball's face, zoomed in
    kHoldPointer = 0x7, // V: move the centre pointer
};

constexpr float kMaxLookYaw = 0.4363323f, kMaxLookPitch = 0.3490658f;
constexpr float kRestingLookPitch = -0.13f;
// The computer player's animation pauses this long after showing each choice.
constexpr int32_t kAIChoicePause = 1500;

// The world position of a node's frame origin.
CVector3f worldPositionOf(JNode* node)
{
    return JNode::getNodePositionIn(node, nullptr);
}

// The world-to-camera transform of the camera's node.
CMatrix worldToCameraOf(JCamera& camera)
{
    CMatrix toCamera;
    if (!JNode::relativeTransform(&camera, nullptr).inverse(toCamera))
        return CMatrix::identity();
    return toCamera;
}

// The camera's view volume as world-space planes (normals inwards): left, right, bottom, top,
// near, far.
std::vector<CVector4f> worldViewPlanes(JCamera& camera)
{
    JBoundingPolytope volume;
    volume.makeFrustumPolytope(&camera);
    volume.transformPlanes(worldToCameraOf(camera).transposed());
    return volume.planes();
}

} // namespace

void JWorld::animateAICue(CUpdateFrame& frame)
{
    const float angleStep = float(frame.frameMs) * 0.0015f;
    const float offsetStep = float(frame.frameMs) * 0.0005f;
    // The first frame after the search only notes that the search's result has been seen.
    if (searchDone) {
        searchDone = false;
        return;
    }
    // The choices are shown one at a time, each followed by a pause.
    if (bestShot.cueBall != shot.cueBall) {
        setCueBall(bestShot.cueBall.get());
        aiAimDelay = 0;
        return;
    }
    if (aiAimDelay < kAIChoicePause) {
        aiAimDelay += int32_t(frame.frameMs);
        return;
    }
    if (bestShot.targetClass != shot.targetClass) {
        shot.targetClass = bestShot.targetClass;
        pulseStartTime = int32_t(frameClock().time) - (nextRandom() % 64) * 3000;
        aiAimDelay = 0;
        return;
    }
    if (bestShot.targetPocket != shot.targetPocket) {
        setTargetPocket(bestShot.targetPocket.get());
        aiAimDelay = 0;
        return;
    }
    // Then the cue turns, tilts, pulls back and comes forward to the shot's offset, frame by frame.
    if (bestShot.yaw != shot.yaw) {
        const float d = wrapAngle(wrapAngle(bestShot.yaw) - wrapAngle(shot.yaw));
        moveToward(shot.yaw, bestShot.yaw, d, angleStep);
        return;
    }
    if (bestShot.pitch != shot.pitch) {
        moveToward(shot.pitch, bestShot.pitch, bestShot.pitch - shot.pitch, angleStep);
        return;
    }
    if (aiPullBack != 0) {
        if (moveToward(shot.strength, aiPullBack, aiPullBack - shot.strength, offsetStep))
            aiPullBack = 0;
        return;
    }
    if (shot.strength != bestShot.strength) {
        moveToward(shot.strength, bestShot.strength, bestShot.strength - shot.strength, offsetStep);
        return;
    }
    strikeAndSend();
}

bool JWorld::applyAimingActions(CUpdateFrame& frame)
{
    const CHeldInput& held = heldInput();
    if (held.heldAction == kHoldTilt)
        shot.pitch -= held.mouseDeltaY * 0.002f;
    if (held.heldAction == kHoldTip) {
        cameraMode = kCameraBehindCue;
        if (held.previousHeldAction != kHoldTip)
            beginTipZoom(zoom, savedZoom);
        shot.spinX += held.mouseDeltaX * 0.003f;
        shot.spinY -= held.mouseDeltaY * 0.003f;
        clampCueTip(shot.spinX, shot.spinY);
    } else if (held.previousHeldAction == kHoldTip) {
        endTipZoom(zoom, savedZoom);
    }

    applyBallInHandAndSpecialActions(frame);
    if (!frame.aiming)
        return false;

    if (held.heldAction == kHoldPull)
        shot.strength = pullCueOffset(shot.strength, held.mouseDeltaY);
    // A cue that is not behind the ball's face cannot strike.
    if (!frame.input.strikePressed || !(shot.strength > 0))
        return false;
    if (!strikeAndSend())
        return false;
    shot.strength = kRestingCueOffset;
    return true;
}

void JWorld::applyHeldActions(CUpdateFrame& frame)
{
    const CHeldInput& held = heldInput();
    const float dx = held.mouseDeltaX, dy = held.mouseDeltaY;
    if (held.heldAction == kHoldZoom)
        zoom = clampZoom(zoom + dy * 0.005f);

    if (held.heldAction == kHoldLook) {
        lookYaw = std::clamp(lookYaw + dx * 0.003f, -kMaxLookYaw, kMaxLookYaw);
        lookPitch = std::clamp(lookPitch - dy * 0.003f, -kMaxLookPitch, kMaxLookPitch);
    } else {
        resetLookAround();
    }

    if (centerPointer)
        centerPointer->setVisible(false);
    if (held.heldAction == kHoldPointer) {
        cameraMode = kCameraFreeOrbit;
        if (centerPointer)
            centerPointer->setVisible(true);
        const CVector3f d = CMatrix::rotationY(cameraYaw).transformCoord({dx * 0.001f, 0, -dy * 0.001f});
        const CVector3f moved = cameraTarget + d;
        if (findFreeBallPosition(moved)) {
            cameraTarget = moved;
            if (centerPointer)
                centerPointer->setTransform(CMatrix::scaling(ballRadius, ballRadius, ballRadius) *
                                            CMatrix::translation(moved.x, moved.y, moved.z));
        }
    }

    if (held.heldAction == 0) {
        if (frame.cameraMode == kCameraTopView) {
            shot.yaw += dx * 0.0015f;
        } else {
            cameraYaw += dx * 0.0015f;
            cameraPitch -= dy * 0.0015f;
        }
    }
}

void JWorld::placeCamera(CUpdateFrame& frame)
{
    cameraPitch = limitCameraPitch(cameraPitch, zoom);
    cameraYaw = limitCameraYaw(cameraYaw);
    shot.pitch = std::clamp(shot.pitch, 0.0f, kMaxCueElevation);

    JNode* cueBallNode = shot.cueBall ? shot.cueBall->getNode() : nullptr;
    if (frame.cameraMode == kCameraBehindCue) {
        // Without a cue ball on the table (a received shot can name none) the target stays.
        if (cueBallNode)
            cameraTarget = worldPositionOf(cueBallNode);
    } else if (frame.cameraMode == kCameraFollow) {
        std::vector<CVector3f> points;
        if (frame.state == kStateAICue || frame.state == kStateRemoteTurn) {
            if (shot.cueBall)
                points.push_back(shot.cueBall->getPosition());
        } else {
            for (const JPtr<JBall>& ball : balls) {
                if (!ball->body)
                    continue;
                CVector3f velocity;
                NewtonBodyGetVelocity(ball->body, &velocity.x);
                addMovingBallPoints(points, ball->getPosition(), velocity);
            }
        }
        if (!points.empty() && camera) {
            const CVector3f push = followCameraPush(worldViewPlanes(*camera), points);
            const CMatrix cameraToWorld = JNode::relativeTransform(camera.get(), nullptr);
            const CVector3f view(cameraToWorld(2, 0), cameraToWorld(2, 1), cameraToWorld(2, 2));
            zoom = followCameraZoom(zoom, view.normalized(), push, float(frame.frameMs));
            const CVector3f slid = followCameraTarget(cameraTarget, push, float(frame.frameMs));
            if (findFreeBallPosition(slid))
                cameraTarget = slid;
        }
    }

    if (!cameraGroup || !camera)
        return;
    const CCameraPose pose = cameraPoseFor(frame.cameraMode, lookYaw, lookPitch, zoom, cameraOrientation, cameraTarget,
                                           ballRadius, tableBox, camera->getFOV());
    cameraGroup->setTransform(cameraGroupTransform(pose));
}

void JWorld::placeCue(CUpdateFrame& frame)
{
    if (!cue)
        return;
    const int32_t s = frame.state;
    JGroup* ballNode = shot.cueBall ? shot.cueBall->getNode() : nullptr;
    // Without a cue ball on the table there is nothing to address: no cue, no spot, no message.
    cue->setVisible(ballNode && (frame.aiming || s == kStateAICue || s == kStateRemoteTurn));
    const bool placed = s == kStateAiming || s == kStatePickingTargets || s == kStateAICue || s == kStateRemoteTurn;
    if (!placed || !ballNode)
        return;

    const float r = ballRadius;
    const CVector3f ball = worldPositionOf(ballNode);
    const CVector3f tip = cueTipPoint(shot.spinX, shot.spinY, r);
    const CueRayCast cast = newtonWorld ? worldCueRayCast(newtonWorld)
                                        : CueRayCast([](const CVector3f&, const CVector3f&) { return false; });
    const CCueElevation raised = raiseCueClear(shot.pitch, shot.yaw, ball, tip, cast);
    cue->setTransform(cueTransform(cueLength, shot.spinX, shot.spinY, shot.strength, r, raised.frame));

    if (cueTipAimMatrix && ballNode->getNumChildren() > 0) {
        const CMatrix model = JNode::relativeTransform(ballNode->getChild(0), nullptr);
        cueTipAimMatrix->setValue(Tk3D::cueTipAimMatrix(model, shot.spinX, shot.spinY, raised.frame, r));
    }
    if (s != kStateRemoteTurn)
        senders().sendUpdateHitParams(false);
}

void JWorld::adjustNearPlane(CUpdateFrame&)
{
    if (!camera)
        return;
    const CVector3f eye = worldPositionOf(camera.get());
    JBoundingPolytope volume;
    volume.makeFrustumPolytope(camera.get());
    camera->setNearPlane(
        nearPlaneFinder.nearPlane(tableBox, ballRadius, cueLength, eye, worldToCameraOf(*camera), volume.planes()));

    if (canopy) {
        canopy->setVisible(true);
        if (canopyHidesTable(canopyWorldBox, tableBox, eye))
            canopy->setVisible(false);
    }
}

void JWorld::resetLookAround()
{
    lookYaw = 0;
    lookPitch = kRestingLookPitch;
}

void JWorld::applyDefaultCamera()
{
    resetLookAround();
    zoom = 3.03f;
    cameraYaw = -0.558f;
    cameraPitch = 0.275f;
    cameraTarget = CVector3f(0.6311f, 0.034f, -1.7423f);
}

void JWorld::applyMatchCamera()
{
    resetLookAround();
    zoom = kMatchCameraZoom;
    cameraYaw = 0;
    cameraPitch = kMatchCameraPitch;
    cameraTarget = CVector3f(0, 0, -1.17f);
}

void JWorld::showStatsPage()
{
    if (const JGame* game = getCurrentGame())
        effects().showStatsPage(game->getName());
}

} // namespace Tk3D
