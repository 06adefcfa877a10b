// The slot files of the Storage folder (in the current folder, the program's): listing them into
// the world's saved games, reading, writing and deleting one, and the date texts of the list.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/pool/World.h"

namespace Tk3D {

// "Storage\Game_<slot>.sav".
std::string savedGamePath(int32_t slot);

// Rebuilds JWorld::savedGames from "Storage\Game_*.sav": each complete file (mark 1, at least 6
// bytes, its name ending inside the file) under the number of its file name (1 or more; a later
// file of the same number replaces the earlier), named by its name text and dated by its
// last-write time. A file that cannot be opened or mapped (locked, unreadable) is left out.
void listSavedGames();

// The whole slot file; none when it cannot be opened or read.
std::optional<std::vector<uint8_t>> readSlotFile(int32_t slot);
// Writes the slot file through a temporary file renamed over the old one when complete; false
// (the reason on standard error) when it cannot be written, the old file then kept.
bool writeSlotFile(int32_t slot, const std::vector<uint8_t>& bytes);
// Deletes the slot file; true when it is gone (also when there was none).
bool deleteSlotFile(int32_t slot);

// The entry's date text from a file time (UTC, not converted): the date by the localised picture
// "dateFormat", a blank, the time by "timeFormat" (GetDateFormatA / GetTimeFormatA for the user's
// default locale); a part that cannot be formatted is empty.
void formatFileTime(JWorld::CSavedGameEntry& entry, const FILETIME& time);
// The same for the current system time.
void setDateToNow(JWorld::CSavedGameEntry& entry);

} // namespace Tk3D
