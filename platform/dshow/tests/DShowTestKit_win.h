// Helpers for tests that drive a renderer's input pin themselves: the upstream pin, video media
// types and samples from the platform's memory allocator. A test program linked with this kit
// has COM initialised on its main thread, as the game has.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/ComPtr.h"
#include "platform/dshow/MediaType_win.h"

namespace Tk3D::DShow::Testing {

// A pin of another filter (outside the graph) that only tells its direction and its filter: the
// connector of ReceiveConnection.
ComPtr<IPin> stubPin(PIN_DIRECTION direction);

// MEDIATYPE_Video of `subtype` with a video info header of this size (a negative height: rows
// stored top-down) and bit count.
CMediaType videoType(const GUID& subtype, LONG width, LONG height, WORD bitCount);

// Samples of the platform's memory allocator: `count` buffers of `bufferBytes` each.
class CSamplePool {
public:
    CSamplePool(long bufferBytes, long count = 4);
    ~CSamplePool();
    bool ok() const { return m_committed; }

    // A sample holding `bytes`, stamped with a start time (and that + 1) when one is given. Wait
    // until a buffer is free; null when the allocator gives none.
    ComPtr<IMediaSample> sample(std::span<const uint8_t> bytes, std::optional<REFERENCE_TIME> start = {});

private:
    ComPtr<IMemAllocator> m_allocator;
    bool m_committed = false;
};

} // namespace Tk3D::DShow::Testing
