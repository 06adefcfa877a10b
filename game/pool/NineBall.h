// JGame_9Ball: the rules of nine-ball (the game type "9ball").
//
// The ball set comes from the type's script: one ball per class, ball id = class id, class 0 the
// cue ball and the class of the highest id the money ball. Nine object balls are racked in a
// diamond, any other count in the ten-ball triangle; the rules below speak of the highest ball.
//
// Judging a shot (endShot, when every ball rests): the cue ball must first touch the named target
// (the lowest ball in play) except on a push-out; every shot must pocket a ball or drive an object
// ball to a cushion (four on the break; none needed on a push-out); an object ball leaving the
// table and the cue ball leaving play are fouls. A foul gives the next player the cue ball in
// hand; the third foul in a row loses the rack. Pocketing the highest ball without a foul wins
// the rack. After a legal break without the money ball the breaker may declare a push-out; after
// a push-out without a foul the next player may pass the turn back.
//
// Trial shots of the computer player are judged by the same code, which then only scores them
// (shotValue): +1 per object ball pocketed, +1 more for a legal break, 2^30 - 1 for the money ball
// without a foul, -1 for a foul (-10 for a foul that would lose the rack).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/pool/Game.h"

namespace Tk3D {

class JGame_9Ball : public JGame {
public:
    // The foul words (the commentary key is "foul_" + word).
    static constexpr const char* kFoulJumpedOut = "jumped_out";            // an object ball left the table
    static constexpr const char* kFoulInvalidStart = "invalid_start";      // break: < 4 cushion balls, none pocketed
    static constexpr const char* kFoulInvalidStrike = "invalid_strike";    // no cushion ball, none pocketed
    static constexpr const char* kFoulHitOut = "hit_out";                  // the cue ball is out of play
    static constexpr const char* kFoulLowestNotFirst = "lowest_not_first"; // another ball touched first
    // The rule actions offered to the player.
    static constexpr const char* kDeclarePushOut = "declarePushOut";
    static constexpr const char* kPassBack = "passBack";
    // The value of a trial that pockets the money ball without a foul.
    static constexpr int32_t kWinningValue = 1073741823;

    enum Phase : int32_t { kNormalShot = 0, kBreakShot = 1, kPushOutShot = 2 };

    struct CScore {
        int32_t wins = 0;  // racks won, minus one for every rack lost by three fouls
        int32_t fouls = 0; // fouls in a row
    };

    explicit JGame_9Ball(std::string name = "9ball") : JGame(std::move(name)) {}

    // The block: the base's, then the rack counter, the phase and, for every player of the match,
    // the fouls and the wins (32-bit signed little-endian). The block stores no count of the
    // records: it ends with them, and a block whose records are not exactly one per current player
    // (a save made with another player list, a truncated block) is refused with the game in play
    // unchanged, as is a phase other than 0 to 2 or a rack counter outside the player list.
    void save(CByteWriter& out) const override;
    std::unique_ptr<CSavedState> readState(CByteReader& in, const CStateMatch& match) const override;
    void applyState(const CSavedState& state) override;
    // One ball per class of the script; the rack counter and phase, then fouls and wins per player.
    CStateLayout stateLayout() const override;

    // The base rack, then one ball per class (ids 0 to the highest); the rack counter starts again.
    // The class ids must run from 0 without gaps (std::runtime_error otherwise).
    void newRack() override;
    // Every player's score zeroed, ball 0 the one cue ball, the first rack and its first shot.
    void startMatch() override;
    void onBallPocketed(JBall& ball, JPocket* pocket) override;
    void onBallOffTable(JBall& ball) override;
    // Records the touch; a touch of the cue ball marks the first contact with the named target, or
    // before it (except on a push-out) the foul "lowest_not_first".
    void onBallTouch(JBallClass& a, JBallClass& b) override;
    // Judges the shot (see the top of this file), then the base's end of the shot.
    void endShot() override;
    // "declarePushOut": the next shot is a push-out. "passBack": the turn goes back to the previous
    // player. Any name clears the offered actions after the base's commentary.
    void doAction(const std::string& name) override;
    // The base's row, then the player's wins (column 1) and fouls (column 2).
    void fillScoreRow(int playerIndex, IScoreTable& table, int row) override;

    // Takes every ball out of play, puts the cue ball at the "front" mark and racks the object
    // balls (shuffled, ball 1 at the apex on the "back" mark, the money ball in the middle), with
    // the sound "Racking"; the break of the next player by the rack counter, ball in hand behind
    // the "front" mark.
    void rack();
    // The target of the next shot (real play: the lowest object ball in play), the search's
    // parameters, no foul yet, and the strike allowed to a person at this computer.
    void prepareShot();

    const std::vector<CScore>& getScores() const { return m_scores; }
    std::vector<CScore>& scores() { return m_scores; }
    int32_t getHighestBallId() const { return m_highestBallId; }
    int32_t phase = kNormalShot;
    // Empty while the shot has no foul, else the word of the last foul found.
    std::string foulReason;
    // The shot number at which the cue ball touched the named target (-1 after newRack).
    int32_t firstContactStamp = -1;
    // Decides who breaks: advanced by every rack, modulo the number of players.
    int32_t rackCounter = 0;

private:
    struct CNineBallState;

    std::vector<CScore> m_scores;
    int32_t m_highestBallId = 0;
};

} // namespace Tk3D
