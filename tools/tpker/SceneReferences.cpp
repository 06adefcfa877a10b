/*
 * Finds the collected file for a scene's reference, trying the name as written before the Shaders
 * folder, and returns the collected file's spelling.
 */
#include "tools/tpker/SceneReferences.h"

namespace TPKer {

std::optional<std::string> resolveReference(std::string_view name, const CFileNameSet& collected)
{
    if (auto it = collected.find(name); it != collected.end())
        return *it;
    if (name.size() >= 3 && Tk3D::equalsIgnoringCase(name.substr(name.size() - 3), ".fx")) {
        if (auto it = collected.find("Shaders\\" + std::string(name)); it != collected.end())
            return *it;
    }
    return std::nullopt;
}

} // namespace TPKer
