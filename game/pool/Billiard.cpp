/*
 * Runs a carom match from rack to score. newRack makes the balls and resets the striker,
 * startMatch places them, and prepareShot sets up each shot. While balls roll, onBallTouch may
 * leave a foul word in foulReason; endShot then judges the shot, passes the turn on a miss or
 * foul, and calls prepareShot again. Trial shots take the same path but leave points, turn, zone
 * run and opening flag alone. A saved block is parsed completely into a separate state before
 * applyState changes the game.
 */
#include "game/pool/Billiard.h"

#include <stdexcept>

#include "game/pool/Player.h"
#include "game/pool/StateError.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

constexpr int32_t kRed = 0;
// The striker's ball starts this far beside the "front" mark, towards -x.
constexpr float kOpeningOffset = 0.15f;

bool isZeroOrOne(int32_t v)
{
    return v == 0 || v == 1;
}

} // namespace

struct JGame_Billiard::CBilliardState : CSavedState {
    int32_t zoneCount = 0;
    int32_t recordedZone = -1;
    int32_t strikerSelector = 0;
    int32_t opening = 0;
    std::vector<int32_t> points;
};

// ---- State blocks ------------------------------------------------------------------------------

void JGame_Billiard::save(CByteWriter& out) const
{
    JGame::save(out);
    out.i32(zoneCount);
    out.i32(recordedZone);
    out.i32(strikerSelector);
    out.i32(opening);
    for (int32_t p : m_points)
        out.i32(p);
}

JGame::CStateLayout JGame_Billiard::stateLayout() const
{
    // The third value is the size of the four integers save writes between the base block and the
    // points, so a field added there must be counted here and read in readState in the same order.
    return {scriptClassIds(), {0, 1, 2}, 4 * sizeof(int32_t), sizeof(int32_t)};
}

std::unique_ptr<JGame::CSavedState> JGame_Billiard::readState(CByteReader& in, const CStateMatch& match) const
{
    auto state = std::make_unique<CBilliardState>();
    readBaseState(in, match, *state);
    const auto field = [&](const char* name, bool (*valid)(int32_t)) {
        // Taken before the read, so the error names the field's first byte.
        const size_t at = in.position();
        const int32_t v = in.i32();
        if (!valid(v))
            throw CStateError(std::string("Billiard state: ") + name + " " + std::to_string(v) + " at byte " +
                              std::to_string(at) + " is out of range");
        return v;
    };
    state->zoneCount = field("zone count", [](int32_t v) { return v >= 0; });
    state->recordedZone = field("recorded zone", [](int32_t v) { return v >= -1 && v <= 3; });
    state->strikerSelector = field("striker selector", isZeroOrOne);
    state->opening = field("opening flag", isZeroOrOne);
    // One point count of 4 bytes per player of the match, and nothing after them.
    state->points.resize(checkPlayerRecords(in, match, 4, "Billiard state"));
    for (int32_t& p : state->points)
        p = in.i32();
    return state;
}

void JGame_Billiard::applyState(const CSavedState& state)
{
    // The points first: the base makes the saved player current, which refreshes the score table.
    const auto& own = dynamic_cast<const CBilliardState&>(state);
    zoneCount = own.zoneCount;
    recordedZone = own.recordedZone;
    strikerSelector = own.strikerSelector;
    opening = own.opening;
    m_points = own.points;
    JGame::applyState(state);
}

// ---- The match ---------------------------------------------------------------------------------

void JGame_Billiard::newRack()
{
    JGame::newRack();
    for (int32_t id = 0; id < 3; ++id) {
        JBallClass* ballClass = JIDClass<JBallClass>::find(id);
        if (!ballClass)
            throw std::runtime_error("Game type \"" + getName() + "\": billiard needs the ball classes 0, 1 and 2");
        makeJ<JBall>(id, ballClass); // the registry keeps it
    }
    // startMatch reads the selector to decide which cue ball goes where, so the rack must come
    // first; it also dereferences the balls made here without a check.
    firstContactStamp = -1;
    strikerSelector = 0;
}

void JGame_Billiard::startMatch()
{
    JWorld& world = JWorld::instance();
    m_points.assign(JPlayer::getPlayers().size(), 0);
    const CVector3f front = world.getMarkPosition("front");
    findBall(kRed)->setTransform(world.getMarkPosition("back"), true);
    findBall(opponentBallId())->setTransform(front, true);
    findBall(strikerBallId())->setTransform(front - CVector3f{kOpeningOffset, 0, 0}, true);
    opening = 1;
    recordedZone = -1;
    zoneCount = 0;
    // Comes after opening is set, because the target and the minimum strength depend on it.
    prepareShot();
}

void JGame_Billiard::prepareShot()
{
    // A trial shot leaves the cue ball and target sets of real play as they are.
    if (isRealPlay()) {
        cueBalls.clear();
        cueBalls.insert(findBall(strikerBallId()));
        targetClasses.clear();
        if (opening == 1)
            targetClasses.insert(findBallClass(kRed));
        updateStrikeAllowed();
    }
    goodShotValue = 1;
    minStrength = opening == 1 ? 0.2f : 0.0f;
    foulReason.clear();
}

int32_t JGame_Billiard::zoneOf(const JBall& ball) const
{
    const JWorld& world = JWorld::instance();
    const float z = ball.getPosition().z;
    // The tests run in order and need the marks to ascend in z. With marks at -1, 0 and 1, a ball
    // at z 0 fails the first two tests and is in zone 2.
    if (world.getMarkPosition("front").z > z)
        return 0;
    if (world.getMarkPosition("center").z > z)
        return 1;
    if (world.getMarkPosition("back").z > z)
        return 2;
    return 3;
}

// ---- Events ------------------------------------------------------------------------------------

void JGame_Billiard::onBallOffTable(JBall& ball)
{
    JGame::onBallOffTable(ball);
}

void JGame_Billiard::onBallTouch(JBallClass& a, JBallClass& b)
{
    JGame::onBallTouch(a, b);
    if (opening != 1)
        return;
    // The red is looked for as the first class of the pair. A touch of red and opponent's ball
    // changes nothing; any pair without the red is the two cue balls meeting.
    if (a.getId() == kRed) {
        if (b.getId() == strikerBallId())
            firstContactStamp = shotNumber;
    } else if (firstContactStamp != shotNumber) {
        foulReason = kFoulInvalidStart;
    }
}

// ---- Judging the shot --------------------------------------------------------------------------

void JGame_Billiard::spotAgain(int32_t id, const char* first, const char* second, const char* fallback)
{
    if (isBallIdInPlay(id))
        return;
    JWorld& world = JWorld::instance();
    JBall& ball = *findBall(id);
    if (ball.tryPlaceAt(world.getMarkPosition(first)) || ball.tryPlaceAt(world.getMarkPosition(second)))
        return;
    // Never onto another ball: the nearest free place along the long axis.
    ball.respot(world.getMarkPosition(fallback));
}

void JGame_Billiard::endShot()
{
    clearOfferedActions();
    const int32_t current = JPlayer::getCurrentIndex();
    // Bound before the turn can pass, so the point or penalty goes to the player who shot. A
    // negative index becomes a huge one and makes at() throw.
    int32_t& points = m_points.at(size_t(uint32_t(current)));
    const bool real = isRealPlay();
    const int32_t striker = strikerBallId(), opponent = opponentBallId();

    // Must precede the spotting below, which can put the ball back in play and hide the foul. It
    // replaces an opening foul already noted.
    if (!isBallIdInPlay(striker))
        foulReason = kFoulJumpedOut;
    spotAgain(striker, "front", "back", "center");
    spotAgain(kRed, "back", "front", "center");
    spotAgain(opponent, "front", "back", "center");

    if (foulReason.empty()) {
        const int32_t red = zoneOf(*findBall(kRed));
        const int32_t other = zoneOf(*findBall(opponent));
        // From recordedZone -1, a first shot ending with both balls in zone 1 records 1 with count
        // 0. The next three raise the count to 3, and one more is the foul. A trial gets the same
        // verdict without moving the count.
        if (red == other && red == recordedZone) {
            if (zoneCount >= kZoneRunLimit)
                foulReason = kFoulZoneLimit;
            else if (real)
                ++zoneCount;
        } else if (real) {
            zoneCount = 0;
            // zoneOf never returns -1, so after balls end apart the next shared zone starts a new
            // run.
            recordedZone = red == other ? red : -1;
        }
    }

    const auto changeTurn = [&] {
        recordedZone = -1;
        zoneCount = 0;
        strikerSelector = 1 - strikerSelector;
        nextPlayer();
    };
    if (!foulReason.empty()) {
        if (!real) {
            shotValue = -1;
        } else {
            JWorld::instance().showFoulMessage("foul");
            showComment("foul_" + foulReason);
            // An opening foul costs the turn but no point. Later penalties have no floor, so
            // points can go below zero.
            if (opening != 1)
                --points;
            changeTurn();
        }
    } else {
        const JBallClass& strikerClass = *findBallClass(striker);
        const bool scored = strikerClass.hasTouched(*findBallClass(kRed)) &&
                            strikerClass.hasTouched(*findBallClass(opponent));
        if (scored) {
            if (!real)
                shotValue += 1;
            else
                ++points;
        } else if (real) {
            changeTurn();
        }
    }

    // Cleared after the penalty above has read it and before prepareShot, which would otherwise
    // set up another opening shot.
    if (real)
        opening = 0;
    prepareShot();
    JGame::endShot();
}

// ---- Actions and the score table ---------------------------------------------------------------

void JGame_Billiard::doAction(const std::string& name)
{
    JGame::doAction(name);
    clearOfferedActions();
}

void JGame_Billiard::fillScoreRow(int playerIndex, IScoreTable& table, int row)
{
    // Read before the base fills the row, so a bad index throws with the table untouched.
    const int32_t points = m_points.at(size_t(uint32_t(playerIndex)));
    JGame::fillScoreRow(playerIndex, table, row);
    table.setCellText(row, 1, std::to_string(points));
    table.setCellText(row, 2, std::to_string(zoneCount));
}

} // namespace Tk3D
