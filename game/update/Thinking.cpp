/*
 * Gives the search one bounded slice per call; progress stays in the player between calls.
 */
#include "game/update/Thinking.h"

namespace Tk3D {

bool thinkSlice(IThinkingPlayer& player, IFrameClock& clock)
{
    if (player.commentaryEmpty())
        player.showThinking();
    const uint32_t start = clock.milliseconds();
    do
        player.thinkStep();
    while (!player.searchDone() && clock.milliseconds() - start < kThinkSliceMs);
    return player.searchDone();
}

} // namespace Tk3D
