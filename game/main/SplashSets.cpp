#include "game/main/SplashSets.h"

#include "engine/core/Random.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

JSplashSets& splashSets()
{
    static JSplashSets sets;
    return sets;
}

void loadSplashSets(JSplashSets& sets, CStructuredDataText& r)
{
    sets.sets.clear();
    while (r.state() != CStructuredDataText::kNone) {
        const std::string name = r.getToken();
        r.beginSection(); // "Section is expected" unless a section follows
        std::vector<std::string>& images = sets.sets[name];
        while (r.state() != CStructuredDataText::kNone)
            images.push_back(r.getToken()); // a section here: "Opening section while data is expected"
        r.endSection();
    }
}

std::optional<std::string> chooseSplash(const JSplashSets& sets, std::string_view name)
{
    const auto it = sets.sets.find(name);
    if (it == sets.sets.end() || it->second.empty())
        return std::nullopt;
    return it->second[std::size_t(nextRandom()) % it->second.size()];
}

} // namespace Tk3D
