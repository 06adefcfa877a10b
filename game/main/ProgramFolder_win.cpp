#include "game/main/ProgramFolder_win.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace Tk3D {

void enterFolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    if (folder.find('\0') != std::string::npos || !SetCurrentDirectoryA(folder.c_str()))
        throw std::runtime_error("Cannot enter the program's folder \"" + folder + "\"");
}

void enterProgramFolder()
{
    // The longest path the system knows, and one more character to see that it was not cut.
    std::vector<char> path(32768 + 1);
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
    if (length == 0 || length >= path.size() - 1)
        throw std::runtime_error("The program's path is too long");
    enterFolderOf(std::string(path.data(), length));
}

} // namespace Tk3D
