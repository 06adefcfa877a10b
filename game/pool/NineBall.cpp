/*
 * Runs racks of nine-ball, from placing the balls to judging each shot, and saves and restores
 * that state. newRack() makes the balls, startMatch() needs them for the first rack, and
 * prepareShot() picks the target. onBallTouch() notes a wrong first contact; when the balls rest,
 * endShot() compares the stamps of the ball classes with shotNumber and derives fouls, points,
 * wins and the next turn. Real and trial shots share that path, and isRealPlay() decides whether
 * wins and fouls change. A loaded block is checked in readState() before applyState() copies it
 * into the game.
 */
#include "game/pool/NineBall.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "engine/core/Random.h"
#include "game/pool/GameResources.h"
#include "game/pool/GameScript.h"
#include "game/pool/Player.h"
#include "game/pool/StateError.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

// A break is legal when it pockets a ball or drives this many object balls to a cushion.
constexpr int kBreakCushionBalls = 4;
// The player loses the rack with this many fouls in a row.
constexpr int32_t kLosingFouls = 3;
// Rack spacing in ball radii: the balls all but touch.
constexpr float kRackSpacing = 2.001f;
constexpr float kSin60 = 0.8660254f;

// Null for an id without a ball. Callers here use the result unchecked and rely on newRack()
// having made balls 0 to m_highestBallId.
JBall* ballOf(int32_t id)
{
    return JIDClass<JBall>::find(id);
}

// The ten-ball triangle's positions (k, c) with k = 0.., c = 0..rows-1-k, for `count` balls: four
// rows for up to ten balls, more rows when more balls must fit.
std::vector<std::pair<int, int>> trianglePositions(size_t count)
{
    // Four rows hold 4 * 5 / 2 = 10 balls; an eleventh raises the count to five rows with 15
    // places.
    int rows = 4;
    while (size_t(rows * (rows + 1) / 2) < count)
        ++rows;
    std::vector<std::pair<int, int>> positions;
    for (int k = 0; k < rows; ++k)
        for (int c = 0; c <= rows - 1 - k; ++c)
            positions.emplace_back(k, c);
    return positions;
}

} // namespace

// Holds a parsed block apart from the game, so an exception in readState() leaves the members
// untouched.
struct JGame_9Ball::CNineBallState : CSavedState {
    int32_t rackCounter = 0;
    int32_t phase = kNormalShot;
    std::vector<CScore> scores;
};

// ---- State blocks ------------------------------------------------------------------------------

void JGame_9Ball::save(CByteWriter& out) const
{
    JGame::save(out);
    out.i32(rackCounter);
    out.i32(phase);
    for (const CScore& score : m_scores) {
        out.i32(score.fouls);
        out.i32(score.wins);
    }
}

std::unique_ptr<JGame::CSavedState> JGame_9Ball::readState(CByteReader& in, const CStateMatch& match) const
{
    auto state = std::make_unique<CNineBallState>();
    readBaseState(in, match, *state);
    const size_t players = match.players;

    // Noted before the read, so the error names the first byte of the value and not the one after
    // it.
    size_t at = in.position();
    state->rackCounter = in.i32();
    if (state->rackCounter < 0 || size_t(state->rackCounter) >= players)
        throw CStateError("Nine-ball state: rack counter " + std::to_string(state->rackCounter) + " at byte " +
                          std::to_string(at) + " is outside the " + std::to_string(players) + " players of the match");
    at = in.position();
    state->phase = in.i32();
    if (state->phase < kNormalShot || state->phase > kPushOutShot)
        throw CStateError("Nine-ball state: unknown phase " + std::to_string(state->phase) + " at byte " +
                          std::to_string(at));

    // One record of 8 bytes per player of the match, and nothing after them.
    state->scores.resize(checkPlayerRecords(in, match, 8, "Nine-ball state"));
    // Fouls come before wins, as save() writes them, although CScore declares them the other way
    // round.
    for (CScore& score : state->scores) {
        score.fouls = in.i32();
        score.wins = in.i32();
    }
    return state;
}

// Expects a state made by this class's readState(); a state of another type raises std::bad_cast
// before a member changes.
void JGame_9Ball::applyState(const CSavedState& state)
{
    // The scores first: the base makes the saved player current, which refreshes the score table.
    const auto& own = dynamic_cast<const CNineBallState&>(state);
    rackCounter = own.rackCounter;
    phase = own.phase;
    m_scores = own.scores;
    JGame::applyState(state);
}

JGame::CStateLayout JGame_9Ball::stateLayout() const
{
    // The same set serves twice because newRack() gives each ball the id of its class.
    std::set<int32_t> ids = scriptClassIds();
    return {ids, ids, 2 * sizeof(int32_t), sizeof(CScore)};
}

// ---- The match ---------------------------------------------------------------------------------

void JGame_9Ball::newRack()
{
    JGame::newRack();
    const JBallClass::Registry& classes = JIDClass<JBallClass>::registry();
    // The registry's keys are distinct and sorted, so a first key of 0 and a last key of size - 1
    // prove there are no gaps. Ids 0, 1, 3 fail: the size gives 2, the last key is 3.
    m_highestBallId = int32_t(classes.size()) - 1;
    if (classes.size() < 2 || classes.begin()->first != 0 || classes.rbegin()->first != m_highestBallId)
        throw std::runtime_error("Game type \"" + getName() +
                                 "\": nine-ball needs ball classes numbered from 0 (the cue ball) without gaps, and "
                                 "at least one object ball");
    for (const auto& [id, ballClass] : classes)
        makeJ<JBall>(id, ballClass.get()); // the registry keeps it
    rackCounter = 0;
    firstContactStamp = -1;
}

void JGame_9Ball::startMatch()
{
    // The list must have its full size before prepared shots are judged, as endShot() indexes it
    // by the current player.
    m_scores.assign(JPlayer::getPlayers().size(), CScore{});
    cueBalls.insert(findBall(0));
    rack();
    prepareShot();
}

// Leaves the shot unprepared: callers run prepareShot() afterwards, which reads the break phase
// set here.
void JGame_9Ball::rack()
{
    JWorld& world = JWorld::instance();
    for (const auto& [id, ball] : JIDClass<JBall>::registry())
        ball->removeBody();
    // Only the fouls start again; wins carry over from rack to rack.
    for (CScore& score : m_scores)
        score.fouls = 0;
    ballOf(0)->setTransform(world.getMarkPosition("front"), true);

    std::vector<JBall*> objectBalls;
    for (int32_t id = 1; id <= m_highestBallId; ++id)
        objectBalls.push_back(ballOf(id));
    randomShuffle(objectBalls.begin(), objectBalls.end());
    // Swaps ball `id` into `position`, looking only at the first `searched` balls. The order stays
    // as it is when the ball is not among them or the position does not exist.
    const auto moveTo = [&](int32_t id, size_t position, size_t searched) {
        const auto end = objectBalls.begin() + std::ptrdiff_t(std::min(searched, objectBalls.size()));
        const auto it = std::find_if(objectBalls.begin(), end, [&](const JBall* b) { return b->getId() == id; });
        if (position < objectBalls.size() && it != end)
            std::swap(*it, objectBalls[position]);
    };
    // Done before the money ball is placed; that later swap involves neither ball 1 nor position
    // 0, so the apex stays right.
    moveTo(1, 0, objectBalls.size());

    const CVector3f apex = world.getMarkPosition("back");
    world.effects().playSound("Racking", CMatrix::translation(apex.x, apex.y, apex.z), 1.5f);
    const float d = world.ballRadius * kRackSpacing;
    // u and v both have length d and differ by (d, 0, 0), so neighbours along a row and between
    // rows are all d apart: 2.001 radii, where 2 would touch.
    const CVector3f u{0.5f * d, 0, kSin60 * d};
    const CVector3f v{-0.5f * d, 0, kSin60 * d};
    if (m_highestBallId == 9) {
        // A diamond: ball 1 at the apex, the nine in the middle.
        moveTo(m_highestBallId, 4, objectBalls.size());
        // A 3 by 3 grid along u and v: position 4 is u + v, the centre of the diamond, and
        // position 8 is its far corner.
        for (size_t p = 0; p < objectBalls.size(); ++p)
            objectBalls[p]->setTransform(apex + u * float(p % 3) + v * float(p / 3), true);
    } else {
        // The triangle with its corner at the apex, the ten in the middle of the third row.
        moveTo(10, 5, 10);
        const auto positions = trianglePositions(objectBalls.size());
        // With ten balls, position 5 is (k, c) = (1, 1), that is v + u: straight behind the apex
        // in the third row.
        for (size_t p = 0; p < objectBalls.size(); ++p) {
            const auto [k, c] = positions[p];
            objectBalls[p]->setTransform(apex + v * float(k) + u * float(c), true);
        }
    }

    phase = kBreakShot;
    setBallInHandMode(2);
    // Advanced before use: from the 0 of newRack(), the first rack of two players goes to index 1
    // and the next to index 0.
    if (++rackCounter >= int32_t(JPlayer::getPlayers().size()))
        rackCounter = 0;
    setCurrentPlayer(rackCounter);
}

void JGame_9Ball::prepareShot()
{
    // Trial shots leave the target classes alone; only real play moves on to the lowest ball left.
    if (isRealPlay()) {
        targetClasses.clear();
        for (int32_t id = 1; id <= m_highestBallId; ++id)
            if (isBallIdInPlay(id)) {
                targetClasses.insert(findBallClass(id));
                break;
            }
        updateStrikeAllowed();
    }
    if (phase == kBreakShot) {
        goodShotValue = 1;
        minStrength = 0.375f;
        searchPlacement = false;
    } else {
        goodShotValue = 2;
        minStrength = 0.0f;
        searchPlacement = true;
    }
    // Clears the word for the next shot, so endShot() must be done with it before calling this.
    foulReason.clear();
}

// ---- Events ------------------------------------------------------------------------------------

void JGame_9Ball::onBallPocketed(JBall& ball, JPocket* pocket)
{
    JGame::onBallPocketed(ball, pocket);
}

void JGame_9Ball::onBallOffTable(JBall& ball)
{
    JGame::onBallOffTable(ball);
}

void JGame_9Ball::onBallTouch(JBallClass& a, JBallClass& b)
{
    JGame::onBallTouch(a, b);
    if (phase == kPushOutShot || a.getId() != 0)
        return;
    // The stamp marks the target as reached for this shot, so later touches of other balls are no
    // foul. If another ball is touched first, the foul stays even when the target is touched
    // afterwards.
    if (&b == hitParams.targetClass.get())
        firstContactStamp = shotNumber;
    else if (firstContactStamp != shotNumber)
        foulReason = kFoulLowestNotFirst;
}

// ---- Judging the shot --------------------------------------------------------------------------

void JGame_9Ball::endShot()
{
    clearOfferedActions();
    // Bound before nextPlayer() can change the turn, so it stays the shooter's score. An index of
    // -1 becomes 4294967295 here, and at() raises std::out_of_range.
    CScore& score = m_scores.at(size_t(uint32_t(JPlayer::getCurrentIndex())));
    const bool real = isRealPlay();

    int cushionBalls = 0, pocketed = 0;
    for (int32_t id = 1; id <= m_highestBallId; ++id) {
        const JPtr<JBallClass> ballClass = findBallClass(id);
        // A ball can count both as a cushion ball and as pocketed in the same shot.
        if (ballClass->railStamp == shotNumber)
            ++cushionBalls;
        if (ballClass->pocketedStamp == shotNumber) {
            ++pocketed;
            ++shotValue;
        }
        if (ballClass->offTableStamp == shotNumber) {
            foulReason = kFoulJumpedOut;
            if (id == m_highestBallId)
                ballOf(id)->respotAtBack();
        }
    }

    if (phase == kBreakShot) {
        // Three cushion balls with none pocketed are a foul; a single pocketed ball passes with no
        // cushion ball at all. A push-out matches neither branch.
        if (cushionBalls < kBreakCushionBalls && pocketed == 0)
            foulReason = kFoulInvalidStart;
    } else if (phase == kNormalShot) {
        if (cushionBalls == 0 && pocketed == 0)
            foulReason = kFoulInvalidStrike;
    }

    // Tested last, so this word replaces one found earlier: a wrong first contact followed by a
    // lost cue ball is reported as "hit_out".
    if (!isBallIdInPlay(0)) {
        foulReason = kFoulHitOut;
        ballOf(0)->setTransform(JWorld::instance().getMarkPosition("front"), true);
    }

    bool rackDue = false;
    if (!foulReason.empty()) {
        if (!real) {
            // Replaces the points collected above. With 0 or 1 fouls on record the trial is worth
            // -1; with 2, one more would lose the rack, so it is worth -10.
            shotValue = score.fouls < kLosingFouls - 1 ? -1 : -10;
        } else {
            JWorld& world = JWorld::instance();
            if (++score.fouls >= kLosingFouls) {
                world.showFoulMessage("lost");
                --score.wins;
                rackDue = true;
            } else {
                world.showFoulMessage("foul");
            }
            showComment("foul_" + foulReason);
            // A foul does not win the rack, so a money ball that has left play returns to the
            // table.
            if (!isBallIdInPlay(m_highestBallId))
                ballOf(m_highestBallId)->respotAtBack();
            setBallInHandMode(1);
            nextPlayer();
        }
    } else {
        if (real)
            score.fouls = 0;
        // Reached only without a foul, so pocketing the money ball wins in any phase, the break
        // included.
        if (findBallClass(m_highestBallId)->pocketedStamp == shotNumber) {
            if (!real) {
                shotValue = kWinningValue;
            } else {
                JWorld::instance().showFoulMessage("won");
                ++score.wins;
                rackDue = true;
            }
            setBallInHandMode(0);
        } else if (phase == kBreakShot) {
            // The breaker keeps the turn even when nothing was pocketed, since nextPlayer() is not
            // called here.
            ++shotValue;
            offerAction(kDeclarePushOut);
            setBallInHandMode(0);
        } else if (phase == kPushOutShot) {
            // The turn moves on at once; accepting the offer makes doAction() undo that with
            // previousPlayer().
            offerAction(kPassBack);
            nextPlayer();
            setBallInHandMode(0);
        } else {
            if (pocketed == 0)
                nextPlayer();
            setBallInHandMode(0);
        }
    }

    // The new rack waits until here because rack() sets the break phase, the ball in hand and the
    // breaker; run earlier, its phase would be overwritten by kNormalShot.
    if (real) {
        phase = kNormalShot;
        if (rackDue)
            rack();
    }
    prepareShot();
    JGame::endShot();
}

// ---- Actions and the score table ---------------------------------------------------------------

void JGame_9Ball::doAction(const std::string& name)
{
    JGame::doAction(name);
    if (name == kDeclarePushOut) {
        // Lasts for one real shot, as endShot() then returns to kNormalShot.
        phase = kPushOutShot;
    } else if (name == kPassBack) {
        // The strike permission is worked out again because the current player has changed.
        previousPlayer();
        updateStrikeAllowed();
    }
    clearOfferedActions();
}

void JGame_9Ball::fillScoreRow(int playerIndex, IScoreTable& table, int row)
{
    // Looked up before the base writes its cells, so an index outside the list raises
    // std::out_of_range with the row untouched.
    const CScore& score = m_scores.at(size_t(uint32_t(playerIndex)));
    JGame::fillScoreRow(playerIndex, table, row);
    table.setCellText(row, 1, std::to_string(score.wins));
    table.setCellText(row, 2, std::to_string(score.fouls));
}

} // namespace Tk3D
