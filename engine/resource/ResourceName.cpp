#include "engine/resource/ResourceName.h"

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

bool isParentReference(const std::string& segment)
{
    return segment.size() >= 2 && segment.find_first_not_of('.') == std::string::npos;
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
        if (isParentReference(resolved.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace Tk3D
