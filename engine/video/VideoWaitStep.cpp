#include "engine/video/VideoWaitStep.h"

namespace Tk3D {

bool videoEventEndsPlayback(long code)
{
    return code == kVideoEventComplete || code == kVideoEventUserAbort || code == kVideoEventErrorAbort;
}

bool waitVideoStep(IVideoEventSource* events, IVideoSkipInput& input, uint32_t timeoutMs)
{
    if (!events)
        return false;
    bool ends = false;
    if (const std::optional<long> code = events->nextEvent(timeoutMs))
        ends = videoEventEndsPlayback(*code);
    if (input.endMessageWaiting())
        ends = true;
    if (input.skipKeyDown()) {
        // The key that skipped the video must not reach what comes after it.
        while (input.skipKeyDown())
            input.sleep(10);
        return true;
    }
    return ends;
}

} // namespace Tk3D
