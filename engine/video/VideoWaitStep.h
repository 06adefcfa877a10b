// One wait step of video playback: the main thread waits a little for the filter graph's next event
// and looks at the user's input, and learns whether playback ends.
#pragma once

#include <cstdint>
#include <optional>

namespace Tk3D {

// Event codes of the filter graph that end playback: the stream is complete, or it was aborted by
// the user or by an error.
constexpr long kVideoEventComplete = 0x01;
constexpr long kVideoEventUserAbort = 0x02;
constexpr long kVideoEventErrorAbort = 0x03;

bool videoEventEndsPlayback(long code);

// The filter graph's events.
class IVideoEventSource {
public:
    virtual ~IVideoEventSource() = default;
    // Waits up to `timeoutMs` for the next event and returns its code (its parameters are freed),
    // or nothing when none came.
    virtual std::optional<long> nextEvent(uint32_t timeoutMs) = 0;
};

// The user's input that ends playback.
class IVideoSkipInput {
public:
    virtual ~IVideoSkipInput() = default;
    // The window lost the focus or a system key (Alt) was pressed: such a message waits in the
    // thread's queue, which is only looked at.
    virtual bool endMessageWaiting() = 0;
    // Space, Escape or the left mouse button is held down.
    virtual bool skipKeyDown() = 0;
    virtual void sleep(uint32_t ms) = 0;
};

// Waits up to `timeoutMs` for an event and returns true when playback ends: on an ending event, an
// ending message, or a skip key, which ends it only once all the skip keys are released (looked
// at every 10 ms). Without an event source playback goes on.
bool waitVideoStep(IVideoEventSource* events, IVideoSkipInput& input, uint32_t timeoutMs);

} // namespace Tk3D
