/*
 * Maps menu state and item indexes to outcomes and resource names, with no changing state of its
 * own.
 */
#include "game/world/MenuRules.h"

#include <iterator>

namespace Tk3D {

QuitEffect quitEffect(bool paused)
{
    return paused ? QuitEffect::BackToStartMenu : QuitEffect::EndProgram;
}

QuitEffect ingameQuitEffect(bool paused, bool resumeEnabled)
{
    // While resuming is possible, paused makes no difference.
    return resumeEnabled ? QuitEffect::AskToQuit : quitEffect(paused);
}

std::string statsPageName(const std::string& gameType)
{
    return "page_stats_" + gameType;
}

const char* cueTextureName(int32_t item)
{
    static const char* const kTextures[] = {"kiy_bg.dds", "kiy_w.dds", "kiy_rus.dds"};
    if (item < 0 || item >= int32_t(std::size(kTextures)))
        return nullptr;
    return kTextures[item];
}

std::string roomSceneName(int32_t item)
{
    // Items count from 0, scenes from 1: item 0 gives room_1.scn.
    return "room_" + std::to_string(item + 1) + ".scn";
}

} // namespace Tk3D
