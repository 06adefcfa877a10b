// Players and profiles: the three kinds, the player list, and "players.txt": names of every kind
// of byte round trip, the Storage copy wins over shipped data, a missing file, a syntax error, and
// a failed write that keeps the previous file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/pool/Player.h"
#include "game/pool/tests/PoolFixture.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

namespace fs = std::filesystem;

class Players : public CPoolFixture {
protected:
    std::string playersFile() const { return storageFolder + "/players.txt"; }
    std::string fileText() const
    {
        // Binary mode keeps CR, LF and other bytes as they are on disk, on which the line-end
        // checks depend.
        std::ifstream in(playersFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the next load. An existing file is overwritten.
    void writeFile(const std::string& text) { std::ofstream(playersFile(), std::ios::binary) << text; }
    // Names come in the order of the profile map. On the way, each key is checked against its
    // player's own name, and each player must be of the local kind.
    std::vector<std::string> profileNames() const
    {
        std::vector<std::string> names;
        for (const auto& [name, player] : JPlayer::getProfiles()) {
            EXPECT_EQ(player->getName(), name);
            EXPECT_EQ(player->getTypeName(), "ptype_local");
            names.push_back(name);
        }
        return names;
    }
};

} // namespace

TEST_F(Players, KindsAndTheMatchList)
{
    // The local and the computer player both report this id as their network id; only the remote
    // player carries its own, 9.
    world().localPlayerId = 7;
    JPtr<JPlayer> local = makeJ<JLocalPlayer>("Anna");
    JPtr<JPlayer> remote = makeJ<JRemotePlayer>("Bert", 9);
    JPtr<JAIPlayer> ai = makeJ<JAIPlayer>("Cleo");
    ai->level = 3;
    struct Case {
        JPlayer* player;
        const char* type;
        int32_t networkId;
        int32_t level;
        bool remote;
    };
    // Only computer players have a level. The other kinds answer -1.
    for (const Case& c : {Case{local.get(), "ptype_local", 7, -1, false},
                          Case{remote.get(), "ptype_remote", 9, -1, true}, Case{ai.get(), "ptype_ai", 7, 3, false}}) {
        EXPECT_EQ(c.player->getTypeName(), c.type);
        EXPECT_EQ(c.player->getNetworkId(), c.networkId) << c.type;
        EXPECT_EQ(c.player->getAILevel(), c.level) << c.type;
        EXPECT_EQ(c.player->isRemote(), c.remote) << c.type;
    }
    // The match list holds two of the three players, so the computer player exists without being
    // in the match.
    JPlayer::getPlayers() = {local, remote};
    EXPECT_TRUE(local->isInMatch());
    EXPECT_FALSE(ai->isInMatch());
    EXPECT_FALSE(makeJ<JLocalPlayer>("Anna")->isInMatch()) << "identity, not the name";
    JPlayer::setCurrentIndex(1);
    EXPECT_EQ(JPlayer::getCurrent().get(), remote.get());
}

TEST_F(Players, ProfilesRoundTripWithEveryKindOfByte)
{
    // The name with a NUL is given its length, 3 + 1 + 6 = 10 bytes, because a plain C string
    // would end at the NUL. The bytes from \xe4 on are not valid UTF-8 and must pass through
    // unchanged.
    const std::vector<std::string> names = {
        "plain",
        "with \"quotes\"",
        "back\\slash",
        std::string("nul\0inside", 10),
        "cr\rlf\n",
        "\xe4\xf6\xfc\xff",
        "",
        "  spaces  ",
        "{brace}",
        "// not a comment",
    };
    for (const std::string& name : names)
        makeJ<JLocalPlayer>(name)->storeProfile();
    makeJ<JLocalPlayer>("plain")->storeProfile(); // replaces the first "plain"
    ASSERT_TRUE(JPlayer::savePlayers());
    // Eleven stores and one save leave a single entry, so it is the save that tells the resources
    // to forget the file, and it does so once.
    EXPECT_EQ(data().forgotten, std::vector<std::string>{"players.txt"});
    const std::string text = fileText();
    // Quotes, backslashes, CR and LF inside a name are written as escapes, which leaves the raw CR
    // LF pair to mark the end of an entry.
    EXPECT_NE(text.find("\"with \\\"quotes\\\"\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"back\\\\slash\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"cr\\rlf\\n\"\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\0'), std::string::npos) << "NUL is written as an escape";

    const std::vector<std::string> before = profileNames();
    EXPECT_EQ(before.size(), names.size());
    // The map is emptied so that the names compared next can only have come from the file.
    JPlayer::getProfiles().clear();
    JPlayer::loadPlayers();
    EXPECT_EQ(profileNames(), before);

    // Deleting goes by name: these are new objects, not the stored ones. A name without a profile
    // changes nothing, so ten profiles become nine.
    makeJ<JLocalPlayer>("with \"quotes\"")->deleteProfile();
    makeJ<JLocalPlayer>("nobody")->deleteProfile();
    EXPECT_EQ(JPlayer::getProfiles().size(), names.size() - 1);
}

TEST_F(Players, ProfileNamesMatchWhateverTheirCase)
{
    // "bert" replaces "Bert", key included: profileNames compares key and name, so putting a new
    // player under the old key would fail there.
    for (const char* name : {"carl", "Bert", "anna", "bert"})
        makeJ<JLocalPlayer>(name)->storeProfile();
    EXPECT_EQ(profileNames(), (std::vector<std::string>{"anna", "bert", "carl"})) << "the last spelling stays";
    makeJ<JLocalPlayer>("ANNA")->deleteProfile();
    EXPECT_EQ(profileNames(), (std::vector<std::string>{"bert", "carl"}));
}

TEST_F(Players, WhereTheProfilesComeFrom)
{
    struct Case {
        const char* name;
        const char* storage; // null: no Storage copy
        const char* shipped; // null: no copy in the game's data
        std::vector<std::string> profiles;
    };
    // Expected names are in map order, not file order: "Saved" "Other" is listed as Other, Saved.
    const Case cases[] = {
        {"no file", nullptr, nullptr, {}},
        {"shipped only", nullptr, "\"Default\"", {"Default"}},
        {"the Storage copy wins", "\"Saved\" \"Other\"", "\"Default\"", {"Other", "Saved"}},
        {"an empty Storage copy", "", "\"Default\"", {}},
        {"bare words and LF lines", "Anna\nBert\n", nullptr, {"Anna", "Bert"}},
    };
    for (const Case& c : cases) {
        // Both sources are removed first, or a case without a copy would read the one left by an
        // earlier case.
        fs::remove(playersFile());
        data().removeFile("players.txt", nullptr);
        // The pointer is tested, not the text, so a file without any content can be written too.
        if (c.storage)
            writeFile(c.storage);
        if (c.shipped)
            data().addFile("players.txt", nullptr, std::string(c.shipped));
        // This profile is in no file. It must be gone after the load, which shows that loading
        // replaces the profiles in memory, even when no file is found.
        makeJ<JLocalPlayer>("stale")->storeProfile();
        JPlayer::loadPlayers();
        EXPECT_EQ(profileNames(), c.profiles) << c.name;
    }
}

TEST_F(Players, ASyntaxErrorIsTheReadersError)
{
    writeFile("\"Anna\"\n{ \"Bert\" }\n");
    try {
        JPlayer::loadPlayers();
        // FAIL leaves the test by returning, so the handler below does not catch it.
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "players.txt\", line 2, column 2 - Opening section while data is expected"),
                  std::string::npos)
            << e.what();
    }
    // Loading is not all or nothing: the profile read before the error stays, and the caller gets
    // the exception as well.
    EXPECT_EQ(profileNames(), std::vector<std::string>{"Anna"});
}

TEST_F(Players, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    makeJ<JLocalPlayer>("Anna")->storeProfile();
    ASSERT_TRUE(JPlayer::savePlayers());
    const std::string saved = fileText();

    // The Storage folder is gone: nothing can be written.
    makeJ<JLocalPlayer>("Bert")->storeProfile();
    const std::string folder = storageFolder;
    // Moving the folder away makes the write fail for any user, which read-only permissions would
    // not do for an administrator.
    fs::rename(folder, folder + ".away");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(JPlayer::savePlayers());
    const std::string log = testing::internal::GetCapturedStderr();
    // The folder is moved back before the checks, because fileText reads under the original path
    // and TearDown deletes that path.
    fs::rename(folder + ".away", folder);
    EXPECT_NE(log.find("The player profiles were not saved: Cannot write"), std::string::npos) << log;
    // The file still holds Anna alone, although Bert was stored before the failed save.
    EXPECT_EQ(fileText(), saved);
    EXPECT_EQ(JPlayer::getProfiles().size(), 2u) << "the profiles stay in memory";

    // A folder where the file should be: the write fails and the folder stays.
    fs::remove(playersFile());
    fs::create_directory(playersFile());
    // Captured only to keep the expected error message out of the test output; the text is not
    // examined.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(JPlayer::savePlayers());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_directory(playersFile()));
}

// ---- Computer players ---------------------------------------------------------------------------

namespace {

// The list is copied and sorted by name, then level, so the tests do not depend on its order.
// Equal names stay as separate entries.
std::vector<std::pair<std::string, int32_t>> aiPlayers()
{
    std::vector<std::pair<std::string, int32_t>> list;
    for (const JPtr<JAIPlayer>& p : getAIPlayerList())
        list.emplace_back(p->getName(), p->level);
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

TEST_F(Players, ComputerPlayersFromTheLanguageFile)
{
    using List = std::vector<std::pair<std::string, int32_t>>;
    // A player registered before the load must not survive it.
    JAIPlayer::registerAIPlayer(makeJ<JAIPlayer>("Left over"));
    data().addFile("ai.txt", "locale", std::string(""));
    JAIPlayer::loadAIPlayers();
    EXPECT_EQ(aiPlayers(), List{}) << "an empty file offers none";

    // Levels are read in C notation: 0x10 is 16, 010 is octal and gives 8, and a minus sign is
    // accepted. A name with a space needs quotes, a single word does not.
    data().addFile("ai.txt", "locale", std::string("\"Anna B\" 2 Carl 0x10 Anna 010 \"Anna B\" -1"));
    JAIPlayer::loadAIPlayers();
    EXPECT_EQ(aiPlayers(), (List{{"Anna", 8}, {"Anna B", -1}, {"Anna B", 2}, {"Carl", 16}}))
        << "equal names are two players";

    data().addMediaFile("ai.txt", "locale");
    JAIPlayer::loadAIPlayers();
    EXPECT_EQ(getAIPlayerList().size(), 5u) << "the game's own file";

    // A name must be followed by its level. The three texts break this with the end of the file, a
    // word and a section.
    const std::pair<const char*, const char*> broken[] = {
        {"Anna 1 Bert", "Integer expected"},
        {"Anna one", "Integer expected"},
        {"Anna { 1 }", "Opening section while data is expected"},
    };
    for (const auto& [text, message] : broken) {
        data().addFile("ai.txt", "locale", std::string(text));
        try {
            JAIPlayer::loadAIPlayers();
            // Unlike FAIL, this records the failure and goes on, so the remaining texts are still
            // tried.
            ADD_FAILURE() << text;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << text << ": " << e.what();
        }
    }
}

TEST_F(Players, LevelCurves)
{
    struct CCase {
        int32_t level;
        float degrees;
        float strength;
    };
    // The values follow (1 - level / 4)^4, with the level held between 0 and 4, times 2 degrees or
    // a strength of 0.1. Level 2 gives 0.5^4 = 0.0625, hence 0.125 degrees and 0.00625.
    const CCase cases[] = {{-1, 2, 0.1f},
                           {0, 2, 0.1f},
                           {1, 0.6328125f, 0.031640625f},
                           {2, 0.125f, 0.00625f},
                           {3, 0.0078125f, 0.000390625f},
                           {4, 0, 0},
                           {10, 0, 0}};
    for (const CCase& c : cases) {
        JAIPlayer player("Ai");
        player.level = c.level;
        // The function returns radians, while the table is in degrees.
        EXPECT_NEAR(aiAimAngleError(player) * 180 / float(M_PI), c.degrees, 1e-5f) << c.level;
        EXPECT_NEAR(aiStrikePowerError(player), c.strength, 1e-7f) << c.level;
    }
    JLocalPlayer person("Anna");
    // 2 degrees in radians, the same error as a computer player of level 0 or below.
    EXPECT_EQ(aiAimAngleError(person), 0.034906585f) << "a person's level is -1";
}
