/*
 * Forwards debug text to one process-wide callback, and drops it while none is installed.
 */
#include "engine/terrain/TerrainDebug.h"

namespace Tk3D::Terrain {

namespace {
DebugOutput g_debugOutput = nullptr;
}

void setDebugOutput(DebugOutput output)
{
    g_debugOutput = output;
}

void writeDebug(const char* text)
{
    if (g_debugOutput)
        g_debugOutput(text);
}

} // namespace Tk3D::Terrain
