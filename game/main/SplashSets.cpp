/*
 * Keeps the process's named picture lists and draws one image from a set.
 */
#include "game/main/SplashSets.h"

#include "engine/core/Random.h"
#include "engine/text/NameLists.h"

namespace Tk3D {

JSplashSets& splashSets()
{
    static JSplashSets sets;
    return sets;
}

void loadSplashSets(JSplashSets& sets, CStructuredDataText& r)
{
    sets.sets.clear();
    readNamedLists(r, sets.sets);
}

std::optional<std::string> chooseSplash(const JSplashSets& sets, std::string_view name)
{
    const auto it = sets.sets.find(name);
    if (it == sets.sets.end() || it->second.empty())
        return std::nullopt;
    // The remainder keeps the index in range: a draw of 7 among three images gives index 1.
    return it->second[std::size_t(nextRandom()) % it->second.size()];
}

} // namespace Tk3D
