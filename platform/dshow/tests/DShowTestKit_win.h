// Helpers for tests that drive a renderer's input pin themselves: the upstream pin, video media
// types, samples from the platform's memory allocator and a reference clock the test sets. A test
// program linked with this kit has COM initialised on its main thread, as the game has.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

#include "engine/core/ComObject_win.h"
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

// A reference clock for a graph's IMediaFilter::SetSyncSource that stands still at the time the
// test sets: a frame's time comes when the test says so, however slowly the machine runs. A
// renderer that waits for a time reads the clock again and again; the reads are counted, so that
// a test sees it read a new time and go on waiting (it reads once more) without a window of wall
// time. Or the clock runs while a condition of the test holds (runWhile), for a stream that
// plays at the pace of what the test waits for. Only GetTime: it offers no advise.
class CTestClock final : public CComObject<IReferenceClock, IID_IReferenceClock> {
public:
    static ComPtr<CTestClock> create(REFERENCE_TIME time = 0);

    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) override;
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

    // Sets the time; answers how many reads came before, all of which saw an earlier time.
    uint64_t set(REFERENCE_TIME time);
    REFERENCE_TIME now();
    // Waits until the clock has been read `count` times after `before` (an answer of set); false
    // when that has not happened within `limit`.
    bool waitForReads(uint64_t before, uint64_t count, std::chrono::milliseconds limit);
    // From now on, each read at which `runs` answers true moves the time on by the wall time since
    // the read before, but never by more than `longestStep` (so that one read never passes two
    // frames). `runs` is called under the clock's lock, on the reading thread.
    void runWhile(std::function<bool()> runs, std::chrono::milliseconds longestStep);

private:
    explicit CTestClock(REFERENCE_TIME time) : m_time(time) {}

    std::mutex m_lock;
    std::condition_variable m_read;
    REFERENCE_TIME m_time;
    uint64_t m_reads = 0;
    std::function<bool()> m_runs;
    std::chrono::steady_clock::duration m_longestStep{};
    std::chrono::steady_clock::time_point m_lastRead;
};

} // namespace Tk3D::DShow::Testing
