// JGame_Billiard: the rules of three-ball carom billiard (the game type "billiard").
//
// Ball 0 is the red; balls 1 and 2 are the cue balls, one for each side of the turn: the striker
// plays ball selector + 1, the opponent's ball is 2 - selector, and the selector flips at every
// change of turn. A point is scored when the striker's ball touches both other balls in one shot.
// The opening shot must reach the red before the two cue balls meet. The table's marks "front",
// "center" and "back" divide it along z into four zones; when the red and the opponent's ball end
// a scoring shot in the zone they already shared after the previous scoring shots, the run counts
// on, and the shot after the fourth such one in a row is a foul. Balls that leave the table are
// spotted again. The rules never look at pockets.
//
// Trial shots of the computer player are judged by the same code and only scored (shotValue): a
// point 1, a miss 0, a foul -1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/pool/Game.h"

namespace Tk3D {

class JGame_Billiard : public JGame {
public:
    // The foul words (the commentary key is "foul_" + word).
    static constexpr const char* kFoulInvalidStart = "invalid_start"; // opening: the cue balls met first
    static constexpr const char* kFoulJumpedOut = "jumped_out";       // the striker's ball left play
    static constexpr const char* kFoulZoneLimit = "zone_limit";       // the run in one zone went on too long
    // Scoring shots in a row that may end with the red and the opponent's ball in one zone.
    static constexpr int32_t kZoneRunLimit = 3;

    explicit JGame_Billiard(std::string name = "billiard") : JGame(std::move(name)) {}

    // The block: the base's, then the zone count, the recorded zone, the striker selector and the
    // opening flag, then every player's points (32-bit signed little-endian). The block stores no
    // count of the points: it ends with them, and a block that does not hold exactly one per
    // current player (another player list, a truncated block) is refused with the game unchanged,
    // as are a selector or opening flag other than 0 or 1, a zone outside -1..3 and a negative
    // zone count.
    void save(CByteWriter& out) const override;
    std::unique_ptr<CSavedState> readState(CByteReader& in, const CStateMatch& match) const override;
    void applyState(const CSavedState& state) override;
    // The script's classes and the balls 0, 1 and 2; four values, then the points of each player.
    CStateLayout stateLayout() const override;

    // The base rack, then the balls 0, 1 and 2 of the classes of the same ids (std::runtime_error
    // when the script lacks one); the first contact unset, ball 1 the first striker's.
    void newRack() override;
    // Points zeroed; the red on the "back" mark, the opponent's ball on the "front" mark and the
    // striker's ball beside it (0.15 towards -x); the opening shot.
    void startMatch() override;
    void onBallOffTable(JBall& ball) override;
    // Records the touch; during the opening shot a touch of the two cue balls before the striker's
    // ball reached the red is the foul "invalid_start".
    void onBallTouch(JBallClass& a, JBallClass& b) override;
    // Judges the shot (balls spotted again, the zone rule, the point or the foul, the turn), then
    // the base's end of the shot.
    void endShot() override;
    // Billiard offers no actions: the base's commentary, then the offered actions are cleared.
    void doAction(const std::string& name) override;
    // The base's row, then the player's points (column 1) and the zone count (column 2).
    void fillScoreRow(int playerIndex, IScoreTable& table, int row) override;

    // The zone of a ball along the table's long axis: 0 before the "front" mark, 1 up to the
    // "center" mark, 2 up to the "back" mark, 3 beyond; a ball on a mark is in the higher zone.
    int32_t zoneOf(const JBall& ball) const;
    // The next shot: in real play the striker's ball as the one cue ball and, during the opening,
    // the red as the target; the search's parameters; no foul yet.
    void prepareShot();

    const std::vector<int32_t>& getPoints() const { return m_points; }
    std::vector<int32_t>& points() { return m_points; }
    int32_t strikerBallId() const { return strikerSelector + 1; }
    int32_t opponentBallId() const { return 2 - strikerSelector; }

    int32_t opening = 0; // 1 during the first shot of a match
    std::string foulReason;
    // The shot number at which the striker's ball touched the red during the opening (-1 unset).
    int32_t firstContactStamp = -1;
    int32_t strikerSelector = 0; // 0 or 1
    int32_t recordedZone = -1;   // the zone the red and the opponent's ball shared, or -1
    int32_t zoneCount = 0;       // how often in a row they ended there

private:
    struct CBilliardState;

    // Spots a ball that left play again at the first free mark of `marks`, else at the third,
    // moved along the table's long axis to the nearest free place.
    void spotAgain(int32_t id, const char* first, const char* second, const char* fallback);

    std::vector<int32_t> m_points;
};

} // namespace Tk3D
