/*
 * Prepares the Storage folder and sends standard error to the log in it. The paths are relative,
 * so runGame calls enterProgramFolder first.
 */
#include "game/main/Storage_win.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

namespace Tk3D {

void openStorage()
{
    if (!CreateDirectoryA("Storage", nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("Cannot create \"Storage\" directory");
    // ERROR_ALREADY_EXISTS also comes when a plain file has this name, so the attributes decide.
    const DWORD attributes = GetFileAttributesA("Storage");
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw std::runtime_error("Storage is not a folder");
    // Opened on its own first: a failed freopen would close standard error.
    FILE* log = std::fopen("Storage\\errorlog.txt", "a");
    if (!log)
        throw std::runtime_error("Cannot open the error log \"Storage\\errorlog.txt\"");
    std::fclose(log);
    std::freopen("Storage\\errorlog.txt", "a", stderr);
}

} // namespace Tk3D
