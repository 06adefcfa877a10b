// What the frame shows the player to play, and the player's picks: the ball mover over a cue ball
// in hand, the goal arrow over the target class's balls, the pocket arrow over the called pocket,
// and the Shift-clicks that pick a target class, a cue ball or a pocket.
#include "engine/app/PointerInput.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "engine/scene/Camera.h"
#include "game/pool/BallClass.h"
#include "game/pool/Game.h"
#include "game/pool/Pocket.h"
#include "game/pool/TargetMaths.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

// The markers' colours at pulse p: yellow for the ball mover and the goal arrow, yellow-green for
// the pocket arrow, fading in with the pulse.
CVector4f markerColour(float red, float pulse)
{
    return {red, 1, 0, pulse};
}

// Shows a marker with its colour and transform.
void showMarker(JWorld& world, JNode& marker, const CVector4f& colour, const CMatrix& transform)
{
    world.effects().setMarkerColour(marker, colour);
    marker.setTransform(transform);
    marker.setVisible(true);
}

template <class Set, class T>
bool allowedIn(const Set& set, T* item)
{
    return set.find(JPtr<T>(item)) != set.end();
}

} // namespace

void JWorld::restartMarkerPulse()
{
    pulseStartTime = int32_t(frameClock().time) - (nextRandom() % 64) * 3000;
}

void JWorld::setTargetPocket(JPocket* pocket)
{
    shot.targetPocket = pocket;
    restartMarkerPulse();
}

void JWorld::updateMarkers(CUpdateFrame& frame)
{
    const float p = frame.pulse;
    JBall* cueBall = shot.cueBall.get();
    if (ballMover && ballInHandMode != 0 && cueBall)
        showMarker(*this, *ballMover, markerColour(1, p), ballMoverTransform(p, ballRadius, cueBall->getPosition()));

    if (goalArrow && shot.targetClass) {
        goalArrowBalls.clear();
        for (JBall* ball : shot.targetClass->getBalls())
            if (isBallInPlay(*ball))
                goalArrowBalls.push_back(ball);
        // With no ball of the class left in play the arrow has nothing to mark and stays hidden.
        if (const auto entry = goalArrowEntry(frameClock().time, pulseStartTime, goalArrowBalls.size()))
            showMarker(*this, *goalArrow, markerColour(1, p),
                       goalArrowTransform(p, ballRadius, goalArrowBalls[*entry]->getPosition()));
    }

    if (goalArrow2 && shot.targetPocket)
        showMarker(*this, *goalArrow2, markerColour(0.5f, p),
                   pocketArrowTransform(p, shot.targetPocket->getWorldBox(), tableBox.max.y));
}

void JWorld::pickTargets(CUpdateFrame&)
{
    const PointerInput& pointer = pointerInput();
    if (!pointer.current.left || pointer.previous.left || !camera)
        return;
    camera->validateIfChanged();
    CPickRay ray;
    if (!makePickRay(pointer.current.x, pointer.current.y, camera->getNearPlane(), camera->getFarPlane(),
                     camera->getProjectionMatrix(), camera->getWorldMatrix(), ray))
        return;
    JGame* game = getCurrentGame();

    std::vector<CVector3f> centres;
    centres.reserve(balls.size());
    for (const JPtr<JBall>& ball : balls)
        centres.push_back(ball->getPosition());
    if (const auto picked = pickBall(centres, ballRadius, ray)) {
        JBall* ball = balls[*picked].get();
        if (!game)
            return;
        if (allowedIn(game->targetClasses, ball->ballClass())) {
            shot.targetClass = ball->ballClass();
            restartMarkerPulse();
        } else if (allowedIn(game->cueBalls, ball)) {
            setCueBall(ball);
        }
        return;
    }

    const auto& pockets = JIDClass<JPocket>::registry();
    std::vector<JPocket*> order;
    std::vector<CBoundingBoxf> boxes;
    for (const auto& entry : pockets) {
        order.push_back(entry.second.get());
        boxes.push_back(entry.second->getWorldBox());
    }
    if (const auto picked = pickPocket(boxes, tableBox.max.y, ray)) {
        if (game && allowedIn(game->targetPockets, order[*picked]))
            setTargetPocket(order[*picked]);
    }
}

} // namespace Tk3D
