/*
 * Answers questions about files and folders through Win32 calls, and turns failures into
 * exceptions that carry a message. Existence, folder and creation-time checks share findFirst,
 * which looks at one match through the ANSI search, while listMatches walks a whole search through
 * the wide, extended path form. openFileBytes chooses between mapping a file and reading it into
 * memory by the length of its full path. Search and file handles are closed before a function
 * returns or throws, and the system's error code is read before that closing can change it.
 */
#include "tools/tpker/Files_win.h"

#include <stdexcept>
#include <vector>

#include "engine/resource/FullPath_win.h"
#include "engine/resource/MemoryBlock_win.h"
#include "engine/resource/PlainMappedFile_win.h"
#include "engine/text/Format.h"

namespace TPKer {

std::string withoutTrailingSeparators(std::string path)
{
    // Trailing separators go one by one until a single character is left or a colon stands before
    // the last one: "C:\data\\" becomes "C:\data", while "C:\" and "\" stay whole.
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
    // The match is already copied into `found`, so the search handle is not needed any longer.
    FindClose(h);
    return true;
}

} // namespace

bool fileExists(const std::string& path)
{
    WIN32_FIND_DATAA found;
    // An empty path is answered without a search. `found` is filled in but unused here; only
    // success counts.
    return !path.empty() && findFirst(path, found);
}

bool isDirectory(const std::string& path)
{
    WIN32_FIND_DATAA found;
    // With a wildcard the first match alone decides, even if later matches are folders.
    return !path.empty() && findFirst(path, found) && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string currentDirectory()
{
    // The sizing call counts the terminating null and the second call does not: "C:\game" gives
    // needed 8, then length 7. A length that reaches `needed` means the path grew between the
    // calls and did not fit.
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
    // Same two-step sizing as in currentDirectory. The name is worked out from its text, so the
    // file need not exist.
    const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    std::string full(needed, '\0');
    const DWORD length = needed ? GetFullPathNameA(path.c_str(), needed, full.data(), nullptr) : 0;
    if (length == 0 || length >= needed)
        throw std::runtime_error(Tk3D::formatString("Can not make a full path of \"%s\"", path.c_str()));
    full.resize(length);
    return full;
}

std::vector<CListedEntry> listMatches(const std::string& pattern, MissingFolder missing)
{
    std::vector<CListedEntry> entries;
    const std::wstring extended = Tk3D::extendedPathName(pattern);
    if (extended.empty())
        throw std::runtime_error(
            Tk3D::formatString("Can not search \"%s\": no full path (error %lu)", pattern.c_str(), GetLastError()));
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(extended.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        // Saved at once, because later calls may overwrite the thread's last error.
        const DWORD error = GetLastError();
        // An empty list stands for a search that ran and found nothing. A missing folder counts as
        // that only if the caller asked for it; other errors throw.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ||
            (error == ERROR_PATH_NOT_FOUND && missing == MissingFolder::MatchesNothing))
            return entries;
        throw std::runtime_error(Tk3D::formatString("Can not search \"%s\" (error %lu)", pattern.c_str(),
                                                    static_cast<unsigned long>(error)));
    }
    do {
        const std::string name = Tk3D::narrowToAnsi(found.cFileName);
        if (name == "." || name == "..")
            continue;
        CListedEntry entry;
        entry.name = name;
        entry.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.time = fileTimeValue(found.ftLastWriteTime);
        // The high half counts units of 4 GB: high 1 and low 5 give 4294967301.
        entry.size = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(h, &found));
    // FindNextFileW returns false both at the end and on a failure, and only this code tells them
    // apart. It has to be read before FindClose.
    const DWORD error = GetLastError();
    FindClose(h);
    if (error != ERROR_NO_MORE_FILES)
        throw std::runtime_error(Tk3D::formatString("Can not search \"%s\" (error %lu)", pattern.c_str(),
                                                    static_cast<unsigned long>(error)));
    return entries;
}

Tk3D::JPtr<Tk3D::JMappedMemory> openFileBytes(const std::string& path)
{
    const std::string full = Tk3D::fullPathName(path.c_str());
    // MAX_PATH is 260 and includes the terminating null, so full paths of up to 259 characters are
    // mapped.
    if (!full.empty() && full.size() < MAX_PATH)
        return Tk3D::JPtr<Tk3D::JMappedMemory>(
            Tk3D::createMappedFile(path.c_str(), FILE_FLAG_SEQUENTIAL_SCAN, FILE_SHARE_READ).get());
    // Reads the last error when called, so it must run before CloseHandle, as the error paths
    // below do.
    auto fail = [&](const char* what) -> std::runtime_error {
        return std::runtime_error(Tk3D::formatString("Can not %s \"%s\" (error %lu)", what, path.c_str(),
                                                     static_cast<unsigned long>(GetLastError())));
    };
    const std::wstring extended = Tk3D::extendedPathName(path);
    if (extended.empty())
        throw fail("open");
    HANDLE h = CreateFileW(extended.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw fail("open");
    LARGE_INTEGER size{};
    // `size` starts at zero, so a failed query does not pass for a file that is too large and
    // reports the system's error instead.
    if (!GetFileSizeEx(h, &size) || size.QuadPart >= 0x100000000LL) {
        const std::runtime_error error = size.QuadPart >= 0x100000000LL
                                             ? std::runtime_error("File \"" + path + "\" is 4 GB or larger")
                                             : fail("read the size of");
        CloseHandle(h);
        throw error;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    // ReadFile may deliver less than asked, so reading goes on from `done`. Getting no bytes
    // before the expected size is a failure, not a short result. The limit above keeps the count
    // within a DWORD, and an empty file skips the loop.
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr) || got == 0) {
            const std::runtime_error error = fail("read");
            CloseHandle(h);
            throw error;
        }
        done += got;
    }
    CloseHandle(h);
    return Tk3D::JPtr<Tk3D::JMappedMemory>(new Tk3D::JMemoryBlock(std::move(bytes), full.empty() ? path : full));
}

uint64_t fileTimeValue(const FILETIME& time)
{
    // Joined into one number, times compare in order: a later time is larger. High 2 and low 5
    // give 8589934597.
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

uint64_t fileCreationTime(const std::string& path)
{
    WIN32_FIND_DATAA found;
    // The time comes from the search record, so the file itself is not opened, and a matching
    // folder is accepted too.
    if (path.empty() || !findFirst(path, found))
        throw std::runtime_error("File not found");
    return fileTimeValue(found.ftCreationTime);
}

} // namespace TPKer
