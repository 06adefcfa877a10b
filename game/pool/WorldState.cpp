#include <cmath>

#include "engine/core/Random.h"
#include "engine/scene/Camera.h"
#include "game/pool/CameraMaths.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/World.h"

namespace Tk3D {

int32_t pulseStartTime = 0;

std::vector<JPtr<JBall>>& turnStartBalls()
{
    static std::vector<JPtr<JBall>> balls;
    return balls;
}

namespace {

constexpr float kPi = 3.14159265358979f;
// The shape of the window the pages are laid out for.
constexpr float kWindowAspect = 4.0f / 3.0f;

// The balls in play of the classes the current game lets the player aim at, into turnStartBalls().
// An empty entry of the set (a saved game may hold one) names no balls.
void collectBallsInPlay()
{
    std::vector<JPtr<JBall>>& found = turnStartBalls();
    found.clear();
    const JGame* game = getCurrentGame();
    if (!game)
        return;
    for (const JPtr<JBallClass>& ballClass : game->targetClasses) {
        if (!ballClass)
            continue;
        for (JBall* ball : ballClass->getBalls()) {
            if (isBallInPlay(*ball))
                found.emplace_back(ball);
        }
    }
}

// The actions of a new turn (state 2 entered from any state but 3).
void startTurn(JWorld& world, int32_t previous)
{
    if (world.striker)
        world.checkPlayerBallState(world.shot);
    JPtr<JPlayer> player = JPlayer::getPlayers().empty() ? nullptr : JPlayer::getCurrent();
    if (player && dynamic_cast<JAIPlayer*>(player.get())) {
        world.thinkingPlayer = player;
        world.searchDone = true;
        world.state = kStateAIThinking;
        world.effects().showMessage("thinking", {player->getName()});
        world.think(true);
    } else if (player && player->isRemote()) {
        world.state = kStateRemoteTurn;
    } else {
        if (world.cameraMode == 2)
            world.cameraMode = 0;
        collectBallsInPlay();
        const std::vector<JPtr<JBall>>& inPlay = turnStartBalls();
        // Without a cue ball (a received shot can leave none) the camera keeps its yaw.
        if (inPlay.size() == 1 && world.shot.cueBall && isBallInPlay(*world.shot.cueBall)) {
            const CVector3f from = world.shot.cueBall->getPosition();
            const CVector3f to = inPlay.front()->getPosition();
            world.cameraYaw = std::atan2(to.x - from.x, to.z - from.z) +
                              float(nextRandom() - 16383) * kPi / (180.0f * float(kRandomMax));
            // Looking along a cushion close beside the cue ball, the view shows mostly the room
            // beyond that cushion: it looks down on the table more steeply.
            if (world.camera) {
                const float fov = world.camera->getFOV();
                const CCameraPose pose = cameraPoseFor(kCameraBehindCue, world.lookYaw, world.lookPitch, world.zoom,
                                                       cameraOrientationOf(world.cameraPitch, world.cameraYaw), from,
                                                       world.ballRadius, world.tableBox, fov);
                world.cameraPitch = limitCameraPitch(turnViewPitch(world.cameraPitch, world.cameraYaw, pose, to, fov,
                                                                   kWindowAspect, world.clothBox, world.tableBox),
                                                     world.zoom);
            }
        }
    }
    world.effects().playSound("Turn_Start", CMatrix::identity(), 1.5f);
    world.setCueTipTexture();
    if (JGame* game = getCurrentGame())
        game->refreshScoreTable();
    if (previous == kStateShotRunning || previous == kStateStartMenus)
        world.senders().sendSync(false);
}

} // namespace

void JWorld::setState(int32_t newState)
{
    if (newState == state)
        return;
    const int32_t previous = state;
    if (previous == kStateShotRunning && onShotEnd)
        onShotEnd();
    state = newState;
    restartMarkerPulse();
    if (newState == kStateAiming) {
        if (previous != kStatePickingTargets)
            startTurn(*this, previous);
    } else if (newState == kStateShotRunning) {
        effects().clearMessages();
        shotMessageKeys.clear();
        for (const JPtr<JBall>& ball : balls)
            ball->side = 0;
    } else {
        effects().setCueVisible(false);
    }
    updateInputCapture(state);
    effects().setSaveGameEnabled(!peer && state == kStateAiming);
}

void JWorld::setPaused(int32_t page)
{
    const bool p = page != 0;
    if (p == paused)
        return;
    paused = p;
    effects().showPage(page == 2 ? "page_ingame_help" : page != 0 ? "page_ingame_menu" : "page_ingame");
    updateInputCapture(state);
}

void JWorld::updateInputCapture(int32_t forState)
{
    effects().captureInput(forState != kStateStartMenus && forState != kStatePickingTargets && !paused);
}

void JWorld::setCueBall(JBall* ball)
{
    if (ball == shot.cueBall.get())
        return;
    shot.cueBall = ball;
    setCueTipTexture();
    if (ball && isBallInPlay(*ball) && (state == kStateAiming || state == kStatePickingTargets))
        cameraTarget = ball->getPosition();
}

void JWorld::setCueTipTexture()
{
    const bool aiming = state == kStateAiming || state == kStatePickingTargets || state == kStateAICue ||
                        state == kStateRemoteTurn;
    const JBall* target = aiming ? shot.cueBall.get() : nullptr;
    for (const JPtr<JBall>& ball : balls)
        effects().setCueTipMap(*ball, ball.get() == target);
}

} // namespace Tk3D
