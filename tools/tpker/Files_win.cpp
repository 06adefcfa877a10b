#include "tools/tpker/Files_win.h"

#include <stdexcept>

#include "engine/text/Format.h"

namespace TPKer {

std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') && path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

namespace {

// The first match of a search, if any.
bool findFirst(const std::string& path, WIN32_FIND_DATAA& found)
{
    HANDLE h = FindFirstFileA(withoutTrailingSeparators(path).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

} // namespace

bool fileExists(const std::string& path)
{
    WIN32_FIND_DATAA found;
    return !path.empty() && findFirst(path, found);
}

bool isDirectory(const std::string& path)
{
    WIN32_FIND_DATAA found;
    return !path.empty() && findFirst(path, found) && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string currentDirectory()
{
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    std::string path(needed, '\0');
    const DWORD length = needed ? GetCurrentDirectoryA(needed, path.data()) : 0;
    if (length == 0 || length >= needed)
        throw std::runtime_error(Tk3D::formatString("Can not read the current directory (error %lu)", GetLastError()));
    path.resize(length);
    return path;
}

void setCurrentDirectory(const std::string& path)
{
    if (!SetCurrentDirectoryA(path.c_str()))
        throw std::runtime_error(Tk3D::formatString("Can not change the current directory to \"%s\" (error %lu)",
                                                    path.c_str(), GetLastError()));
}

std::string fullPath(const std::string& path)
{
    const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    std::string full(needed, '\0');
    const DWORD length = needed ? GetFullPathNameA(path.c_str(), needed, full.data(), nullptr) : 0;
    if (length == 0 || length >= needed)
        throw std::runtime_error(Tk3D::formatString("Can not make a full path of \"%s\"", path.c_str()));
    full.resize(length);
    return full;
}

std::vector<CListedEntry> listMatches(const std::string& pattern)
{
    std::vector<CListedEntry> entries;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        CListedEntry entry;
        entry.name = name;
        entry.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.time = fileTimeValue(found.ftLastWriteTime);
        entry.size = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
        entries.push_back(std::move(entry));
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return entries;
}

uint64_t fileTimeValue(const FILETIME& time)
{
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

uint64_t fileCreationTime(const std::string& path)
{
    WIN32_FIND_DATAA found;
    if (path.empty() || !findFirst(path, found))
        throw std::runtime_error("File not found");
    return fileTimeValue(found.ftCreationTime);
}

} // namespace TPKer
