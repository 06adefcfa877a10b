// The aiming state's special-action line and ball in hand: the rule actions the player may choose
// now, and the cue ball moved by hand within the limits of the rules.
#include <cmath>
#include <string>

#include "engine/text/CheckedFormat.h"
#include "game/input/FrameInput.h"
#include "game/pool/Game.h"
#include "game/pool/TargetMaths.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

constexpr uint32_t kHoldMoveBall = 0x8;           // action M
constexpr uint32_t kPressTakeChoice = 0x20000004; // Enter

// `format` given the texts, or `first` alone when the key is unbound (an empty last text).
std::string withKey(JWorld& world, const char* format, const std::string& first, const std::string& key)
{
    if (key.empty())
        return first;
    const std::string text = world.effects().getText(format);
    return first.empty() ? formatChecked(text, {key}) : formatChecked(text, {first, key});
}

// Moves the ball to `point` and tells the other computer.
void moveBallInHand(JWorld& world, JBall& ball, const CVector3f& point, bool guaranteed)
{
    ball.updateBody(point);
    world.senders().sendUpdateBall(ball, guaranteed);
}

// The special-action line: shown while the rules offer actions, with the key that takes them; Tab
// steps through them, Enter performs the one shown.
void runSpecialActionLine(JWorld& world, const CFrameInput& input)
{
    const int32_t count = int32_t(world.specialActions.size());
    if (count == 0)
        return;
    const int32_t tabs = count > 1 ? input.tabCount : 0;
    world.specialActionIndex = wrapActionIndex(world.specialActionIndex, tabs, count);
    // The rules may replace the list while they perform the action: keep the name.
    const std::string name = world.specialActions[size_t(world.specialActionIndex)];
    const std::string key = world.effects().actionKeyName(kPressTakeChoice);
    world.effects().showTargetActions(withKey(world, "target_take", world.effects().getText(name), key), count > 1);

    if (input.enterPressed) {
        if (JGame* game = getCurrentGame())
            game->doAction(name);
        if (world.striker) {
            // The turn starts again with what the action changed.
            world.setState(kStateWaiting);
            world.setState(kStateAiming);
        }
        world.senders().sendSpecialAction(name, true);
    } else if (tabs != 0) {
        world.senders().sendSpecialAction(name, false);
    }
}

// How far a placement may lie from what the checks ask and still pass (scene units): the
// rounding of the mode's pull-back towards the "front" mark, a ball left where the physics
// rested it.
constexpr float kPlacementSlack = 1e-4f;

// A ball in hand over another floats this many radii above the cloth.
constexpr float kFloatRadii = 3.2f;

} // namespace

// The hand moves the ball over free cloth, across other balls too: a move that ends on a ball sends
// it there at cloth height, and the next frame floats it over that ball (no message), where a
// release sends it. Both are places a player here gives the ball.
const char* JWorld::ballInHandRefusal(const JBall& ball, const CVector3f& point)
{
    const bool floating = std::fabs(point.y - kFloatRadii * ballRadius) <= kPlacementSlack;
    if (!(std::fabs(point.y - ballRadius) <= kPlacementSlack) && !floating)
        return "not resting on the cloth";
    const CVector3f onCloth(point.x, ballRadius, point.z);
    if (const char* why = tableStandRefusal(onCloth, BallStand::Placed))
        return why;
    if (const auto limited = ballInHandLimit(ballInHandMode, onCloth, getMarkPosition("front"));
        limited && !((*limited - onCloth).length() <= kPlacementSlack))
        return "outside the area the rules allow";
    if (floating && ball.isPositionFree(onCloth))
        return "floating where no ball lies under it";
    return nullptr;
}

void JWorld::applyBallInHandAndSpecialActions(CUpdateFrame& frame)
{
    runSpecialActionLine(*this, frame.input);

    JBall* ball = shot.cueBall.get();
    if (ballInHandMode == 0 || !ball)
        return;
    // The line names the key that moves the ball, unless a rule choice holds it.
    if (specialActions.empty()) {
        const std::string key = effects().actionKeyName(kHoldMoveBall);
        if (!key.empty())
            effects().showTargetActions(withKey(*this, "target_inhand", "", key), false);
    }
    const float r = ballRadius;

    // The rules' limits: at or behind the "front" mark (modes 2 and 3), and near it (mode 3).
    if (const auto limited = ballInHandLimit(ballInHandMode, ball->getPosition(), getMarkPosition("front")))
        moveBallInHand(*this, *ball, *limited, true);

    // M held: the ball follows the mouse over free cloth; on release the last place is sent for sure.
    const CHeldInput& held = heldInput();
    if (held.heldAction == kHoldMoveBall) {
        const CVector3f g = ballInHandMove(ball->getPosition(), held.mouseDeltaX, held.mouseDeltaY,
                                           frame.cameraMode == 1, cameraYaw, r);
        if (findFreeBallPosition(g)) {
            cameraTarget = g;
            moveBallInHand(*this, *ball, g, false);
        }
    } else if (held.previousHeldAction == kHoldMoveBall) {
        senders().sendUpdateBall(*ball, true);
    }

    // A ball over another floats above the cloth, and the cue may not strike it there.
    const CVector3f q = ball->getPosition();
    if (!ball->isPositionFree(q)) {
        ball->updateBody({q.x, kFloatRadii * r, q.z});
        frame.aiming = false;
    }
}

} // namespace Tk3D
