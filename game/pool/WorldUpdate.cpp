#include <algorithm>
#include <stdexcept>

#include "engine/core/Clock.h"
#include "engine/frame/EngineFrame.h"
#include "game/input/FrameInput.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/World.h"
#include "game/update/FramePacing.h"
#include "game/update/MarkerPulse.h"
#include "game/update/Thinking.h"

namespace Tk3D {

namespace {

// The computer player's search as the frame's thinking slice drives it.
class CWorldThinking final : public IThinkingPlayer {
public:
    explicit CWorldThinking(JWorld& world) : m_world(world) {}

    bool commentaryEmpty() const override { return m_world.effects().commentaryEmpty(); }
    void showThinking() override
    {
        const std::string name = m_world.thinkingPlayer ? m_world.thinkingPlayer->getName() : std::string();
        m_world.effects().showMessage("thinking", {name});
    }
    void thinkStep() override { m_world.think(false); }
    bool searchDone() const override { return m_world.searchDone; }

private:
    JWorld& m_world;
};

// The world's half of a key capture.
class CWorldCaptureSink final : public IKeyCaptureSink {
public:
    explicit CWorldCaptureSink(JWorld& world) : m_world(world) {}
    void clearKeyCell(int32_t row) override { m_world.clearKeyCell(row); }
    void onKeyCaptured() override { m_world.onKeyCaptured(); }

private:
    JWorld& m_world;
};

// One frame of the computer player's search; true when the search is complete.
bool thinkThisFrame(JWorld& world)
{
    CWorldThinking thinking(world);
    if (world.updateClock)
        return thinkSlice(thinking, *world.updateClock);
    // Without a wall clock the slice is its least: one step.
    if (thinking.commentaryEmpty())
        thinking.showThinking();
    thinking.thinkStep();
    return thinking.searchDone();
}

} // namespace

void JWorld::update()
{
    const CClock& clock = frameClock();
    const uint32_t frameMs = uint32_t(std::max(currentFrameStep(), 0));

    // 1. The room load that a room change scheduled for this frame.
    if (pendingRoomLoad >= 0 && clock.frameCount >= uint32_t(pendingRoomLoad)) {
        pendingRoomLoad = -1;
        effects().loadRoom();
        effects().showCursor(true);
    }
    // 2. The scene below the world.
    JGroup::update();

    CUpdateFrame frame;
    frame.frameMs = frameMs;
    // 3. The pulse of the markers.
    frame.pulse = markerPulse(clock.time, pulseStartTime);

    // 4. The running shot, else the messages of the other computer.
    JGame* game = getCurrentGame();
    if (state == kStateShotRunning && game)
        game->stepShot(int32_t(frameMs));
    else
        drainNetwork();

    // 5. The frame state: later steps test S even when the state changes during the frame.
    frame.state = state;

    // 6. The aiming aids and the special-action line are hidden; the steps show those that apply.
    for (JNode* aid : {goalArrow.get(), goalArrow2.get(), ballMover.get()}) {
        if (aid)
            aid->setVisible(false);
    }
    effects().hideTargetActions();

    // 7. The computer player thinks.
    if (frame.state == kStateAIThinking && thinkThisFrame(*this)) {
        aiPullBack = pullBackFor(bestShot.strength);
        setState(kStateAICue);
    }

    // 8. The camera's orientation and the frame's camera mode.
    orientCamera(frame);

    // 9. Shift switches between aiming and picking targets.
    if (inputSource) {
        if (const int32_t switchTo = shiftSwitch(frame.state, *inputSource))
            setState(switchTo);
    }

    // 10. The input devices.
    CHeldInput& held = heldInput();
    if (inputSource) {
        const CInputContext context{frame.state, strikeAllowed, peer != nullptr, keyTableRow};
        CWorldCaptureSink sink(*this);
        frame.input = readInput(*inputSource, held, context, sink);
    } else {
        held.previousHeldAction = held.heldAction;
    }
    if (frame.input.cameraMode >= 0)
        cameraMode = frame.input.cameraMode;
    if (frame.input.cameraToShotYaw)
        cameraYaw = shot.yaw;
    if (frame.input.toggleAimTraces)
        aimTraces = !aimTraces;

    // 11. The mouse's movement, inverted and scaled by the settings.
    applyMouseDeltas(frame.input, invertY, sensitivity, held);

    // 12. The markers of the states where a shot is being chosen.
    frame.aiming = frame.state == kStateAiming;
    switch (frame.state) {
    case kStateAiming:
    case kStatePickingTargets:
    case kStateAIThinking:
    case kStateAICue:
    case kStateRemoteTurn:
        updateMarkers(frame);
        break;
    default:
        break;
    }

    // 13. The steps of the frame state; a strike ends the frame.
    if (frame.state == kStatePickingTargets)
        pickTargets(frame);
    else if (frame.state == kStateAICue)
        animateAICue(frame);
    else if (frame.state == kStateAiming && applyAimingActions(frame))
        return;

    // 14.-17. Held actions, camera, cue, near plane.
    applyHeldActions(frame);
    placeCamera(frame);
    placeCue(frame);
    adjustNearPlane(frame);

    // 18. The in-game menu or help.
    if (frame.input.menuRequest != 0)
        setPaused(frame.input.menuRequest);

    // 19. Commentary, then music.
    effects().updateMessages();
    effects().updateMusic();

    // 20. The frame's pacing.
    if (updateClock)
        paceFrame(frameMs, *updateClock);
}

void JWorld::startGame()
{
    effects().showCursor(false);
    effects().showPage("page_ingame");

    const JPtr<JGame> game = pendingGame;
    if (!game)
        throw std::runtime_error("Invalid game type");

    JGame::clearAll();
    JGame::destroyAll();
    effects().releaseStatsTable();

    setCurrentGame(game.get());

    game->newRack();
    JPlayer::setCurrentIndex(0);
    game->startMatch();

    initPhysics(false, false);
    applyMatchCamera();
    // Set again to its own value: the statistics of the player in turn are refreshed.
    JPlayer::setCurrentIndex(JPlayer::getCurrentIndex());
    showStatsPage();
}

void JWorld::clearKeyCell(int32_t row)
{
    if (keyPage)
        keyPage->clearKeyCell(row);
}

void JWorld::onKeyCaptured()
{
    if (keyPage)
        keyPage->onKeyCaptured();
    keyTableRow = -1;
}

} // namespace Tk3D
