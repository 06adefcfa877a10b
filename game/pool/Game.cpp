/*
 * Keeps the bookkeeping that is common to all rule sets during a match. Physical events enter
 * through ballPocketed, ballOffTable, reportTouch and reportRail, which decide whether sounds and
 * messages are due and then pass the event to the virtual onBall slots. Those slots mark the ball
 * classes with shotNumber, and endShot moves that number on once the shot is judged. Saved state
 * is read into a separate object first and applied afterwards, so a bad block cannot leave a match
 * half restored. Helpers such as offerAction and setCurrentPlayer do nothing in a trial, which
 * lets the same rule code run for real and simulated shots.
 */
#include "game/pool/Game.h"

#include <stdexcept>
#include <string>

#include "engine/text/StructuredDataText.h"
#include "game/pool/GameResources.h"
#include "game/pool/GameScript.h"
#include "game/pool/Player.h"
#include "game/pool/StateError.h"
#include "game/pool/World.h"

namespace Tk3D {

int32_t shotNumber = 0;
int32_t simulationSerial = -3;

namespace {

// The static is created on the first call and holds a counted reference, so the game stays alive
// until setCurrentGame replaces it.
JPtr<JGame>& currentGame()
{
    static JPtr<JGame> game;
    return game;
}

// Entries go out in the set's own order, an empty reference first and then rising ids, so equal
// sets give equal bytes.
template <class Set>
void writeIds(CByteWriter& out, const Set& set)
{
    out.i32(int32_t(set.size()));
    for (const auto& object : set)
        out.i32(object ? object->getId() : -1);
}

// Reads a count and as many ids (-1: an empty reference when allowed). A live match resolves each
// id in T's registry into the set; a planned one only checks it against `planned`. Refuses what
// does not fit the block or names no object.
template <class T, class Set>
void readIds(CByteReader& in, const JGame::CStateMatch& match, const std::set<int32_t>& planned, Set& set,
             const char* what, bool emptyAllowed)
{
    // Taken before the read, so the error names the byte where the count begins.
    const size_t at = in.position();
    const int32_t count = in.i32();
    if (count < 0)
        throw CStateError(std::string("Game state: the count of ") + what + " is negative (" + std::to_string(count) +
                          ") at byte " + std::to_string(at));
    // Tests the count against the bytes left, at 4 bytes an id, before the loop starts, so a
    // corrupt count stops here.
    in.checkCount(uint32_t(count), 4, what);
    for (int32_t i = 0; i < count; ++i) {
        const size_t idAt = in.position();
        const int32_t id = in.i32();
        // A planned match never looks in the registry: the object stays null and the id counts as
        // known only if `planned` holds it.
        T* object = id == -1 || match.planned ? nullptr : JIDClass<T>::find(id);
        const bool known = id == -1 ? emptyAllowed : match.planned ? planned.count(id) != 0 : object != nullptr;
        if (!known)
            throw CStateError(std::string("Game state: ") +
                              (id == -1 ? "an empty entry" : "unknown id " + std::to_string(id)) + " among the " +
                              what + " at byte " + std::to_string(idAt));
        // A repeated id is not an error; the ids 3, 3 leave one entry in the set.
        if (!match.planned)
            set.insert(JPtr<T>(object));
    }
}

} // namespace

JGame* getCurrentGame()
{
    return currentGame().get();
}

void setCurrentGame(JGame* game)
{
    currentGame() = game;
}

JGame::JGame(std::string name) : m_name(std::move(name))
{
    // Only the header is taken here; newRack opens the same script again for the balls and the
    // cue.
    CStructuredDataText r(gameResources().open(gameScriptName(m_name), kGameScriptFolder), true);
    const CGameTypeHeader header = readGameTypeHeader(r);
    maxPlayers = header.maxPlayers;
    minPlayers = header.minPlayers;
    tableName = header.table;
}

// ---- State blocks ------------------------------------------------------------------------------

void JGame::save(CByteWriter& out) const
{
    // The order of these four fields is the block's format: readBaseState must read them in the
    // same order.
    out.i32(JPlayer::getCurrentIndex());
    writeIds(out, targetClasses);
    writeIds(out, cueBalls);
    writeIds(out, targetPockets);
}

JGame::CStateMatch JGame::CStateMatch::live()
{
    CStateMatch match;
    // The id sets stay empty because readIds asks the registries when the match is not planned.
    match.players = JPlayer::getPlayers().size();
    return match;
}

void JGame::load(CByteReader& in)
{
    const size_t start = in.position();
    std::unique_ptr<CSavedState> state;
    try {
        state = readState(in, CStateMatch::live());
    } catch (...) {
        // Rewinds the reader, so after a failure the caller finds it where it was before the call.
        in.seek(start);
        throw;
    }
    // Virtual like readState, so a rule set's applyState receives the state object its own
    // readState made.
    applyState(*state);
}

void JGame::checkState(CByteReader& in, const CStateMatch& match) const
{
    // A live match here is a programming mistake, hence logic_error and not the CStateError that
    // bad data raises.
    if (!match.planned)
        throw std::logic_error("JGame::checkState: the match is not a planned one");
    (void)readState(in, match);
}

std::unique_ptr<JGame::CSavedState> JGame::readState(CByteReader& in, const CStateMatch& match) const
{
    auto state = std::make_unique<CSavedState>();
    readBaseState(in, match, *state);
    return state;
}

void JGame::readBaseState(CByteReader& in, const CStateMatch& match, CSavedState& state) const
{
    const size_t at = in.position();
    state.currentPlayer = in.i32();
    // With 2 players the indices 0 and 1 pass and 2 is refused; with no players every index is
    // refused.
    if (state.currentPlayer < 0 || size_t(state.currentPlayer) >= match.players)
        throw CStateError("Game state: player index " + std::to_string(state.currentPlayer) + " at byte " +
                          std::to_string(at) + " is outside the " + std::to_string(match.players) +
                          " players of the match");
    readIds<JBallClass>(in, match, match.classIds, state.targetClasses, "target classes", true);
    readIds<JBall>(in, match, match.ballIds, state.cueBalls, "cue balls", false);
    readIds<JPocket>(in, match, match.pocketIds, state.targetPockets, "target pockets", true);
}

size_t JGame::checkPlayerRecords(const CByteReader& in, const CStateMatch& match, size_t bytesPerPlayer,
                                 const std::string& what)
{
    const size_t players = match.players;
    // Call this only after the base block and the fixed fields are consumed. With 2 players of 12
    // bytes each, exactly 24 bytes must remain; one more or one less is refused.
    if (in.remaining() != players * bytesPerPlayer)
        throw CStateError(what + ": the player records from byte " + std::to_string(in.position()) + " hold " +
                          std::to_string(in.remaining()) + " bytes, not the " +
                          std::to_string(players * bytesPerPlayer) + " of the " + std::to_string(players) +
                          " players of the match");
    return players;
}

// Parses the script without creating any class, so the ids are available before the match is
// built. A script without balls gives an empty set, just as newRack then makes no classes.
std::set<int32_t> JGame::scriptClassIds() const
{
    CRackScript script;
    {
        CStructuredDataText r(gameResources().open(gameScriptName(m_name), kGameScriptFolder), true);
        script = readRackScript(r);
    }
    std::set<int32_t> ids; // the registry keeps one class per id
    if (script.hasBalls)
        for (const CBallClassEntry& entry : script.classes)
            ids.insert(entry.id);
    return ids;
}

void JGame::applyState(const CSavedState& state)
{
    // Comes first because it can throw; the three sets are then still unchanged.
    setCurrentPlayer(state.currentPlayer);
    targetClasses = state.targetClasses;
    cueBalls = state.cueBalls;
    targetPockets = state.targetPockets;
}

// ---- Rule slots --------------------------------------------------------------------------------

void JGame::newRack()
{
    CRackScript script;
    {
        CStructuredDataText r(gameResources().open(gameScriptName(m_name), kGameScriptFolder), true);
        script = readRackScript(r);
    }
    JWorld& world = JWorld::instance();
    if (script.hasBalls) {
        world.setBallShape(script.mass, script.radius);
        for (const CBallClassEntry& entry : script.classes)
            makeJ<JBallClass>(entry.id, entry.model, entry.texture); // the registry keeps it
    }
    // A script that names no cue length or mass leaves the world's present value in force.
    if (script.cueLength)
        world.cueLength = *script.cueLength;
    if (script.cueMass)
        world.cueMass = *script.cueMass;
    if (isRealPlay()) {
        world.specialActions.clear();
        world.ballInHandMode = 0;
    }
    world.newRackFlag = true;
    // The sets are left empty here; the rule set fills them after calling this base method.
    targetClasses.clear();
    cueBalls.clear();
    targetPockets.clear();
    goodShotValue = 99999;
    minStrength = 0.0f;
    searchPlacement = true;
}

void JGame::onBallPocketed(JBall& ball, JPocket* pocket)
{
    JBallClass& c = *ball.ballClass();
    // The stamp belongs to the class, so a second ball of the same class in one shot overwrites
    // the pocket. A rule set tells "this shot" by comparing the stamp with shotNumber, which works
    // only before endShot advances it.
    c.pocketedStamp = shotNumber;
    c.pocket = pocket;
}

void JGame::onBallOffTable(JBall& ball)
{
    ball.ballClass()->offTableStamp = shotNumber;
}

void JGame::onBallTouch(JBallClass& a, JBallClass& b)
{
    // Recorded on one side only: when classes 0 and 3 touch, 3 enters the set of 0 and nothing
    // enters the set of 3. Look a touch up from the lower id.
    a.touched.insert(&b);
}

void JGame::onBallRail(JBallClass& ballClass)
{
    ballClass.railStamp = shotNumber;
}

void JGame::endShot()
{
    // Advancing the number makes every stamp of the finished shot out of date without resetting
    // it. The touch sets carry no number, so they must be emptied.
    ++shotNumber;
    for (auto& [id, ballClass] : JIDClass<JBallClass>::registry())
        ballClass->touched.clear();
}

void JGame::doAction(const std::string& name)
{
    showComment("do_action", {JWorld::instance().effects().getText(name)});
}

void JGame::fillScoreRow(int playerIndex, IScoreTable& table, int row)
{
    const JPlayer::PlayerList& players = JPlayer::getPlayers();
    // A negative index becomes a huge size_t, so at() throws for it as well.
    table.setCellText(row, 0, players.at(size_t(playerIndex))->getName());
    table.setSelectedRow(-1);
}

// ---- Events of a shot --------------------------------------------------------------------------

void JGame::ballPocketed(JBall& ball, JPocket* pocket)
{
    // Holds the ball until the method ends, even if a rule slot or removeBody drops other
    // references to it.
    const JPtr<JBall> keep(&ball);
    if (isRealPlay()) {
        JWorld& world = JWorld::instance();
        if (JGroup* node = ball.getNode())
            world.effects().playSound("Ball_Pit", node->getWorldMatrix(), 1.5f);
        // The sound plays on both computers, but only the one with `striker` set sends the message
        // and runs the rule slot.
        if (world.striker) {
            world.senders().sendBallPocketEvent(ball, pocket);
            onBallPocketed(ball, pocket);
        }
    } else {
        onBallPocketed(ball, pocket);
    }
    // Comes last so that the rule slot runs before the ball leaves play, and applies on both
    // computers and in trials.
    ball.removeBody();
}

void JGame::ballOffTable(JBall& ball)
{
    const JPtr<JBall> keep(&ball);
    if (isRealPlay()) {
        JWorld& world = JWorld::instance();
        if (JGroup* node = ball.getNode())
            world.effects().playSound("Ball_Out", node->getWorldMatrix(), 1.5f);
        if (world.striker) {
            // The pocket message serves here too, with a null pocket standing for a ball off the
            // table.
            world.senders().sendBallPocketEvent(ball, nullptr);
            onBallOffTable(ball);
        }
    } else {
        onBallOffTable(ball);
    }
    ball.removeBody();
}

void JGame::reportTouch(JBallClass& a, JBallClass& b)
{
    if (isRealPlay()) {
        JWorld& world = JWorld::instance();
        // Without `striker` the touch is dropped entirely, so the rule slot does not run on this
        // computer either.
        if (!world.striker)
            return;
        world.senders().sendBallTouchEvent(a, b);
    }
    onBallTouch(a, b);
}

void JGame::reportRail(JBallClass& ballClass)
{
    if (isRealPlay()) {
        JWorld& world = JWorld::instance();
        if (!world.striker)
            return;
        world.senders().sendBallLineEvent(ballClass, BallLine::Rail);
    }
    onBallRail(ballClass);
}

// ---- Offered actions ---------------------------------------------------------------------------

void JGame::clearOfferedActions()
{
    // Without this test, judging a trial shot would wipe the actions offered to the player in the
    // real turn.
    if (isRealPlay())
        JWorld::instance().specialActions.clear();
}

void JGame::offerAction(const std::string& name)
{
    if (isRealPlay())
        JWorld::instance().specialActions.push_back(name);
}

// ---- What the rules show the player ------------------------------------------------------------

void JGame::setBallInHandMode(int32_t mode)
{
    if (isRealPlay())
        JWorld::instance().ballInHandMode = mode;
}

void JGame::showComment(const std::string& key, const std::vector<std::string>& arguments)
{
    if (isRealPlay())
        JWorld::instance().showMessage(key, arguments);
}

void JGame::updateStrikeAllowed()
{
    if (!isRealPlay())
        return;
    const JPlayer::PlayerList& players = JPlayer::getPlayers();
    const int32_t current = JPlayer::getCurrentIndex();
    // An index outside the list gives a null player, and the strike is then not allowed.
    const JPlayer* player = current >= 0 && size_t(current) < players.size() ? players[size_t(current)].get() : nullptr;
    JWorld::instance().strikeAllowed = player && !player->isRemote() && player->getAILevel() < 0;
}

// ---- Turns -------------------------------------------------------------------------------------

void JGame::setCurrentPlayer(int index)
{
    if (!isRealPlay())
        return;
    // Checked before the index is stored, so a refused call leaves the turn as it was. A trial
    // returns earlier, without checking the index.
    if (index < 0 || size_t(index) >= JPlayer::getPlayers().size())
        throw std::out_of_range("Player index " + std::to_string(index) + " outside the " +
                                std::to_string(JPlayer::getPlayers().size()) + " players of the match");
    JPlayer::setCurrentIndex(index);
    refreshScoreTable();
}

void JGame::nextPlayer()
{
    const int count = int(JPlayer::getPlayers().size());
    const int next = JPlayer::getCurrentIndex() + 1;
    // Wraps at the end: with 3 players, index 2 leads to 3 and so to 0.
    setCurrentPlayer(next >= count ? 0 : next);
}

void JGame::previousPlayer()
{
    const int previous = JPlayer::getCurrentIndex() - 1;
    // Wraps at the start: with 3 players, index 0 leads to -1 and so to 2.
    setCurrentPlayer(previous < 0 ? int(JPlayer::getPlayers().size()) - 1 : previous);
}

void JGame::refreshScoreTable()
{
    if (!isRealPlay())
        return;
    IScoreTable* table = JWorld::instance().effects().statsTable();
    if (!table)
        return;
    const int count = int(JPlayer::getPlayers().size());
    const int current = JPlayer::getCurrentIndex();
    fillScoreRow(current, *table, 0);
    // With a single player the next index wraps to 0, so both rows show the same player.
    fillScoreRow(current + 1 >= count ? 0 : current + 1, *table, 1);
    // Must follow both fillScoreRow calls, since each of them clears the selection.
    table->setSelectedRow(1);
}

// ---- Tables of the match -----------------------------------------------------------------------

void JGame::clearAll()
{
    for (auto& [id, ballClass] : JIDClass<JBallClass>::registry()) {
        // The loop runs over a copy, so a change to the class's own list during removeBody cannot
        // disturb it.
        const std::vector<JBall*> classBalls = ballClass->getBalls();
        for (JBall* ball : classBalls)
            ball->removeBody();
        ballClass->clearBalls();
    }
    // Emptied last, after the bodies are gone, because this may release the last reference to a
    // ball.
    JIDClass<JBall>::registry().clear();
}

void JGame::destroyAll()
{
    // Balls go before their classes, because clearAll finds the balls through the class registry.
    clearAll();
    JIDClass<JBallClass>::registry().clear();
}

bool JGame::canPlaceBall(const CVector3f& point)
{
    const JWorld& world = JWorld::instance();
    const float limit = 2 * world.ballRadius;
    // Compares squared distances, which avoids a root. With radius 1 the limit is 4, so a centre
    // exactly 2 away, just touching, is already refused. Every listed ball counts, so a ball being
    // moved blocks its own present spot.
    for (const JPtr<JBall>& ball : world.balls)
        if ((ball->getPosition() - point).lengthSquared() <= limit * limit)
            return false;
    return true;
}

} // namespace Tk3D
