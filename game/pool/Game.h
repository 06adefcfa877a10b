// JGame: the rules object of one game type. The base class reads the game type's script, builds
// its ball classes, keeps the sets the player may aim at and strike, records the physical events
// of every shot on the ball classes, routes them from the physics to the rules, writes and reads
// its state for saved games, and keeps the turn. The rule sets ("9ball", "billiard") derive from it
// and judge the shots.
//
// Real play and trial shots: simulationSerial is negative in real play and holds the trial's
// number while the computer player simulates a shot. Every effect that only real play may have
// (sounds, network messages, commentary, moving scene nodes, the offered actions, the ball-in-hand
// mode, the score table) happens only while isRealPlay().
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/bytes/ByteReader.h"
#include "engine/bytes/ByteWriter.h"
#include "engine/core/JClass.h"
#include "engine/core/Math.h"
#include "game/pool/Ball.h"
#include "game/pool/BallClass.h"
#include "game/pool/HitParams.h"
#include "game/pool/Pocket.h"
#include "game/pool/Trajectory.h"

namespace Tk3D {

class IScoreTable;

// The number of the current shot; endShot advances it. Per-shot stamps of the ball classes hold it.
extern int32_t shotNumber;
// Negative in real play (-3 at start, -2 after a trial); the trial's number during a trial shot.
extern int32_t simulationSerial;
// Milliseconds of simulated time owed to the running shot (real or trial); 0 after every shot.
extern int32_t stepAccumulator;
// The number of trial shots run; a trial's serial is the counter's new value (1, 2, 3 ...).
extern int32_t trialCounter;
// The one test for real play.
inline bool isRealPlay()
{
    return simulationSerial < 0;
}

// Orders the sets of a game by id, an empty reference first.
struct CIdOrder {
    template <class T>
    bool operator()(const JPtr<T>& a, const JPtr<T>& b) const
    {
        if (!a || !b)
            return !a && b;
        return a->getId() != b->getId() ? a->getId() < b->getId() : a.get() < b.get();
    }
};

class JGame : public JClass {
public:
    using ClassSet = std::set<JPtr<JBallClass>, CIdOrder>;
    using BallSet = std::set<JPtr<JBall>, CIdOrder>;
    using PocketSet = std::set<JPtr<JPocket>, CIdOrder>;

    // A game's state as read from a block, not yet applied (rule sets extend it).
    struct CSavedState {
        virtual ~CSavedState() = default;
        int32_t currentPlayer = 0;
        ClassSet targetClasses;
        BallSet cueBalls;
        PocketSet targetPockets;
    };

    // Reads the header of the game type's script (scripts/<name>.txt): player limits and table.
    explicit JGame(std::string name);

    // ---- State blocks -----------------------------------------------------------------------
    // Writes the state: the current player index, then the target classes, the cue balls and the
    // target pockets, each as a count and the ids (-1 for an empty reference); 32-bit signed
    // little-endian. Rule sets append their fields.
    virtual void save(CByteWriter& out) const;
    // Reads what save wrote and applies it. The whole block is read and checked before anything
    // changes: a count that does not fit the block, an id absent from its registry, a cue ball of
    // -1, or a player index outside the player list is refused (CStateError, or CByteReadError for
    // a short block) and the game in play is left as it was.
    void load(CByteReader& in);

    // The match a block is read against: its number of players and the ids the block's sets may
    // name. The live match resolves the ids in the registries; a planned one (a saved game before
    // its restore builds the match) holds the ids the registries will hold, and reading against it
    // only checks: the state's sets stay empty.
    struct CStateMatch {
        size_t players = 0;
        bool planned = false;
        std::set<int32_t> classIds, ballIds, pocketIds; // a planned match's
        // The player list and the registries as they are.
        static CStateMatch live();
    };
    // Reads a block against a planned match with every check of load, and applies nothing.
    void checkState(CByteReader& in, const CStateMatch& match) const;

    // The two halves of load: rule sets read their fields after the base's into a state of their
    // own, and apply them after the base's.
    virtual std::unique_ptr<CSavedState> readState(CByteReader& in, const CStateMatch& match) const;
    virtual void applyState(const CSavedState& state);
    // What a saved match of this game type holds, so that a saved game can be checked whole before
    // anything is restored: the ball classes and balls the rack makes (one ball record per ball,
    // in id order), and the bytes of the rule set's records after the base block, fixed ones and
    // then ones per player of the match.
    struct CStateLayout {
        std::set<int32_t> classIds;
        std::set<int32_t> ballIds;
        size_t fixedBytes = 0;
        size_t bytesPerPlayer = 0;
    };
    virtual CStateLayout stateLayout() const { return {}; }

    // ---- Rule slots -------------------------------------------------------------------------
    // Builds the ball set of the game type from its script: ball shape, classes, cue; resets the
    // sets and the search parameters. Rule sets call the base first, then create the balls.
    virtual void newRack();
    // Places the balls and resets the match state (rule sets).
    virtual void startMatch() {}
    virtual void onBallPocketed(JBall& ball, JPocket* pocket);
    virtual void onBallOffTable(JBall& ball);
    virtual void onBallCenterline(JBallClass& ballClass) {}
    // Callers pass the class with the lower id as a.
    virtual void onBallTouch(JBallClass& a, JBallClass& b);
    virtual void onBallRail(JBallClass& ballClass);
    // All balls rest: the shot number advances and every class forgets its touches. Rule sets judge
    // the shot first and call the base last.
    virtual void endShot();
    // Performs a rule action offered to the player; the base shows the commentary "do_action".
    virtual void doAction(const std::string& name);
    // Fills one row of the score table: column 0 the player's name; the selection is cleared. An
    // index outside the player list is std::out_of_range.
    virtual void fillScoreRow(int playerIndex, IScoreTable& table, int row);

    // ---- Events of a shot -------------------------------------------------------------------
    // A ball fell into a pocket / left the table: sound, message to the other computer and the
    // rule slot in real play (the slot and message on the authoritative peer only), the slot alone
    // in a trial; then the ball is taken out of play.
    void ballPocketed(JBall& ball, JPocket* pocket);
    void ballOffTable(JBall& ball);
    // A touch and a rail hit from the contact effects: the rule slot, after the message to the
    // other computer in real play; only the authoritative peer reports in real play.
    void reportTouch(JBallClass& a, JBallClass& b);
    void reportRail(JBallClass& ballClass);

    // ---- Running a shot ---------------------------------------------------------------------
    // Advances the running shot by `milliseconds` in sub-steps of at most 5 ms, none moving a ball
    // more than its radius: moves the nodes of the balls whose bodies moved (real play) or the
    // trial positions, reports centre-line crossings, balls pocketed (pockets in id order) and
    // balls resting off the cloth. True when every ball rests and this computer judges the shot
    // (stepAccumulator is then 0). In real play the world's network drain runs between sub-steps;
    // when it ended the shot or rebuilt the physics world, stepping stops at once (false). A call
    // from within the drain does nothing.
    bool stepSimulation(int32_t milliseconds);
    // One frame of real play while the shot runs: stepSimulation; at the end the judging computer
    // sends the sync of the shot's end and judges (endShot), and the world's state becomes
    // kStateAiming (the new turn).
    void stepShot(int32_t frameMilliseconds);
    // A complete trial shot of `hit` from the balls' real places, touching no node, ball list,
    // sound or message: run in 50 ms slices until rest or `limitMilliseconds` (none for 0 or
    // less), then judged by endShot. `result` receives the game's copy of the hit record; returns
    // the rules' shot value. stepAccumulator is 0 before and after.
    // Trials repeat: the same hit from the same table with the random sequence at the same place
    // gives the same value and trial positions, whatever earlier trials did (the ball bodies are
    // made afresh in the ball list's order, and nothing is owed from an earlier limit). A trial
    // draws one number of the random sequence (the strike's miscue chance), advances shotNumber
    // and the trial counter, and leaves simulationSerial at -2.
    int32_t simulateShot(const CHitParams& hit, CHitParams& result, int32_t limitMilliseconds);

    // ---- The aiming preview (game/pool/Trajectory.cpp) ----------------------------------------
    // Strikes `hit` on the physics world in the quiet contact state and follows every ball in play
    // for up to 400 steps, until everything rests: each step appends one point per ball still
    // traced (fading over the last 160 steps; red for a ball whose trail ended below the table in
    // the previous frame's preview, else white). A ball that drops below the table ends its trail
    // (its preview step becomes the engine's frame number). Then every body returns to its node at
    // rest, the contact state still quiet. Nothing of the scene, the rules, the sounds or the
    // network changes. `points` is replaced. Draws one number of the random sequence (the strike).
    void traceTrajectory(const CHitParams& hit, std::vector<CTrajectoryVertex>& points);
    // traceTrajectory, then the points drawn as a point list from the shared dynamic vertex buffer
    // with the device's current states (device half only: tk_pool_win).
    void drawTrajectory(const CHitParams& hit);
    // The balls of the last preview (those in play when it started).
    std::vector<JPtr<JBall>> tracedBalls;

    // ---- Offered actions --------------------------------------------------------------------
    // In real play: empties / appends to the world's list of offered rule actions.
    void clearOfferedActions();
    void offerAction(const std::string& name);

    // ---- What the rules show the player (nothing in a trial shot) ----------------------------
    // The world's ball-in-hand mode: 0 none, 1 anywhere on the cloth, 2 between the head end of
    // the table and the "front" mark.
    void setBallInHandMode(int32_t mode);
    // The commentary of key "comm_" + key with the arguments substituted.
    void showComment(const std::string& key, const std::vector<std::string>& arguments = {});
    // The world's strike-allowed flag for the turn that begins: set when the player in turn is a
    // person at this computer (not a computer player, not the other computer's player). The strike
    // clears it.
    void updateStrikeAllowed();

    // ---- Turns (nothing in a trial shot) ----------------------------------------------------
    // The index must lie in the player list (else std::out_of_range); the score table is refreshed.
    void setCurrentPlayer(int index);
    void nextPlayer();
    void previousPlayer();
    // Row 0 for the current player, row 1 for the next one; then row 1 is selected.
    void refreshScoreTable();

    // ---- Tables of the match ----------------------------------------------------------------
    // Takes every ball of every class out of play, empties the class ball lists and the ball
    // registry.
    static void clearAll();
    // clearAll, then empties the ball-class registry.
    static void destroyAll();
    // The game's ball-position test: no ball of the world's ball list is within 2 radii of point.
    static bool canPlaceBall(const CVector3f& point);

    const std::string& getName() const { return m_name; }
    const std::string& getTableName() const { return tableName; }

    int32_t minPlayers = 2;
    int32_t maxPlayers = 99999;
    std::string tableName;
    // The value the rules gave the last judged shot (the computer player's score of a trial).
    int32_t shotValue = 0;
    // The computer player's search parameters, set by the rules before each shot.
    int32_t goodShotValue = 99999;
    float minStrength = 0;
    bool searchPlacement = true;
    // The shot being played or simulated.
    CHitParams hitParams;
    // What the player may aim at and strike in this shot (filled by the rule sets).
    ClassSet targetClasses;
    BallSet cueBalls;
    PocketSet targetPockets;

protected:
    // The base's half of readState, into a state of the rule set's own kind.
    void readBaseState(CByteReader& in, const CStateMatch& match, CSavedState& state) const;
    // The ids of the ball classes the game type's script makes (newRack).
    std::set<int32_t> scriptClassIds() const;
    // The per-player records that end a rule set's block: the block stores no count, so it must
    // hold exactly `bytesPerPlayer` bytes for every player of the match from here to its end (a
    // save made with another player list or a truncated block is refused, CStateError naming
    // `what`). Returns the number of players.
    static size_t checkPlayerRecords(const CByteReader& in, const CStateMatch& match, size_t bytesPerPlayer,
                                     const std::string& what);

private:
    std::string m_name;
};

// The game in play (null before the first match).
JGame* getCurrentGame();
void setCurrentGame(JGame* game);

} // namespace Tk3D
