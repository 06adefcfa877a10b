/*
 * Turns a CSavedGame into the bytes of a slot file and back, and takes slot names and numbers from
 * files and file names. Reading moves one CByteReader forward through the fields in file order,
 * and a failed check ends it with a CSavedGameError, so the caller gets a complete game or none.
 * The game type, read early, selects the shape that later fixes the number of ball records and the
 * size of the state block. The writer follows the same order without consulting a shape, so a
 * change of layout has to be made on both sides.
 */
#include "game/saves/SavedGameFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/bytes/ByteReader.h"

namespace Tk3D {

namespace {

constexpr size_t kBallTransformBytes = 16 * sizeof(float);
// The base's block: the player index and three counts.
constexpr size_t kMinStateBytes = 4 * sizeof(int32_t);

[[noreturn]] void refuse(size_t position, const std::string& what)
{
    throw CSavedGameError("Saved game: " + what + " at byte " + std::to_string(position));
}

std::string readText(CByteReader& in)
{
    return std::string(in.cstring());
}

// A count of elements of at least `minBytes` bytes each, checked against what remains.
uint32_t readCount(CByteReader& in, size_t minBytes, const char* what)
{
    // The check comes before the callers resize their vectors, so a count of 2147483647 in a short
    // file is refused rather than allocated.
    const uint32_t count = in.u32();
    in.checkCount(count, minBytes, what);
    return count;
}

void readBalls(CByteReader& in, CSavedGame& game, size_t count)
{
    // The count comes from the game type's shape, as the file stores none. A ball out of play is
    // its flag alone, hence the minimum of 1 byte.
    in.checkCount(count, 1, "ball records");
    game.balls.resize(count);
    for (CSavedBall& ball : game.balls) {
        // Kept from before the flag, so that both refusals below name the first byte of the
        // record.
        const size_t position = in.position();
        const uint8_t flag = in.u8();
        if (flag > 1)
            refuse(position, "ball record flag " + std::to_string(flag) + " is neither 0 nor 1");
        ball.inPlay = flag == 1;
        // No floats follow a 0 flag; the transform keeps the zeros it was created with.
        if (!ball.inPlay)
            continue;
        for (float& value : ball.transform)
            value = in.f32();
        if (!std::all_of(ball.transform.begin(), ball.transform.end(), [](float v) { return std::isfinite(v); }))
            refuse(position, "ball record with a transform that is not finite");
    }
}

// The outline of the game's own block: a player of the match, three counted id lists, then the
// rule set's records, exactly one per player.
void checkGameState(CByteReader& in, const CSavedGameShape& shape, size_t players)
{
    const size_t start = in.position();
    const int32_t current = in.i32();
    // With 2 players, 0 and 1 pass and 2 is refused.
    if (current < 0 || size_t(current) >= players)
        refuse(start,
               "player in turn " + std::to_string(current) + " is outside the " + std::to_string(players) + " players");
    for (const char* list : {"target classes", "cue balls", "target pockets"}) {
        const uint32_t count = readCount(in, sizeof(int32_t), list);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t position = in.position();
            if (in.i32() < -1)
                refuse(position, std::string("an id of the ") + list + " is below -1");
        }
    }
    // With 8 fixed bytes, 8 per player and 2 players this is 24. The test is for equality, so a
    // missing record and a single trailing byte are both refused.
    const size_t expected = shape.stateFixedBytes + shape.stateBytesPerPlayer * players;
    if (in.remaining() != expected)
        refuse(in.position(), "the game's records hold " + std::to_string(in.remaining()) + " bytes, not the " +
                                  std::to_string(expected) + " of the game type for " + std::to_string(players) +
                                  " players");
}

CSavedGame readFile(CByteReader& in, const CSavedGameShapeOf& shapeOf)
{
    CSavedGame game;
    const uint32_t mark = in.u32();
    if (mark != kSlotComplete)
        refuse(0, mark == kSlotBeingWritten ? "the file was never completed" : "unknown mark " + std::to_string(mark));
    game.name = readText(in);
    game.cueType = in.i32();
    // Taken before the read, so that an unknown type is reported where its text starts.
    size_t position = in.position();
    game.gameType = readText(in);
    const std::optional<CSavedGameShape> shape = shapeOf(game.gameType);
    if (!shape)
        refuse(position, "unknown game type \"" + game.gameType + "\"");
    game.roomType = in.i32();
    game.tableType = in.i32();

    // A player record is at least its level and the zero of its name.
    game.players.resize(readCount(in, sizeof(int32_t) + 1, "players"));
    for (CSavedPlayer& player : game.players) {
        // Any kind below 0 stands for a player who is not a computer player; it is kept as
        // stored, so that the file reads and writes back to the same bytes.
        player.level = in.i32();
        player.name = readText(in);
    }
    if (game.players.empty())
        refuse(in.position(), "the match has no players");

    readBalls(in, game, shape->balls);

    game.specialActions.resize(readCount(in, 1, "rule actions"));
    for (std::string& action : game.specialActions)
        action = readText(in);
    game.specialActionIndex = in.i32();
    game.ballInHandMode = in.i32();
    position = in.position();
    const uint8_t strike = in.u8();
    if (strike > 1)
        refuse(position, "strike flag " + std::to_string(strike) + " is neither 0 nor 1");
    game.strikeAllowed = strike == 1;

    // checkGameState moves the reader on, so the start is remembered in order to copy the block
    // whole, with the player index and lists already passed.
    const size_t stateStart = in.position();
    if (in.remaining() < kMinStateBytes)
        refuse(stateStart, "the game's state is cut short");
    checkGameState(in, *shape, game.players.size());
    const std::span<const uint8_t> state = in.span().subspan(stateStart);
    game.gameState.assign(state.begin(), state.end());
    return game;
}

} // namespace

void writeSavedGameState(const CSavedGame& game, CByteWriter& out)
{
    out.i32(game.cueType).cstring(game.gameType).i32(game.roomType).i32(game.tableType);
    out.u32(uint32_t(game.players.size()));
    for (const CSavedPlayer& player : game.players)
        out.i32(player.level).cstring(player.name);
    // No ball count is written: the vector must hold as many entries as the game type's shape
    // names, or the reader would split the following bytes in the wrong places.
    for (const CSavedBall& ball : game.balls) {
        out.u8(ball.inPlay ? 1 : 0);
        if (ball.inPlay)
            for (float value : ball.transform)
                out.f32(value);
    }
    out.u32(uint32_t(game.specialActions.size()));
    for (const std::string& action : game.specialActions)
        out.cstring(action);
    out.i32(game.specialActionIndex).i32(game.ballInHandMode).u8(game.strikeAllowed ? 1 : 0);
    // The block goes last and without a length, because the reader takes everything up to the end
    // of the file as the state.
    out.append(game.gameState);
}

std::vector<uint8_t> writeSavedGameFile(const CSavedGame& game)
{
    CByteWriter out;
    out.u32(kSlotBeingWritten).cstring(game.name);
    writeSavedGameState(game, out);
    // Overwrites the first four bytes, where the other mark was put. A text that throws on the way
    // leaves this line unreached and returns no bytes.
    out.patchU32(0, kSlotComplete);
    return out.take();
}

CSavedGame readSavedGameFile(std::span<const uint8_t> file, const CSavedGameShapeOf& shapeOf)
{
    CByteReader in(file);
    try {
        return readFile(in, shapeOf);
    } catch (const CByteReadError& e) {
        // Rethrown as CSavedGameError, so that callers have one type to catch for a read past the
        // end and for a refused value.
        throw CSavedGameError(std::string("Saved game: ") + e.what());
    }
}

std::optional<std::string> readSlotName(std::span<const uint8_t> file)
{
    // Four bytes of mark, one character and the closing zero make 6.
    if (file.size() < 6)
        return std::nullopt;
    CByteReader in(file);
    try {
        if (in.u32() != kSlotComplete)
            return std::nullopt;
        return readText(in);
    } catch (const CByteReadError&) {
        return std::nullopt; // the name runs to the end of the file
    }
}

std::optional<int32_t> slotNumberOfFileName(std::string_view fileName)
{
    // Five characters before the number and four after it; a shorter name would make the
    // subtraction below wrap around. Those nine characters are counted, not compared.
    if (fileName.size() < 9)
        return std::nullopt;
    std::string_view digits = fileName.substr(5, fileName.size() - 9);
    while (!digits.empty() && (digits.front() == ' ' || (digits.front() >= '\t' && digits.front() <= '\r')))
        digits.remove_prefix(1);
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        if (digits.front() == '-')
            return std::nullopt; // below 1 whatever follows
        digits.remove_prefix(1);
    }
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the value is at most INT32_MAX before the next
        // multiplication and the 64-bit sum cannot overflow, however many digits follow.
        if (value > INT32_MAX)
            return std::nullopt;
    }
    // Also catches a name without digits, where the value is still 0.
    if (value < 1)
        return std::nullopt;
    return int32_t(value);
}

std::string slotFileName(int32_t slot)
{
    return "Game_" + std::to_string(slot) + ".sav";
}

} // namespace Tk3D
