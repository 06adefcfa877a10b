/*
 * Checks the slot file's writer and reader against each other and against a stored golden file.
 * Two hand-built matches supply the valid input: the nine-ball one equals the golden file, and the
 * billiard one covers empty lists and a third player. The refusal cases mostly patch bytes of the
 * golden file at fixed offsets, so a change to that match or to the layout moves the offsets and
 * the expected messages with them. The remaining tests cover the listing's name lookup, slot
 * numbers and texts that cannot be stored.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/bytes/ByteWriter.h"
#include "game/saves/SavedGameFile.h"

namespace Tk3D {
namespace {

// Nine-ball with three balls (records of 8 bytes per player after two values), billiard with three
// balls (four values, then 4 bytes per player).
std::optional<CSavedGameShape> testShapes(std::string_view type)
{
    if (type == "9ball")
        return CSavedGameShape{3, 8, 8};
    if (type == "billiard")
        return CSavedGameShape{3, 16, 4};
    return std::nullopt;
}

// Builds a game state block by hand: the player in turn, each list with its count in front, then
// the rule set's records without a count. Nothing is checked, so a test can also build blocks the
// reader must refuse.
std::vector<uint8_t> stateBlock(int32_t player, std::vector<std::vector<int32_t>> lists, std::vector<int32_t> tail)
{
    CByteWriter out;
    out.i32(player);
    for (const auto& list : lists) {
        out.u32(uint32_t(list.size()));
        for (int32_t id : list)
            out.i32(id);
    }
    for (int32_t value : tail)
        out.i32(value);
    return out.take();
}

CSavedBall ballAt(float x, float z)
{
    CSavedBall ball;
    ball.inPlay = true;
    // Unrotated axes in the first three rows and the position in the last one.
    ball.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0.03f, z, 1};
    return ball;
}

// The match of the golden file.
CSavedGame nineBallGame()
{
    CSavedGame game;
    game.name = "Evening match";
    game.cueType = 2;
    game.gameType = "9ball";
    game.roomType = 0;
    game.tableType = 1;
    game.players = {{-1, "Anna"}, {2, "Bot"}};
    CSavedBall turned;
    turned.inPlay = true;
    // A quarter turn about the second axis, so that a reader or writer swapping rows and columns
    // would show up.
    turned.transform = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, -0.125f, 0.03f, 0.75f, 1};
    // The ball out of play stands between two in play. Its record is 1 byte against 65 for the
    // others, so the three take 131 bytes, from 57 to 188 in the file.
    game.balls = {ballAt(0.25f, -0.5f), CSavedBall{}, turned};
    game.specialActions = {"declarePushOut"};
    game.specialActionIndex = 0;
    game.ballInHandMode = 1;
    game.strikeAllowed = true;
    // The -1 in the third list is the lowest id the reader accepts. The six closing values are 24
    // bytes: 8 fixed and 8 for each of 2 players.
    game.gameState = stateBlock(1, {{1}, {0}, {-1}}, {1, 2, 0, 1, 2, 0});
    return game;
}

CSavedGame billiardGame()
{
    CSavedGame game;
    game.name = "Carom";
    game.cueType = 0;
    game.gameType = "billiard";
    game.roomType = 1;
    game.tableType = 2;
    game.players = {{-1, "Anna"}, {-1, "Remote Ben"}, {0, "Rookie"}};
    game.balls = {ballAt(0, 0.5f), ballAt(0.1f, -0.2f), ballAt(-0.3f, 0)};
    game.ballInHandMode = 0;
    // Seven closing values are 28 bytes: 16 fixed and 4 for each of 3 players. Two of the lists
    // are empty, so they consist of their count alone.
    game.gameState = stateBlock(2, {{}, {1}, {}}, {1, 2, 3, 4, 10, 20, 30});
    return game;
}

std::vector<uint8_t> goldenFile()
{
    std::ifstream in(std::string(TK_SAVES_TEST_DATA) + "/nineball.sav", std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the size assertion in the first
    // test reports.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the reader's message, or "accepted" when it does not throw. An exception of another type
// passes through and fails the test.
std::string refusal(const std::vector<uint8_t>& file)
{
    try {
        readSavedGameFile(file, testShapes);
    } catch (const CSavedGameError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(SavedGameFileTest, WritesTheSlotLayoutByteForByteAndReadsItBack)
{
    const std::vector<uint8_t> golden = goldenFile();
    // Stops the test here when the data is missing or has another length, before the comparisons
    // below.
    ASSERT_EQ(golden.size(), 268u);
    EXPECT_EQ(writeSavedGameFile(nineBallGame()), golden);
    EXPECT_EQ(readSavedGameFile(golden, testShapes), nineBallGame());
    EXPECT_EQ(readSlotName(golden), "Evening match");

    for (const CSavedGame& game : {nineBallGame(), billiardGame()}) {
        SCOPED_TRACE(game.gameType);
        const std::vector<uint8_t> file = writeSavedGameFile(game);
        EXPECT_EQ(readSavedGameFile(file, testShapes), game);
        // The fields after the name are the state the world writes.
        CByteWriter state;
        writeSavedGameState(game, state);
        // Skips the mark, the name and its zero: for "Evening match" that is 4 + 13 + 1, so the
        // state starts at byte 18.
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 4 + std::ptrdiff_t(game.name.size()) + 1, file.end()),
                  state.bytes());
    }
}

TEST(SavedGameFileTest, RefusesFilesThatDoNotHoldWhatTheirLayoutPromises)
{
    const std::vector<uint8_t> good = goldenFile();
    // Returns a changed copy and leaves the golden bytes as they are. The bytes are overwritten,
    // not inserted, so the offsets of later fields stay valid.
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> file = good;
        std::copy(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t(at));
        return file;
    };
    // Splits a value into its four bytes, lowest first, as the file stores it.
    auto le = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    // Offsets in the golden file: name 4, cue 18, game type 22, players count 36, first name 44,
    // balls 57, actions count 188, first action 196, strike 215, game state 216.
    auto otherType = [&] {
        // The writer does not look the game type up, so it produces an otherwise complete file
        // that only the reader refuses.
        CSavedGame game = nineBallGame();
        game.gameType = "snooker";
        return writeSavedGameFile(game);
    };
    auto withState = [&](std::vector<uint8_t> state) {
        CSavedGame game = nineBallGame();
        game.gameState = std::move(state);
        return writeSavedGameFile(game);
    };
    auto unterminated = [&] {
        std::vector<uint8_t> file = {1, 0, 0, 0};
        for (char c : std::string("endless name"))
            file.push_back(uint8_t(c));
        return file;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        // Part of the expected message; null when the file has to be accepted.
        const char* message;
    };
    // Where a message names a byte, that is where the faulty field or record starts. The bad float
    // is patched in at 58, after the flag, yet reported at 57, the start of its ball record. Its
    // bytes 00 00 C0 7F are a NaN.
    const std::vector<Case> cases = {
        {"mark of a save never completed", with(0, le(kSlotBeingWritten)), "never completed at byte 0"},
        {"mark 0", with(0, le(0)), "unknown mark 0 at byte 0"},
        {"empty file", {}, "at byte 0"},
        {"name without its zero", unterminated(), "at byte 4"},
        {"unknown game type", otherType(), "unknown game type \"snooker\" at byte 22"},
        {"huge player count", with(36, le(0x7FFFFFFF)), "players count 2147483647 exceeds the remaining bytes"},
        {"no players", with(36, le(0)), "no players"},
        // A kind below 0 names no computer player: the player comes back as a local one.
        {"player kind below -1", with(40, le(uint32_t(-7))), nullptr},
        {"ball flag 2", with(57, {2}), "ball record flag 2 is neither 0 nor 1 at byte 57"},
        {"ball transform not finite", with(58, {0, 0, 0xC0, 0x7F}), "transform that is not finite at byte 57"},
        {"huge action count", with(188, le(0xFFFFFFFF)), "rule actions count 4294967295 exceeds"},
        {"strike flag 7", with(215, {7}), "strike flag 7"},
        {"player in turn outside the match", with(216, le(2)), "player in turn 2 is outside the 2 players at byte 216"},
        {"huge id count", with(220, le(0x40000000)), "target classes count 1073741824 exceeds"},
        {"id below -1", with(224, le(uint32_t(-5))), "below -1 at byte 224"},
        {"records for another number of players", withState(stateBlock(0, {{}, {0}, {}}, {1, 2, 0, 1})),
         "hold 16 bytes, not the 24 of the game type for 2 players"},
        {"bytes after the records",
         [&] {
             // The golden block ends with 24 bytes of records, so one byte more makes 25.
             std::vector<uint8_t> file = good;
             file.push_back(0);
             return file;
         }(),
         "hold 25 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = refusal(c.file);
        if (!c.message) {
            EXPECT_EQ(message, "accepted");
            continue;
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // The prefix must be there for errors of the byte reader as well, which shows that they
        // were converted on the way out.
        EXPECT_EQ(message.rfind("Saved game: ", 0), 0u) << message;
    }

    EXPECT_EQ(readSavedGameFile(with(40, le(uint32_t(-7))), testShapes).players[0],
              (CSavedPlayer{-7, nineBallGame().players[0].name}));

    // Every truncation, at every field, is refused.
    for (size_t size = 0; size < good.size(); ++size) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(size));
        // The state block must end exactly where the file does, so even a cut of one byte is
        // noticed.
        EXPECT_NE(refusal(cut), "accepted") << size;
        // The listing takes the name only when its zero lies inside the file (ASan watches the reads).
        EXPECT_EQ(readSlotName(cut).has_value(), size >= 18) << size;
    }
}

TEST(SavedGameFileTest, TheListingTakesTheNameOfCompleteFilesOnly)
{
    const std::vector<uint8_t> golden = goldenFile();
    struct Case {
        std::vector<uint8_t> file;
        std::optional<std::string> name;
    };
    // The 6-byte file is the shortest one listed. It holds nothing after the name, which shows
    // that the listing does not check the rest of the file.
    const std::vector<Case> cases = {
        {golden, "Evening match"},
        {{1, 0, 0, 0, 'A', 0}, "A"},
        {{1, 0, 0, 0, 0}, std::nullopt},                  // under 6 bytes
        {{1, 0, 0, 0, 'A', 'B'}, std::nullopt},           // the name runs to the end
        {{0xFF, 0xFF, 0xFF, 0xFF, 'A', 0}, std::nullopt}, // never completed
        {{2, 0, 0, 0, 'A', 0}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readSlotName(c.file), c.name) << c.file.size();
}

TEST(SavedGameFileTest, SlotNumbersComeFromTheFileName)
{
    // "game_12.SAV" passes because the characters around the number are not compared. "Game.sav"
    // has 8 characters, one too few. 2147483647 is the largest slot, and "Game_4x.sav" stops at
    // the first character that is not a digit.
    const std::vector<std::pair<const char*, std::optional<int32_t>>> cases = {
        {"Game_7.sav", 7},  {"Game_007.sav", 7}, {"game_12.SAV", 12},          {"Game_4x.sav", 4},
        {"Game_x.sav", {}}, {"Game_0.sav", {}},  {"Game_-3.sav", {}},          {"Game_.sav", {}},
        {"Game.sav", {}},   {"Game_ 5.sav", 5},  {"Game_99999999999.sav", {}}, {"Game_2147483647.sav", 2147483647},
    };
    for (const auto& [name, slot] : cases)
        EXPECT_EQ(slotNumberOfFileName(name), slot) << name;
    EXPECT_EQ(slotFileName(5), "Game_5.sav");
}

TEST(SavedGameFileTest, TextsWithAZeroInsideAreNotWritten)
{
    CSavedGame game = nineBallGame();
    // The length is given because the constructor would otherwise stop at the zero and store just
    // "A".
    game.players[0].name = std::string("A\0B", 3);
    // If this were written, a reader would end the name at "A" and take the "B" for the start of
    // the next field.
    EXPECT_THROW(writeSavedGameFile(game), std::invalid_argument);
}

} // namespace
} // namespace Tk3D
