/*
 * Draws the scene group first, so that with debugStats set the two text lines, frame times and
 * render counters, land on top; then the counters restart.
 */
#include "engine/core/RenderStats.h"
#include "game/pool/World.h"

namespace Tk3D {

void JWorld::render(bool soundFlag, IRenderContext* context)
{
    JGroup::render(soundFlag, context);
    if (!debugStats)
        return;
    drawText(0, 0, kStatsTextColour, effects().frameTimesText().c_str());
    drawText(0, 20, kStatsTextColour, formatRenderStats().c_str());
    renderStats().reset();
}

void JWorld::drawText(int32_t x, int32_t y, uint32_t colour, const char* text)
{
    effects().drawText(x, y, colour, text);
}

} // namespace Tk3D
