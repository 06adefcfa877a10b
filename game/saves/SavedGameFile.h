// The saved-game slot file: a match written into Storage as one binary file per numbered slot.
//
//   uint32 mark       1 for a complete file; 0xFFFFFFFF stands here while the file is written
//   text  name        the slot's name as the player typed it
//   int32 cue type, text game type, int32 room type, int32 table type   (the game settings)
//   uint32 P, then P times: int32 level (below 0: not a computer player), text name
//   one ball record per ball of the game type's rack, in ascending id order: uint8 1 in play and
//       16 floats (the ball's transform, rows), or uint8 0 out of play
//   uint32 A, then A texts (the offered rule actions); int32 action shown; int32 ball-in-hand
//       mode; uint8 strike allowed
//   the rest: the game's own state block (JGame::save)
// Integers and floats little-endian, no padding; a text is its bytes and one zero byte.
//
// The reader checks the whole file against what its layout promises before anything uses it:
// every read against the file's end, every count against the bytes that remain, the ball records
// against the game type's rack, and the outline of the game's state block (the player index, the
// three counted id lists and the rule set's records of exactly one per player). The values of that
// block are the rule set's to check: the world runs its reader against the match the restore will
// build before it restores anything.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytes/ByteWriter.h"

namespace Tk3D {

inline constexpr uint32_t kSlotComplete = 1;
inline constexpr uint32_t kSlotBeingWritten = 0xFFFFFFFF;

// A slot file that does not hold what its layout promises; the message says what and where.
class CSavedGameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CSavedPlayer {
    int32_t level = -1; // the computer player's level (0 or more); -1 for any other player
    std::string name;
    bool operator==(const CSavedPlayer&) const = default;
};

struct CSavedBall {
    bool inPlay = false;
    std::array<float, 16> transform{}; // rows; only for a ball in play
    bool operator==(const CSavedBall&) const = default;
};

// Everything a slot file holds, read and checked, not yet applied.
struct CSavedGame {
    std::string name;
    int32_t cueType = -1;
    std::string gameType;
    int32_t roomType = -1;
    int32_t tableType = -1;
    std::vector<CSavedPlayer> players;
    std::vector<CSavedBall> balls;
    std::vector<std::string> specialActions;
    int32_t specialActionIndex = 0;
    int32_t ballInHandMode = 0;
    bool strikeAllowed = false;
    std::vector<uint8_t> gameState; // the game's own block, as JGame::save wrote it
    bool operator==(const CSavedGame&) const = default;
};

// What a game type's saves look like: the balls of its rack, and the rule set's records after the
// base block (fixed bytes, then bytes per player of the match).
struct CSavedGameShape {
    size_t balls = 0;
    size_t stateFixedBytes = 0;
    size_t stateBytesPerPlayer = 0;
};
// The shape of a game type by name; none for a game type this copy does not have.
using CSavedGameShapeOf = std::function<std::optional<CSavedGameShape>(std::string_view gameType)>;

// Fields 3 to the end (everything after the name), from the record. A text with a zero byte inside
// is std::invalid_argument.
void writeSavedGameState(const CSavedGame& game, CByteWriter& out);
// The whole file: the mark, the name, the fields; the mark becomes 1 once the rest is written.
std::vector<uint8_t> writeSavedGameFile(const CSavedGame& game);

// Reads and checks a whole slot file; CSavedGameError for a file whose mark is not 1, one that ends
// early or holds more than its layout, a count larger than what remains, a text without its zero,
// an unknown game type, ball records that do not fit the rack, or a game state block whose outline
// does not fit the players.
CSavedGame readSavedGameFile(std::span<const uint8_t> file, const CSavedGameShapeOf& shapeOf);

// What the listing takes of a slot file: the name of a complete file of at least 6 bytes whose
// name text ends inside the file; none for anything else.
std::optional<std::string> readSlotName(std::span<const uint8_t> file);

// The slot number of a file found as "Game_<number>.sav": the decimal value of the name without
// its first five and last four characters (leading blanks and a sign allowed, the digits up to the
// first other character: "007" is 7); none when that is below 1 or too large for a slot.
std::optional<int32_t> slotNumberOfFileName(std::string_view fileName);
// "Game_<slot>.sav".
std::string slotFileName(int32_t slot);

} // namespace Tk3D
