#include "engine/core/FileReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Tk3D {

namespace {

[[noreturn]] void fail(const std::string& path, const char* step, const std::string& detail)
{
    throw CFileWriteError("Cannot write \"" + path + "\": " + step + " (" + detail + ")");
}

std::string errnoText()
{
    return std::strerror(errno);
}

// Pushes what the C library and the system hold of the file to the disk.
bool flushToDisk(std::FILE* file)
{
    if (std::fflush(file) != 0)
        return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// Puts `from` in the place of `to` in one step; an existing `to` is replaced.
bool replaceFile(const std::string& from, const std::string& to, std::string& detail)
{
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    detail = "system error " + std::to_string(GetLastError());
    return false;
#else
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    detail = errnoText();
    return false;
#endif
}

} // namespace

void writeFileReplacing(const std::string& path, std::span<const char> bytes)
{
#ifdef _WIN32
    // A read-only file is not replaced (not every rename refuses it).
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        fail(path, "the file is read-only", "system error " + std::to_string(ERROR_ACCESS_DENIED));
#endif
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        fail(path, "the temporary file cannot be created", errnoText());
    std::string detail;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = ok && flushToDisk(file);
    if (!ok)
        detail = errnoText();
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        detail = errnoText();
    }
    if (!ok) {
        std::remove(temporary.c_str());
        fail(path, "the bytes cannot be written", detail);
    }
    if (!replaceFile(temporary, path, detail)) {
        std::remove(temporary.c_str());
        fail(path, "the new file cannot replace the old one", detail);
    }
}

} // namespace Tk3D
