// The computer player's thinking in the frame: its search runs in slices of about a third of a
// second of wall-clock time, so the game keeps drawing frames while it thinks.
#pragma once

#include <cstdint>

#include "game/update/FrameClock.h"

namespace Tk3D {

// A slice runs search steps until the clock shows this many milliseconds since its start.
constexpr uint32_t kThinkSliceMs = 333;

// The computer player's search as the frame drives it.
class IThinkingPlayer {
public:
    virtual ~IThinkingPlayer() = default;
    // Whether the commentary has no line queued.
    virtual bool commentaryEmpty() const = 0;
    // Shows the commentary "thinking" with the player's name.
    virtual void showThinking() = 0;
    // One step of the search.
    virtual void thinkStep() = 0;
    // Whether the search is complete (its chosen shot is ready).
    virtual bool searchDone() const = 0;
};

// One frame's thinking: "thinking" is shown when the commentary is empty; then search steps run,
// at least one, until the search is done or kThinkSliceMs have passed (the time is checked after
// each step, an unsigned difference of the clock's milliseconds). Returns whether the search is
// done: the player then starts its cue animation.
bool thinkSlice(IThinkingPlayer& player, IFrameClock& clock);

// The cue offset the computer player's cue animation pulls back to first: 0.25 for a shot whose cue
// offset is below 0.25, else none.
inline float pullBackFor(float cueOffset)
{
    return cueOffset < 0.25f ? 0.25f : 0.0f;
}

} // namespace Tk3D
