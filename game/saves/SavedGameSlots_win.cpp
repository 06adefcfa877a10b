/*
 * Connects the Storage folder with the world's list of saved games. Listing goes from the file
 * name to a slot number, then to a copy of the file's bytes and the name inside them, and a file
 * that fails at one of these steps is passed over. Failures to open or write a slot file reach the
 * caller as an empty optional or false rather than as exceptions. Listed files and new saves get
 * their date text through the same formatting, so both appear in UTC.
 */
#include "game/saves/SavedGameSlots_win.h"

#include <cstdio>

#include "engine/core/FileReplace.h"
#include "engine/resource/PlainMappedFile_win.h"
#include "engine/text/TextTable.h"
#include "game/saves/SavedGameFile.h"

namespace Tk3D {

namespace {

// A date or time part: asked for its length first, then filled; a failing call gives "".
template <class Format>
std::string formatTimePart(Format format, const SYSTEMTIME& time, const std::string& picture)
{
    const int length = format(LOCALE_USER_DEFAULT, 0, &time, picture.c_str(), nullptr, 0);
    // The length includes the closing zero: 0 is a failure and 1 an empty text. For "12:30" it is
    // 6, and the zero is cut off again below.
    if (length <= 1)
        return {};
    std::string text(size_t(length), '\0');
    if (format(LOCALE_USER_DEFAULT, 0, &time, picture.c_str(), text.data(), length) != length)
        return {};
    text.resize(size_t(length - 1));
    return text;
}

std::optional<std::vector<uint8_t>> mapWholeFile(const std::string& path)
{
    try {
        JPtr<JPlainMappedFile> file = openMappedFile(path.c_str(), FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ);
        const JPlainMappedFile& mapped = *file; // the read-only view
        // An empty file has no data to point at and gives an empty vector, which callers can tell
        // from the missing value of a failed open.
        const uint8_t* data = mapped.getSize() ? mapped.getData() : nullptr;
        // The bytes are copied, so the result outlives the mapping.
        return data ? std::vector<uint8_t>(data, data + file->getSize()) : std::vector<uint8_t>{};
    } catch (const std::exception&) {
        return std::nullopt; // locked, unreadable or gone
    }
}

} // namespace

std::string savedGamePath(int32_t slot)
{
    return "Storage\\" + slotFileName(slot);
}

void listSavedGames()
{
    auto& saved = JWorld::instance().savedGames;
    // Cleared before the search, so a folder without matching files leaves an empty list, not the
    // previous one.
    saved.clear();
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA("Storage\\Game_*.sav", &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // Each continue in this loop goes on to the FindNextFileA condition, so a skipped file
        // does not end the search.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::optional<int32_t> slot = slotNumberOfFileName(found.cFileName);
        // The low half of the size counts only when the high half is 0. Files too short for
        // readSlotName are dropped here without being opened.
        if (!slot || (found.nFileSizeHigh == 0 && found.nFileSizeLow < 6))
            continue;
        const std::optional<std::vector<uint8_t>> bytes = mapWholeFile(std::string("Storage\\") + found.cFileName);
        if (!bytes)
            continue;
        const std::optional<std::string> name = readSlotName(*bytes);
        if (!name)
            continue;
        // The entry is created only now, after the name was read, so a rejected file leaves no
        // blank entry behind.
        JWorld::CSavedGameEntry& entry = saved[*slot];
        entry.name = *name;
        formatFileTime(entry, found.ftLastWriteTime);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::optional<std::vector<uint8_t>> readSlotFile(int32_t slot)
{
    return mapWholeFile(savedGamePath(slot));
}

bool writeSlotFile(int32_t slot, const std::vector<uint8_t>& bytes)
{
    try {
        // Spelled in lower case, unlike savedGamePath; Windows by default ignores case in file
        // names, so both reach the same file.
        writeFileReplacing("storage\\game_" + std::to_string(slot) + ".sav",
                           {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        return true;
    } catch (const CFileWriteError& e) {
        std::fprintf(stderr, "Saving game %d: %s\n", int(slot), e.what());
        return false;
    }
}

bool deleteSlotFile(int32_t slot)
{
    const std::string path = "storage\\game_" + std::to_string(slot) + ".sav";
    if (DeleteFileA(path.c_str()))
        return true;
    // Read straight after the failed call, before another system call can replace the code.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void formatFileTime(JWorld::CSavedGameEntry& entry, const FILETIME& time)
{
    SYSTEMTIME system{};
    if (!FileTimeToSystemTime(&time, &system)) {
        // The same text that results when both parts come back empty.
        entry.date = " ";
        return;
    }
    entry.date = formatTimePart(GetDateFormatA, system, getText("dateFormat")) + " " +
                 formatTimePart(GetTimeFormatA, system, getText("timeFormat"));
}

void setDateToNow(JWorld::CSavedGameEntry& entry)
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    // Goes through a FILETIME so that formatFileTime does the formatting for files and for the
    // current time alike.
    FILETIME time{};
    SystemTimeToFileTime(&now, &time);
    formatFileTime(entry, time);
}

} // namespace Tk3D
