// Saving the running match into a slot file and restoring one. A slot is read and checked whole
// (its layout, its game type among this copy's, its settings items inside their radio groups on
// "common_game_settings", its ball records against the game type's rack, the game's own state
// against the match the restore builds) before the restore changes anything; a refused slot
// leaves the world, the selections, the players and the balls as they were.
#pragma once

#include <cstdint>

#include "engine/bytes/ByteWriter.h"
#include "game/pool/World.h"
#include "game/saves/SavedGameFile.h"

namespace Tk3D {

// The saved-game view of the running match: the settings selections, the current game's type,
// the players, every registered ball in ascending id order, the offered rule actions, the ball in
// hand, the strike flag and the current game's own state. std::runtime_error without a game.
CSavedGame collectSavedGame(JWorld& world);
// Everything of the file after the slot's name (collectSavedGame, written).
void writeGameState(JWorld& world, CByteWriter& out);

// Writes the slot of an entry the caller put into world.savedGames; then dates the entry now.
// False, with the slot's previous file kept, when there is no such entry, no game, or the file
// cannot be written.
bool saveGame(JWorld& world, int32_t slot);

// The layout of a game type of this copy by name (whatever its case); none for another.
std::optional<CSavedGameShape> savedGameShape(std::string_view gameType);
// Reads and checks the slot of a listed entry, then restores it (state 2 on success). False when
// there is no such entry, the file cannot be read, or it is refused.
bool loadSavedGame(JWorld& world, int32_t slot);
// Checks a read slot against the settings page: its game type is an item of "game_type", its cue,
// room and table items lie inside their groups. CSavedGameError naming what does not fit.
void checkSavedGameSettings(const CSavedGame& game);
// Checks the game's own state of a read slot against the match its restore builds: the players it
// saved, the ball classes and balls of its game type's rack and the pockets of the table the
// restore leaves in play (opened now: CSavedGameError or the scene's open error). Every value the
// rule set's reader would refuse after the match is restarted is refused here, before anything
// changes (CSavedGameError naming it).
void checkSavedGameState(const JWorld& world, const CSavedGame& game);
// Rebuilds the match from a checked slot: the selections (notified), a pending room load, the
// players (computer players at their level, everyone else local), the game started, the ball
// records, the rule actions, ball in hand and strike flag, the game's own state, the score table,
// and state 2.
void restoreSavedGame(JWorld& world, const CSavedGame& game);

} // namespace Tk3D
