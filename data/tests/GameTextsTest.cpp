// "locale/strings.txt" against what the game looks up: every key the code asks for has a text,
// and every text that the game formats asks for exactly the values its callers pass. The keys are
// kept in a table here; a scan of the game's sources finds the literal keys of its calls, so a
// key added to the code without joining the table (and the file) fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/tests/MediaFiles.h"
#include "data/tests/SourceScan.h"
#include "engine/core/NameCompare.h"
#include "engine/text/CheckedFormat.h"
#include "game/input/Actions.h"
#include "game/pool/GameScript.h"

using namespace Tk3D;

namespace {

using Kind = CFormatArg::Kind;
constexpr Kind kText = CFormatArg::kText;
constexpr Kind kInteger = CFormatArg::kInteger;

// Every key the game looks up by name, with the kinds of the values its callers format it with.
// The "ctl_" keys of the actions and the "gname_" keys of the game types are added below.
const std::map<std::string, std::vector<Kind>, CNameLess> kLookedUp = {
    {"windowTitle", {}},
    {"loadingText", {}},
    {"dateFormat", {}},
    {"timeFormat", {}},
    {"mapkey", {}},
    {"opt_off", {}},
    {"opt_on", {}},
    {"opt_triple", {}},
    {"opt_low", {}},
    {"opt_medium", {}},
    {"opt_high", {}},
    {"opt_antialias_On", {kInteger}},
    {"ptype_local", {}},
    {"ptype_remote", {}},
    {"ptype_ai", {}},
    {"net_sessname_default", {kInteger}},
    // Why a network session ended: the host has gone, the host put this computer out, a join
    // failed (or failed because the host had put this computer out), or the names of the players
    // who left (one, or a list that "net_names_and" ends, or "net_names_more" when not all fit);
    // the host page's players who joined.
    {"net_lost_host", {}},
    {"net_removed", {}},
    {"net_join_failed", {}},
    {"net_join_removed", {}},
    {"net_lost_player", {kText}},
    {"net_lost_players", {kText}},
    {"net_note_left", {kText}},
    {"net_note_left_players", {kText}},
    {"net_joined_player", {kText}},
    {"net_joined_players", {kText}},
    {"net_names_and", {kText, kText}},
    {"net_names_more", {kText, kInteger}},
    // Rule choices the nine-ball rules offer.
    {"declarePushOut", {}},
    {"passBack", {}},
    // The line under the table: the rule choice's text and its key; ball in hand's key.
    {"target_take", {kText, kText}},
    {"target_inhand", {kText}},
    // The mouse's first three buttons.
    {"mouse_button_0", {}},
    {"mouse_button_1", {}},
    {"mouse_button_2", {}},
    // The help page's lines with the keys bound to their actions.
    {"help_1", {}},
    {"help_2", {kText, kText}},
    {"help_3", {kText, kText}},
    {"help_4", {kText, kText, kText}},
    {"help_5", {kText, kText}},
    {"help_6", {kText}},
    {"help_7", {kText}},
    {"help_8", {kText, kText}},
    {"help_9", {}},
    {"help_10", {kText, kText}},
    // The join's waiting pop-up and the in-game menu's titles.
    {"net_wait_joining", {}},
    {"net_wait_host", {}},
    {"ingame_title_paused", {}},
    {"ingame_title_net", {}},
    // Commentary: the player's name, the chosen rule action's text, or nothing.
    {"comm_foul", {kText}},
    {"comm_lost", {kText}},
    {"comm_won", {kText}},
    {"comm_thinking", {kText}},
    {"comm_net_left", {kText}},
    {"comm_do_action", {kText}},
    {"comm_net_connecting", {}},
    {"comm_net_waitstart", {}},
    {"comm_net_connfailed", {}},
    {"comm_foul_jumped_out", {}},
    {"comm_foul_invalid_start", {}},
    {"comm_foul_invalid_strike", {}},
    {"comm_foul_hit_out", {}},
    {"comm_foul_lowest_not_first", {}},
    {"comm_foul_zone_limit", {}},
};

std::map<std::string, std::vector<Kind>, CNameLess> allLookedUpKeys()
{
    std::map<std::string, std::vector<Kind>, CNameLess> keys = kLookedUp;
    for (uint32_t code : kActionCodes) {
        char key[32];
        std::snprintf(key, sizeof key, "ctl_%x", code);
        keys[key] = {};
    }
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TK_TEST_DATA_DIR) + "/" + kGameScriptFolder))
        keys["gname_" + entry.path().stem().string()] = {};
    return keys;
}

// Sample values of the kinds.
std::vector<CFormatArg> samplesOf(const std::vector<Kind>& kinds)
{
    std::vector<CFormatArg> args;
    for (Kind kind : kinds)
        args.push_back(kind == kText ? CFormatArg("Anna") : kind == kInteger ? CFormatArg(3) : CFormatArg(1.5));
    return args;
}

TEST(GameTexts, EveryKeyTheGameLooksUpHasATextWithTheCallersConversions)
{
    const JTextTable strings = Testing::localeStrings();
    const auto keys = allLookedUpKeys();
    EXPECT_TRUE(keys.count("ctl_20000005")) << "the actions' keys";
    EXPECT_TRUE(keys.count("gname_9ball") && keys.count("gname_billiard")) << "the game types' keys";
    for (const auto& [key, kinds] : keys) {
        SCOPED_TRACE(key);
        const auto it = JTextTable::find(strings.entries, key);
        ASSERT_NE(it, strings.entries.end()) << "no text";
        EXPECT_FALSE(it->second.empty());
        const std::vector<CFormatArg> args = samplesOf(kinds);
        EXPECT_TRUE(formatMatches(it->second, args)) << "\"" << it->second << "\" does not take its callers' values";
    }
}

TEST(GameTexts, TheSourcesLiteralKeysAreAllInTheTable)
{
    const auto keys = allLookedUpKeys();
    const Testing::CSourceScan scan(std::string(TK_SOURCE_DIR) + "/game");
    size_t found = 0;
    const auto expectKey = [&](const std::string& key, const std::string& where, int texts) {
        SCOPED_TRACE(key + " in " + where);
        ++found;
        const auto it = keys.find(key);
        ASSERT_NE(it, keys.end()) << "a key the game looks up is missing from this test's table";
        if (texts >= 0) {
            EXPECT_EQ(it->second, std::vector<Kind>(size_t(texts), kText)) << "the caller passes " << texts << " texts";
        }
    };
    for (const Testing::CLiteralCall& c : scan.literalCalls("getText("))
        expectKey(c.literal, c.file, -1);
    // Commentary keys: the text is "comm_" and the key; every caller passes texts.
    for (const char* call : {"showMessage(", "showComment("})
        for (const Testing::CLiteralCall& c : scan.literalCalls(call))
            expectKey("comm_" + c.literal, c.file, c.arguments < 0 ? 0 : c.arguments);
    for (const Testing::CLiteralCall& c : scan.literalCalls("showFoulMessage("))
        expectKey("comm_" + c.literal, c.file, 1);
    for (const char* prefix : {"opt_", "ptype_", "ctl_", "gname_", "comm_"})
        for (const std::string& literal : scan.literalsStartingWith(prefix))
            if (literal.find('%') == std::string::npos)
                expectKey(literal, "a literal", -1);
    EXPECT_GT(found, 20u) << "the scan found the game's calls";

    // The rules' foul words (commentary "foul_" + word) and offered actions are constants.
    const std::vector<std::string> fouls = scan.constantsNamed("kFoul");
    EXPECT_GE(fouls.size(), 6u);
    for (const std::string& word : fouls)
        expectKey("comm_foul_" + word, "a foul word", 0);
    const std::vector<std::string> actions = scan.identifierCalls("offerAction(");
    EXPECT_FALSE(actions.empty());
    for (const std::string& action : actions)
        for (const std::string& name : scan.constantsNamed(action))
            expectKey(name, action, 0);
}

} // namespace
