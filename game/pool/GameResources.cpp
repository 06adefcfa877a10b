/*
 * Holds the one process-wide pointer behind gameResources(); installing another object replaces it
 * without deleting the old one.
 */
#include "game/pool/GameResources.h"

#include <stdexcept>

namespace Tk3D {

namespace {

IGameResources* g_resources = nullptr;

} // namespace

IGameResources& gameResources()
{
    if (!g_resources)
        throw std::logic_error("The game's resources are not installed");
    return *g_resources;
}

void setGameResources(IGameResources* resources)
{
    g_resources = resources;
}

} // namespace Tk3D
