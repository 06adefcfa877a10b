#include "engine/resource/ResourceName.h"

#include <string_view>

#include "engine/core/NameCompare.h"

namespace Tk3D {

std::string makeResourcePath(const std::string& name, const char* folder)
{
    std::string path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty())
        return path;
    if (path[0] == '/')
        return path.substr(1);
    if (folder)
        return std::string(folder) + "/" + path;
    return path;
}

namespace {

// Windows removes a segment's trailing dots and blanks before it opens the file, so a segment of
// dots and blanks only (".. ", ". .", "...") can reach the parent folder like "..". A lone "."
// names the folder itself.
bool isDotsAndBlanks(std::string_view segment)
{
    return !segment.empty() && segment != "." && segment.find_first_not_of(". ") == std::string_view::npos;
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9 and LPT1-LPT9 (also with the superscript digits
// 1, 2 and 3 of the ANSI code page) open a device in every folder, with or without an extension
// and with trailing blanks.
bool isDeviceName(std::string_view segment)
{
    std::string_view base = segment.substr(0, segment.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equalsIgnoringCase(base, device))
            return true;
    if (base.size() != 4 ||
        !(equalsIgnoringCase(base.substr(0, 3), "COM") || equalsIgnoringCase(base.substr(0, 3), "LPT")))
        return false;
    const auto digit = static_cast<unsigned char>(base[3]);
    return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

} // namespace

bool isSafeResourceName(const std::string& resolved)
{
    if (resolved.empty() || resolved[0] == '/' || resolved[0] == '\\')
        return false;
    if (resolved.find_first_of(":*?<>\"") != std::string::npos || resolved.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= resolved.size()) {
        std::size_t end = resolved.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = resolved.size();
        const std::string_view segment = std::string_view(resolved).substr(start, end - start);
        if (isDotsAndBlanks(segment) || isDeviceName(segment))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace Tk3D
