// The saved games on the device: slot files listed from, written into and deleted from the Storage
// folder of the current folder, a running nine-ball match saved and restored through the pages'
// handlers, and damaged slots refused with the match, the settings and the players unchanged.
// The pages are built in code with the controls the bindings look up.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/VScroller.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/SavedGames_win.h"
#include "game/pool/Billiard.h"
#include "game/pool/NineBall.h"
#include "game/pool/tests/EnginePoolFixture_win.h"
#include "game/saves/SavedGameFile.h"
#include "game/saves/SavedGameSlots_win.h"

namespace Tk3D::Testing {
namespace {

// The settings groups' items: game types by name, three cues, two rooms, three table styles.
const std::vector<std::string> kGameTypeItems = {"9ball", "billiard"};

class SavedGamesTest : public CEnginePoolFixture {
protected:
    SavedGamesTest() : m_here(m_folder.path()) {}

    void SetUp() override
    {
        m_device.setUp();
        if (HasFatalFailure())
            return;
        CEnginePoolFixture::SetUp();
        m_folder.makeFolder("Storage");
        UI::JUIRoot::reset(true);
        CStructuredDataText none;
        none.open("", 0);
        m_root = UI::JUIRoot::create(none);
        buildPages();
        gameTypes() = {makeJ<JGame_9Ball>(), makeJ<JGame_Billiard>()};
        useTestTable();
        world().bindSavedGamePages();
    }
    void TearDown() override
    {
        world().savedGamePage.reset();
        gameTypes().clear();
        m_root = nullptr;
        UI::JUIRoot::reset(true);
        globalTextTable() = {};
        for (const std::string& file : m_readOnly)
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        CEnginePoolFixture::TearDown();
        m_device.tearDown();
    }

    JPtr<UI::JUIObject> addPage(const std::string& name)
    {
        JPtr<UI::JUIObject> page = makeJ<UI::JUIObject>();
        page->setName(name);
        m_root->addChild(page.get());
        UI::registerControl(m_root.get(), page.get());
        return page;
    }
    template <class T>
    JPtr<T> addControl(UI::JUIObject& page, const std::string& name)
    {
        JPtr<T> control = makeJ<T>();
        control->setName(name);
        page.addChild(control.get());
        UI::registerControl(&page, control.get());
        return control;
    }
    void addGroup(UI::JUIObject& page, const std::string& name, const std::vector<std::string>& items)
    {
        JPtr<UI::JRadioGroup> group = addControl<UI::JRadioGroup>(page, name);
        for (const std::string& item : items) {
            JPtr<UI::JButton> button = makeJ<UI::JButton>();
            button->setName(item);
            group->items.push_back({button, nullptr});
        }
        group->setSelected(0, false);
    }
    void buildPages()
    {
        JPtr<UI::JUIObject> settings = addPage("common_game_settings");
        addGroup(*settings, "game_type", kGameTypeItems);
        addGroup(*settings, "cue_type", {"cue_0", "cue_1", "cue_2"});
        addGroup(*settings, "room_type", {"room_1", "room_2"});
        addGroup(*settings, "table_type", {"gotik", "plain", "sovr"});
        for (const char* name : {"page_loadgame", "page_ingame_savegame"}) {
            JPtr<UI::JUIObject> page = addPage(name);
            addControl<UI::JScrollTable>(*page, "table0")->columns = 1;
            addControl<UI::JButton>(*page, "delete");
        }
        addControl<UI::JButton>(*lookupPage("page_loadgame"), "play");
        addControl<UI::JButton>(*lookupPage("page_ingame_savegame"), "new");
        addControl<UI::JButton>(*lookupPage("page_ingame_savegame"), "replace");
        JPtr<UI::JUIObject> popup = addPage("popup_savename_edit");
        addControl<UI::JInputLine>(*popup, "name");
        addControl<UI::JButton>(*popup, "ok");
        addControl<UI::JButton>(*addPage("popup_query_delete_save"), "yes");
        addPage("page_ingame_menu");
    }

    // ---- Driving the pages as the user interface does -----------------------------------------
    static JPtr<UI::JButton> button(const std::string& page, const std::string& name)
    {
        JPtr<UI::JButton> b;
        getPageControl(page, name, b);
        return b;
    }
    static JPtr<UI::JScrollTable> table(const std::string& page)
    {
        JPtr<UI::JScrollTable> t;
        getPageControl(page, "table0", t);
        return t;
    }
    static JPtr<UI::JRadioGroup> group(const std::string& name)
    {
        JPtr<UI::JRadioGroup> g;
        getPageControl("common_game_settings", name, g);
        return g;
    }
    static void show(const std::string& page) { lookupPage(page)->fireOnShow(lookupPage(page).get()); }
    // A click of an enabled button; false when it is disabled.
    static bool click(const std::string& page, const std::string& name)
    {
        JPtr<UI::JButton> b = button(page, name);
        if (!b->isEnabled())
            return false;
        b->fireOnClick(b.get());
        return true;
    }
    static void selectRow(const std::string& page, int32_t row)
    {
        JPtr<UI::JScrollTable> t = table(page);
        t->selectedRow = row;
        t->onChangeSelected.raise(t.get());
    }
    static void typeName(const std::string& text)
    {
        JPtr<UI::JInputLine> line;
        getPageControl("popup_savename_edit", "name", line);
        UI::writeStringValue(*line->text, text);
        line->onChangeText.raise(line.get());
    }
    static std::vector<std::string> rows(const std::string& page)
    {
        std::vector<std::string> out;
        JPtr<UI::JScrollTable> t = table(page);
        for (int32_t r = 0; r < t->rowCount(); ++r)
            out.push_back(t->cellText(r, 0));
        return out;
    }
    std::map<int32_t, std::string> savedNames() const
    {
        std::map<int32_t, std::string> names;
        for (const auto& [slot, entry] : JWorld::instance().savedGames)
            names[slot] = entry.name;
        return names;
    }

    // ---- The match -----------------------------------------------------------------------------
    // A nine-ball match of a local player and a computer player of level 2, the local player in
    // turn.
    void startNineBall()
    {
        group("game_type")->setSelected(0, false);
        world().pendingGame = gameTypes()[0];
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna"), makeJ<JAIPlayer>("Bot")};
        static_cast<JAIPlayer&>(*JPlayer::getPlayers()[1]).level = 2;
        world().startGame();
        world().setState(kStateAiming);
    }
    // The local player's break, run to rest.
    void playOneShot()
    {
        CHitParams hit;
        hit.cueBall = JIDClass<JBall>::find(0);
        hit.yaw = 0.01f;
        hit.strength = 0.4f;
        world().shot = hit;
        ASSERT_TRUE(world().strike());
        for (int frame = 0; frame < 2000 && world().state == kStateShotRunning; ++frame)
            getCurrentGame()->stepShot(20);
        ASSERT_NE(world().state, kStateShotRunning);
    }
    // What a restore must bring back, and what a refused one must leave alone.
    struct CMatchView {
        std::vector<int32_t> selections;
        std::vector<std::pair<std::string, int32_t>> players; // name, level
        std::vector<std::string> playerKinds;
        JGame* game = nullptr;
        std::vector<uint8_t> gameState;
        std::vector<std::vector<uint8_t>> balls;
        std::vector<std::string> actions;
        int32_t actionIndex = 0, ballInHand = 0;
        bool strikeAllowed = false;
        int32_t worldState = 0;
        bool operator==(const CMatchView&) const = default;
    };
    CMatchView view()
    {
        CMatchView v;
        for (const char* name : {"game_type", "cue_type", "room_type", "table_type"})
            v.selections.push_back(group(name)->selected);
        for (const JPtr<JPlayer>& p : JPlayer::getPlayers()) {
            v.players.emplace_back(p->getName(), p->getAILevel());
            v.playerKinds.push_back(p->getTypeName());
        }
        v.game = getCurrentGame();
        if (v.game)
            v.gameState = saveState(*v.game);
        for (const auto& [id, ball] : JIDClass<JBall>::registry()) {
            CByteWriter out;
            ball->writeState(out);
            v.balls.push_back(out.take());
        }
        v.actions = world().specialActions;
        v.actionIndex = world().specialActionIndex;
        v.ballInHand = world().ballInHandMode;
        v.strikeAllowed = world().strikeAllowed;
        v.worldState = world().state;
        return v;
    }

    std::string slotPath(int32_t slot) const { return m_folder / ("Storage\\Game_" + std::to_string(slot) + ".sav"); }
    void writeSlot(int32_t slot, const std::vector<uint8_t>& bytes) const
    {
        m_folder.write("Storage\\Game_" + std::to_string(slot) + ".sav", bytes);
    }
    void makeReadOnly(const std::string& path)
    {
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        m_readOnly.push_back(path);
    }
    // Rewrites the three id lists of the base block of the game's state (target classes, cue balls,
    // target pockets; -1 for an empty entry), keeping the player index and the rule set's records.
    static void setBaseSets(CSavedGame& game, const std::vector<int32_t>& classes, const std::vector<int32_t>& cueBalls,
                            const std::vector<int32_t>& pockets)
    {
        CByteReader in(game.gameState);
        CByteWriter out;
        out.i32(in.i32()); // the player
        for (const std::vector<int32_t>* ids : {&classes, &cueBalls, &pockets}) {
            in.skip(4 * size_t(in.i32()));
            out.i32(int32_t(ids->size()));
            for (int32_t id : *ids)
                out.i32(id);
        }
        out.append(in.bytes(in.remaining()));
        game.gameState = out.take();
    }
    // A slot file of the running match.
    std::vector<uint8_t> slotOfMatch(const std::string& name)
    {
        CSavedGame game = collectSavedGame(world());
        game.name = name;
        return writeSavedGameFile(game);
    }

    EngineTestDevice m_device;
    TempTree m_folder;
    CurrentDirectory m_here;
    JPtr<UI::JUIRoot> m_root;
    std::vector<std::string> m_readOnly;
};

TEST_F(SavedGamesTest, AMatchIsSavedThroughTheSavePageAndRestoredFromTheLoadPage)
{
    startNineBall();
    group("cue_type")->setSelected(2, false);
    group("table_type")->setSelected(2, false);
    playOneShot();
    world().specialActions = {"declarePushOut", "passBack"};
    world().specialActionIndex = 1;
    world().ballInHandMode = 2;
    world().strikeAllowed = true;
    const CMatchView saved = view();

    // Saved into a new slot: the first of an empty list is slot 1.
    show("page_ingame_savegame");
    ASSERT_TRUE(click("page_ingame_savegame", "new"));
    EXPECT_FALSE(button("popup_savename_edit", "ok")->isEnabled());
    typeName("After the break");
    ASSERT_TRUE(click("popup_savename_edit", "ok"));
    EXPECT_EQ(savedNames(), (std::map<int32_t, std::string>{{1, "After the break"}}));
    EXPECT_EQ(GetFileAttributesA(slotPath(1).c_str()) != INVALID_FILE_ATTRIBUTES, true);

    // A fresh list shows the slot with its date and name.
    world().savedGames.clear();
    listSavedGames();
    ASSERT_EQ(world().savedGames.size(), 1u);
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    ASSERT_TRUE(GetFileAttributesExA(slotPath(1).c_str(), GetFileExInfoStandard, &attributes));
    JWorld::CSavedGameEntry expected;
    formatFileTime(expected, attributes.ftLastWriteTime);
    EXPECT_EQ(world().savedGames[1].date, expected.date);
    show("page_loadgame");
    EXPECT_EQ(rows("page_loadgame"), (std::vector<std::string>{expected.date + " After the break"}));

    // Another match meanwhile: other settings, players and balls.
    group("cue_type")->setSelected(0, false);
    group("table_type")->setSelected(1, false);
    JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Someone"), makeJ<JLocalPlayer>("Else"), makeJ<JLocalPlayer>("Third")};
    world().pendingGame = gameTypes()[0];
    world().startGame();
    world().setState(kStateAiming);
    world().specialActions.clear();
    ASSERT_NE(view(), saved);

    // Loaded by clicking the selected row.
    EXPECT_FALSE(button("page_loadgame", "play")->isEnabled());
    selectRow("page_loadgame", 0);
    EXPECT_TRUE(button("page_loadgame", "play")->isEnabled());
    table("page_loadgame")->onClickSelected.raise(table("page_loadgame").get());
    CMatchView restored = view();
    EXPECT_EQ(restored.players, saved.players);
    EXPECT_EQ(restored.playerKinds, (std::vector<std::string>{"ptype_local", "ptype_ai"}));
    EXPECT_EQ(restored.selections, saved.selections);
    EXPECT_EQ(restored.balls, saved.balls);
    EXPECT_EQ(restored.gameState, saved.gameState);
    EXPECT_EQ(restored.actions, saved.actions);
    EXPECT_EQ(restored.actionIndex, 1);
    EXPECT_EQ(restored.ballInHand, 2);
    const bool aiInTurn = JPlayer::getCurrent()->getAILevel() >= 0;
    EXPECT_EQ(world().state, aiInTurn ? kStateAIThinking : kStateAiming) << "a turn began";

    // A second save replaces the slot; a deletion removes it.
    show("page_ingame_savegame");
    selectRow("page_ingame_savegame", 0);
    ASSERT_TRUE(click("page_ingame_savegame", "replace"));
    typeName("Second save");
    ASSERT_TRUE(click("popup_savename_edit", "ok"));
    EXPECT_EQ(savedNames(), (std::map<int32_t, std::string>{{1, "Second save"}}));
    EXPECT_EQ(readSlotName(*readSlotFile(1)), "Second save");
    show("page_ingame_savegame");
    selectRow("page_ingame_savegame", 0);
    button("popup_query_delete_save", "yes")->fireOnClick(nullptr);
    EXPECT_TRUE(world().savedGames.empty());
    EXPECT_EQ(GetFileAttributesA(slotPath(1).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(rows("page_ingame_savegame").empty());
}

TEST_F(SavedGamesTest, TheListingTakesCompleteSlotsByTheNumberOfTheirFileName)
{
    const std::vector<uint8_t> named = {1, 0, 0, 0, 'S', 'e', 'v', 'e', 'n', 0};
    m_folder.write("Storage\\Game_007.sav", named);
    m_folder.write("Storage\\Game_x.sav", named);
    m_folder.write("Storage\\Game_0.sav", named);
    m_folder.write("Storage\\Game_3.sav", std::vector<uint8_t>{1, 0, 0, 0, 0});
    m_folder.write("Storage\\Game_4.sav", std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 'U', 0});
    m_folder.write("Storage\\Game_5.sav", std::vector<uint8_t>{1, 0, 0, 0, 'A', 'B'}); // name runs out
    m_folder.write("Storage\\Game_6.sav", std::vector<uint8_t>{1, 0, 0, 0, 'O', 'n', 'e', 0});
    m_folder.write("Storage\\Game_06.sav", std::vector<uint8_t>{1, 0, 0, 0, 'T', 'w', 'o', 0});
    m_folder.write("Storage\\Game_8.sav", std::vector<uint8_t>{1, 0, 0, 0, 'L', 'o', 'c', 'k', 0});
    // A file another program holds without sharing is left out; the others are still listed.
    HANDLE locked = CreateFileA(slotPath(8).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    world().savedGames[99] = {"stale", "old"};
    listSavedGames();
    CloseHandle(locked);

    std::map<int32_t, std::string> names = savedNames();
    ASSERT_EQ(names.count(6), 1u);
    EXPECT_TRUE(names[6] == "One" || names[6] == "Two") << names[6];
    names.erase(6);
    EXPECT_EQ(names, (std::map<int32_t, std::string>{{7, "Seven"}}));

    // Slot 4 never completed: not loaded either.
    world().savedGames[4] = {"U", ""};
    EXPECT_FALSE(loadSavedGame(world(), 4));
}

TEST_F(SavedGamesTest, DateTextsFollowTheLocalisedPictures)
{
    SYSTEMTIME when{2026, 12, 2, 15, 9, 5, 7, 0};
    FILETIME time{};
    ASSERT_TRUE(SystemTimeToFileTime(&when, &time));
    JWorld::CSavedGameEntry entry;

    globalTextTable().entries["dateFormat"] = "yyyy'-'MM'-'dd";
    globalTextTable().entries["timeFormat"] = "HH':'mm':'ss";
    formatFileTime(entry, time);
    EXPECT_EQ(entry.date, "2026-12-15 09:05:07");

    // Without the keys the keys themselves are the pictures.
    globalTextTable() = {};
    char date[64] = {}, clock[64] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &when, "dateFormat", date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &when, "timeFormat", clock, sizeof clock);
    formatFileTime(entry, time);
    EXPECT_EQ(entry.date, std::string(date) + " " + clock);
}

TEST_F(SavedGamesTest, DamagedOrForeignSlotsAreRefusedWithTheMatchUnchanged)
{
    startNineBall();
    playOneShot();
    const std::vector<uint8_t> good = slotOfMatch("Good");
    auto gameWith = [&](auto change) {
        CSavedGame game = collectSavedGame(world());
        game.name = "Changed";
        change(game);
        return writeSavedGameFile(game);
    };
    // Another match is running when the loads are tried.
    group("cue_type")->setSelected(1, false);
    JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Someone"), makeJ<JLocalPlayer>("Else"), makeJ<JLocalPlayer>("Third")};
    world().startGame();
    world().setState(kStateAiming);
    const CMatchView before = view();
    world().savedGames[1] = {"Good", ""};

    std::vector<std::pair<std::string, std::vector<uint8_t>>> corpus;
    // Cut inside every field: each byte of the texts, counts and players, the ball records in steps
    // shorter than a record, each byte of the last fields and of the game's own state.
    for (size_t size = 0; size < good.size(); size += size < 80 || size + 80 > good.size() ? 1 : 7)
        corpus.emplace_back("cut at " + std::to_string(size),
                            std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(size)));
    std::vector<uint8_t> unfinished = good;
    unfinished[0] = unfinished[1] = unfinished[2] = unfinished[3] = 0xFF;
    corpus.emplace_back("mark of a save never completed", unfinished);
    std::vector<uint8_t> hugePlayers = good;
    const size_t playersAt = 4 + 5 + 4 + 6 + 8; // mark, "Good", cue, "9ball", room and table
    hugePlayers[playersAt + 3] = 0x7F;
    corpus.emplace_back("huge player count", hugePlayers);
    corpus.emplace_back("unterminated name", std::vector<uint8_t>{1, 0, 0, 0, 'G', 'o', 'o', 'd'});
    corpus.emplace_back("unknown game type", gameWith([](CSavedGame& g) { g.gameType = "snooker"; }));
    corpus.emplace_back("cue item outside its group", gameWith([](CSavedGame& g) { g.cueType = 3; }));
    corpus.emplace_back("room item outside its group", gameWith([](CSavedGame& g) { g.roomType = -1; }));
    corpus.emplace_back("table item outside its group", gameWith([](CSavedGame& g) { g.tableType = 9; }));
    corpus.emplace_back("ball records of another rack", gameWith([](CSavedGame& g) { g.balls.pop_back(); }));
    corpus.emplace_back("billiard records on nine-ball", gameWith([](CSavedGame& g) { g.gameType = "billiard"; }));
    corpus.emplace_back("records of another player list", gameWith([](CSavedGame& g) { g.players.pop_back(); }));
    // Values only the rule set's reader knows, in a file that passes every other check.
    // The nine-ball block ends with the rack counter, the phase and the fouls and wins per player.
    const auto nineBallWith = [&](size_t field, int32_t value) {
        return gameWith([&](CSavedGame& g) {
            const size_t at = g.gameState.size() - 8 * g.players.size() - 8 + 4 * field;
            std::memcpy(g.gameState.data() + at, &value, 4);
        });
    };
    corpus.emplace_back("nine-ball rack counter past the players", nineBallWith(0, 3));
    corpus.emplace_back("nine-ball phase 3", nineBallWith(1, 3));
    const auto baseWith = [&](int32_t cueBall, int32_t pocket) {
        return gameWith([&](CSavedGame& g) { setBaseSets(g, {}, {cueBall}, {pocket}); });
    };
    corpus.emplace_back("a cue ball not in the rack", baseWith(42, 0));
    corpus.emplace_back("a pocket not on the table", baseWith(0, 15));
    const auto billiardWith = [&](int32_t recordedZone) {
        return gameWith([&](CSavedGame& g) {
            g.gameType = "billiard";
            g.balls.resize(3);
            CByteWriter out;
            // player 1, no target classes, cue ball 1, no pockets; zone count, recorded zone,
            // selector, opening; the points of every player
            for (int32_t word : {1, 0, 1, 1, 0, 0, recordedZone, 1, 0})
                out.i32(word);
            for (size_t p = 0; p < g.players.size(); ++p)
                out.i32(int32_t(p) + 4);
            g.gameState = out.take();
        });
    };
    // The same changes with values in range restore (below).
    const std::vector<uint8_t> inRange[] = {nineBallWith(0, 2), nineBallWith(1, 2), baseWith(0, 0)};
    corpus.emplace_back("billiard zone 4", billiardWith(4));
    corpus.emplace_back("billiard zone -2", billiardWith(-2));
    for (const auto& [name, file] : corpus) {
        SCOPED_TRACE(name);
        writeSlot(1, file);
        EXPECT_FALSE(loadSavedGame(world(), 1));
        EXPECT_EQ(view(), before);
    }
    // A slot that is not listed, or whose file is gone.
    EXPECT_FALSE(loadSavedGame(world(), 2));
    world().savedGames[2] = {"Gone", ""};
    EXPECT_FALSE(loadSavedGame(world(), 2));
    EXPECT_EQ(view(), before);

    // The table the restore would load is opened first: one that cannot be is refused before the
    // match changes.
    world().tableTypeGroup = group("table_type");
    writeSlot(1, gameWith([](CSavedGame& g) { g.tableType = 2; }));
    EXPECT_FALSE(loadSavedGame(world(), 1));
    EXPECT_EQ(view(), before);
    world().tableTypeGroup = nullptr;

    // The same values in range restore.
    for (const std::vector<uint8_t>& file : inRange) {
        writeSlot(1, file);
        EXPECT_TRUE(loadSavedGame(world(), 1));
    }
    writeSlot(1, billiardWith(2));
    ASSERT_TRUE(loadSavedGame(world(), 1));
    ASSERT_TRUE(dynamic_cast<JGame_Billiard*>(getCurrentGame()));
    EXPECT_EQ(static_cast<JGame_Billiard*>(getCurrentGame())->recordedZone, 2);
    EXPECT_EQ(JPlayer::getCurrentIndex(), 1);

    // The good file restores.
    writeSlot(1, good);
    EXPECT_TRUE(loadSavedGame(world(), 1));
    EXPECT_EQ(view().players, (std::vector<std::pair<std::string, int32_t>>{{"Anna", -1}, {"Bot", 2}}));
}

// A load begins the turn of the player the save names, whatever the world was doing: at the start
// menus, aiming or picking targets in another match, or watching a computer player think.
TEST_F(SavedGamesTest, ALoadBeginsTheSavedPlayersTurnFromAnyState)
{
    startNineBall();
    JPlayer::setCurrentIndex(1); // the computer player is in turn
    CSavedGame game = collectSavedGame(world());
    game.name = "Bot to play";
    for (int32_t from : {kStateStartMenus, kStateAiming, kStatePickingTargets, kStateAIThinking}) {
        SCOPED_TRACE(from);
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Someone"), makeJ<JLocalPlayer>("Else")};
        world().pendingGame = gameTypes()[0];
        world().startGame();
        world().setState(from);
        ASSERT_EQ(world().state, from);
        restoreSavedGame(world(), game);
        ASSERT_EQ(JPlayer::getCurrent()->getName(), "Bot");
        EXPECT_EQ(world().state, kStateAIThinking);
        EXPECT_EQ(world().thinkingPlayer.get(), JPlayer::getCurrent().get());
    }
}

// The writer stores a null entry of the target sets as -1 and the reader takes it back as an empty
// entry: such a save loads, and the turn it begins aims at the classes the set names beside it.
TEST_F(SavedGamesTest, EmptyEntriesOfTheTargetSetsLoadAndBeginATurn)
{
    startNineBall();
    JPlayer::setCurrentIndex(0); // Anna, at this computer, is in turn
    struct Case {
        const char* name;
        std::vector<int32_t> classes, pockets;
        std::vector<int32_t> turnBalls; // the balls the turn's start collects
    };
    const Case cases[] = {
        {"an empty target class", {-1}, {}, {}},
        {"an empty entry beside a class", {-1, 1}, {}, {1}},
        {"an empty target pocket", {1}, {-1}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSavedGame game = collectSavedGame(world());
        game.name = c.name;
        setBaseSets(game, c.classes, {0}, c.pockets);
        writeSlot(1, writeSavedGameFile(game));
        world().savedGames[1] = {c.name, ""};
        ASSERT_TRUE(loadSavedGame(world(), 1));
        EXPECT_EQ(world().state, kStateAiming) << "a turn began";
        EXPECT_EQ(getCurrentGame()->targetClasses.size(), c.classes.size());
        std::vector<int32_t> collected;
        for (const JPtr<JBall>& ball : turnStartBalls())
            collected.push_back(ball->getId());
        EXPECT_EQ(collected, c.turnBalls);
        EXPECT_EQ(saveState(*getCurrentGame()), game.gameState) << "saved again as it was";
    }
}

TEST_F(SavedGamesTest, ARemotePlayerComesBackLocal)
{
    startNineBall();
    JPlayer::getPlayers()[1] = makeJ<JRemotePlayer>("Ben far away", 7);
    writeSlot(3, slotOfMatch("Net"));
    world().savedGames[3] = {"Net", ""};
    ASSERT_TRUE(loadSavedGame(world(), 3));
    ASSERT_EQ(JPlayer::getPlayers().size(), 2u);
    EXPECT_EQ(JPlayer::getPlayers()[1]->getTypeName(), "ptype_local");
    EXPECT_EQ(JPlayer::getPlayers()[1]->getName(), "Ben far away");
}

TEST_F(SavedGamesTest, ThePagesListNameAndNumberTheSlots)
{
    startNineBall();
    writeSlot(1, slotOfMatch("First"));
    writeSlot(4, slotOfMatch("Fourth"));
    listSavedGames();
    show("page_ingame_savegame");
    const std::vector<std::string> listed = rows("page_ingame_savegame");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].ends_with(" First") && listed[1].ends_with(" Fourth"));
    EXPECT_EQ(world().savedGameRows, (std::vector<int32_t>{1, 4}));
    // Nothing selected after a refresh: "delete" and "replace" disabled; "replace" does nothing.
    EXPECT_EQ(table("page_ingame_savegame")->selectedRow, -1);
    EXPECT_FALSE(button("page_ingame_savegame", "delete")->isEnabled());
    EXPECT_FALSE(button("page_ingame_savegame", "replace")->isEnabled());
    world().onReplaceSave(nullptr);
    EXPECT_FALSE(lookupPage("popup_savename_edit")->isVisible() && world().saveTargetSlot != -1);

    // "new" and "ok": slot 5. A name of blanks keeps "ok" disabled; one trailing blank is kept.
    ASSERT_TRUE(click("page_ingame_savegame", "new"));
    typeName("   ");
    EXPECT_FALSE(button("popup_savename_edit", "ok")->isEnabled());
    typeName("Fifth ");
    ASSERT_TRUE(click("popup_savename_edit", "ok"));
    EXPECT_EQ(savedNames(), (std::map<int32_t, std::string>{{1, "First"}, {4, "Fourth"}, {5, "Fifth "}}));
    EXPECT_EQ(readSlotName(*readSlotFile(5)), "Fifth ");

    // "replace" on row 1 offers the name of slot 4 and saves into it.
    show("page_ingame_savegame");
    selectRow("page_ingame_savegame", 1);
    EXPECT_TRUE(button("page_ingame_savegame", "delete")->isEnabled());
    ASSERT_TRUE(click("page_ingame_savegame", "replace"));
    JPtr<UI::JInputLine> line;
    getPageControl("popup_savename_edit", "name", line);
    EXPECT_EQ(line->text->getValue(), "Fourth");
    EXPECT_EQ(world().saveTargetSlot, 4);
    typeName("Fourth again");
    ASSERT_TRUE(click("popup_savename_edit", "ok"));
    EXPECT_EQ(readSlotName(*readSlotFile(4)), "Fourth again");

    // A failed save lists nothing that is not on disk: a replaced slot keeps its name, a new one
    // goes, and the old file stays.
    makeReadOnly(slotPath(4));
    show("page_ingame_savegame");
    selectRow("page_ingame_savegame", 1);
    ASSERT_TRUE(click("page_ingame_savegame", "replace"));
    typeName("Lost");
    ASSERT_TRUE(click("popup_savename_edit", "ok"));
    EXPECT_EQ(world().savedGames[4].name, "Fourth again");
    EXPECT_EQ(readSlotName(*readSlotFile(4)), "Fourth again");
    writeSlot(6, std::vector<uint8_t>{1, 0, 0, 0, 'X', 0});
    makeReadOnly(slotPath(6));
    ASSERT_TRUE(click("page_ingame_savegame", "new"));
    typeName("Sixth");
    ASSERT_TRUE(click("popup_savename_edit", "ok"));
    EXPECT_EQ(world().savedGames.count(6), 0u);

    // A failed delete keeps the entry; a file already gone counts as deleted.
    show("page_ingame_savegame");
    selectRow("page_ingame_savegame", 1); // slot 4, read-only
    button("popup_query_delete_save", "yes")->fireOnClick(nullptr);
    EXPECT_EQ(world().savedGames.count(4), 1u);
    EXPECT_EQ(rows("page_ingame_savegame").size(), 3u);
    ASSERT_TRUE(DeleteFileA(slotPath(1).c_str()));
    selectRow("page_ingame_savegame", 0); // slot 1, gone
    button("popup_query_delete_save", "yes")->fireOnClick(nullptr);
    EXPECT_EQ(savedNames(), (std::map<int32_t, std::string>{{4, "Fourth again"}, {5, "Fifth "}}));
    EXPECT_EQ(rows("page_ingame_savegame").size(), 2u);
}

TEST_F(SavedGamesTest, TheFirstSaveOfAnEmptyListIsSlotOne)
{
    startNineBall();
    show("page_ingame_savegame");
    ASSERT_TRUE(click("page_ingame_savegame", "new"));
    typeName("One");
    ASSERT_TRUE(click("popup_savename_edit", "ok"));
    EXPECT_EQ(savedNames(), (std::map<int32_t, std::string>{{1, "One"}}));
}

} // namespace
} // namespace Tk3D::Testing
