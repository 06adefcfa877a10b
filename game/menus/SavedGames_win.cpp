/*
 * Turns the running match into a saved-game record, and a record back into a running match. Saving
 * gathers settings, players, balls and rule state from the world and encodes them before the
 * slot's file is written. Loading decodes the file, runs two checks that leave the match alone,
 * then rebuilds it in a fixed order: selections, room, players, started game, balls, the game's
 * own state. Failures inside these steps travel as exceptions, which saveGame and loadSavedGame
 * print to stderr and turn into false.
 */
#include "game/menus/SavedGames_win.h"

#include <cstdio>
#include <stdexcept>

#include "engine/bytes/ByteReader.h"
#include "engine/core/NameCompare.h"
#include "engine/ui/Button.h"
#include "engine/ui/RadioGroup.h"
#include "game/menus/MenuLookups_win.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/Pocket.h"
#include "game/saves/SavedGameSlots_win.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D {

namespace {

constexpr const char* kSettingsPage = "common_game_settings";

// The callers below dereference the result without a test, so the settings page has to hold the
// named group.
JPtr<UI::JRadioGroup> settingsGroup(const char* name)
{
    JPtr<UI::JRadioGroup> group;
    getPageControl(kSettingsPage, name, group);
    return group;
}

bool selectionChanges(const JPtr<UI::JRadioGroup>& group, int32_t item)
{
    // A missing group counts as unchanged, so it never adds a reason to reload the room.
    return group && group->selected != item;
}

// The pockets of the table the restore of `game` leaves in play: those of the table it loads when
// its selections (or a request already pending) reload the room, else those in play now.
std::set<int32_t> restoredPocketIds(const JWorld& world, const CSavedGame& game, const JGame& type)
{
    // A new game type reloads the room only when its item differs from the selected one and the
    // pending game uses another table. Table names compare without case: "STOL_POOL" and
    // "stol_pool" are one table and cause no reload.
    const bool typeReloads = world.gameTypeGroup &&
                             selectionChanges(world.gameTypeGroup, world.gameTypeGroup->itemNamed(game.gameType)) &&
                             world.pendingGame &&
                             !equalsIgnoringCase(world.pendingGame->getTableName(), type.getTableName());
    // pendingRoomLoad is negative while no load is waiting; from 0 up, the restore calls loadRoom
    // whatever the selections do.
    const bool reload = world.pendingRoomLoad >= 0 || typeReloads ||
                        selectionChanges(world.roomTypeGroup, game.roomType) ||
                        selectionChanges(world.tableTypeGroup, game.tableType);
    std::set<int32_t> ids;
    // Without a table group no scene name can be formed, and the empty name sends the choice below
    // to the pockets now registered.
    const std::string name = world.tableTypeGroup ? JWorld::tableSceneName(&type, game.tableType) : std::string();
    if (reload && !name.empty()) {
        for (const auto& [id, node] : tablePocketNodes(*openTableScene(name)))
            ids.insert(id);
    } else {
        for (const auto& [id, pocket] : JIDClass<JPocket>::registry())
            ids.insert(id);
    }
    return ids;
}

void checkItem(const char* group, int32_t item, const UI::JRadioGroup& radio)
{
    // The negative test keeps a value such as -1 from turning into a huge size_t. With three
    // items, 0 to 2 pass and 3 throws.
    if (item < 0 || size_t(item) >= radio.items.size())
        throw CSavedGameError("Saved game: item " + std::to_string(item) + " of \"" + group + "\" is not one of its " +
                              std::to_string(radio.items.size()) + " items");
}

} // namespace

CSavedGame collectSavedGame(JWorld& world)
{
    JGame* current = getCurrentGame();
    if (!current)
        throw std::runtime_error("There is no game to save");
    CSavedGame game;
    game.cueType = settingsGroup("cue_type")->selected;
    game.gameType = current->getName();
    game.roomType = settingsGroup("room_type")->selected;
    game.tableType = settingsGroup("table_type")->selected;
    // Any negative level is stored as -1, the mark of a player the computer does not run; level 0
    // is already a computer player, as the restore's own test expects.
    for (const JPtr<JPlayer>& player : JPlayer::getPlayers())
        game.players.push_back({player->getAILevel() >= 0 ? player->getAILevel() : -1, player->getName()});
    for (const auto& [id, ball] : JIDClass<JBall>::registry()) {
        // The ball's own writeState produces the bytes read back here, so this code must follow
        // that layout: a byte that is 1 for a ball in play, then the transform's floats. For a
        // ball out of play no floats are read.
        CByteWriter record;
        ball->writeState(record);
        CByteReader in(record.bytes());
        CSavedBall& saved = game.balls.emplace_back();
        saved.inPlay = in.u8() == 1;
        if (saved.inPlay)
            for (float& value : saved.transform)
                value = in.f32();
    }
    game.specialActions = world.specialActions;
    game.specialActionIndex = world.specialActionIndex;
    game.ballInHandMode = world.ballInHandMode;
    game.strikeAllowed = world.strikeAllowed;
    CByteWriter state;
    current->save(state);
    game.gameState = state.take();
    return game;
}

void writeGameState(JWorld& world, CByteWriter& out)
{
    writeSavedGameState(collectSavedGame(world), out);
}

bool saveGame(JWorld& world, int32_t slot)
{
    const auto entry = world.savedGames.find(slot);
    if (entry == world.savedGames.end())
        return false;
    std::vector<uint8_t> bytes;
    try {
        // Collecting and encoding finish before the file is touched, so an exception here leaves
        // the earlier file as it was. The name comes from the list entry, since collectSavedGame
        // does not set one.
        CSavedGame game = collectSavedGame(world);
        game.name = entry->second.name;
        bytes = writeSavedGameFile(game);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Saving game %d: %s\n", int(slot), e.what());
        return false;
    }
    if (!writeSlotFile(slot, bytes))
        return false;
    // The entry is dated only after the write succeeded, so a failed save keeps the old date.
    setDateToNow(entry->second);
    return true;
}

std::optional<CSavedGameShape> savedGameShape(std::string_view gameType)
{
    const JGame* game = findGameType(std::string(gameType));
    if (!game)
        return std::nullopt;
    const JGame::CStateLayout layout = game->stateLayout();
    return CSavedGameShape{layout.ballIds.size(), layout.fixedBytes, layout.bytesPerPlayer};
}

void checkSavedGameSettings(const CSavedGame& game)
{
    // The record holds the game type by name. A negative index means the group has no such item,
    // and the restore would hand that index to setSelected.
    if (settingsGroup("game_type")->itemNamed(game.gameType) < 0)
        throw CSavedGameError("Saved game: game type \"" + game.gameType + "\" is not offered");
    checkItem("cue_type", game.cueType, *settingsGroup("cue_type"));
    checkItem("room_type", game.roomType, *settingsGroup("room_type"));
    checkItem("table_type", game.tableType, *settingsGroup("table_type"));
}

void checkSavedGameState(const JWorld& world, const CSavedGame& game)
{
    const JGame* type = findGameType(game.gameType);
    if (!type)
        throw CSavedGameError("Saved game: game type \"" + game.gameType + "\" is not one of this copy's");
    JGame::CStateLayout layout = type->stateLayout();
    JGame::CStateMatch match;
    match.players = game.players.size();
    match.planned = true;
    match.classIds = std::move(layout.classIds);
    match.ballIds = std::move(layout.ballIds);
    // This stands outside the try, so an error from opening the table's scene leaves with its own
    // type and text.
    match.pocketIds = restoredPocketIds(world, game, *type);
    CByteReader state(game.gameState);
    try {
        type->checkState(state, match);
    } catch (const std::exception& e) {
        throw CSavedGameError(std::string("Saved game: ") + e.what());
    }
}

bool loadSavedGame(JWorld& world, int32_t slot)
{
    if (!world.savedGames.count(slot))
        return false;
    const std::optional<std::vector<uint8_t>> bytes = readSlotFile(slot);
    if (!bytes)
        return false;
    CSavedGame game;
    try {
        // The reader gets savedGameShape as a callback for looking up the sizes that belong to a
        // game type. The settings check precedes the state check because the latter uses the saved
        // table item to name a scene.
        game = readSavedGameFile(*bytes, savedGameShape);
        checkSavedGameSettings(game);
        checkSavedGameState(world, game);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Loading game %d: %s\n", int(slot), e.what());
        return false;
    }
    try {
        restoreSavedGame(world, game);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Loading game %d: %s\n", int(slot), e.what());
        return false;
    }
    return true;
}

void restoreSavedGame(JWorld& world, const CSavedGame& game)
{
    // 1. The settings; each selection notifies the game settings' handlers.
    settingsGroup("cue_type")->setSelected(game.cueType, true);
    const JPtr<UI::JRadioGroup> types = settingsGroup("game_type");
    types->setSelected(types->itemNamed(game.gameType), true);
    // The handlers may leave another type pending, so the saved one is put in place directly when
    // it differs.
    if (JGame* type = findGameType(game.gameType); type && world.pendingGame.get() != type)
        world.pendingGame = type;
    settingsGroup("room_type")->setSelected(game.roomType, true);
    settingsGroup("table_type")->setSelected(game.tableType, true);
    // 2. A room change the selections asked for, at once.
    if (world.pendingRoomLoad >= 0)
        world.loadRoom();
    // 3. The players: computer players at their level, everyone else (a remote player too) local.
    JPlayer::PlayerList& players = JPlayer::getPlayers();
    players.clear();
    for (const CSavedPlayer& saved : game.players) {
        if (saved.level >= 0) {
            JPtr<JAIPlayer> ai = makeJ<JAIPlayer>(saved.name);
            ai->level = saved.level;
            players.push_back(ai);
        } else {
            players.push_back(makeJ<JLocalPlayer>(saved.name));
        }
    }
    // 4. The match, with its table objects.
    world.startGame();
    // 5. The balls, in ascending id order.
    const auto& balls = JIDClass<JBall>::registry();
    // The loop below steps through balls and records together without testing for the end of the
    // records, so the counts must agree first.
    if (balls.size() != game.balls.size())
        throw CSavedGameError("Saved game: " + std::to_string(game.balls.size()) + " ball records for a rack of " +
                              std::to_string(balls.size()));
    auto saved = game.balls.begin();
    for (const auto& [id, ball] : balls) {
        // Rebuilds the byte layout that collectSavedGame read from writeState, so that the ball
        // takes it through its own applyUpdate. A ball out of play gets the single byte 0.
        CByteWriter record;
        record.u8(saved->inPlay ? 1 : 0);
        if (saved->inPlay)
            for (float value : saved->transform)
                record.f32(value);
        CByteReader in(record.bytes());
        ball->applyUpdate(in);
        ++saved;
    }
    // 6. The offered actions, ball in hand and the strike flag.
    world.specialActions = game.specialActions;
    world.specialActionIndex = game.specialActionIndex;
    world.ballInHandMode = game.ballInHandMode;
    world.strikeAllowed = game.strikeAllowed;
    // 7. The game's own state, which makes the saved player current.
    JGame* current = getCurrentGame();
    CByteReader state(game.gameState);
    current->load(state);
    // 8. The statistics of the player in turn and the next.
    current->refreshScoreTable();
    // 9. A turn begins, whatever the world was doing: a match already at the table may be aiming
    // itself, where setting that state again would begin nothing, so the restore passes through
    // the state that is no turn at all.
    world.setState(kStateWaiting);
    world.setState(kStateAiming);
}

} // namespace Tk3D
