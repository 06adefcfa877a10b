/*
 * Gives a test the objects that surround a renderer's input pin, all handed out as ComPtr or by
 * value. A stub pin carries a stub filter of its own, and the two only answer questions about
 * themselves. The sample pool has to set up and commit its allocator in the constructor before it
 * can give a sample. The clock is shared by two threads: the one that reads it through GetTime and
 * the test's, which sets it or waits; one mutex guards its time, its read count and its pacing.
 */
#include "platform/dshow/tests/DShowTestKit_win.h"

#include <algorithm>
#include <cstring>

#include "engine/core/ComObject_win.h"
#include "engine/core/tests/ComForTests_win.h"

namespace Tk3D::DShow::Testing {

namespace {

// The filter a stub pin belongs to: the graph asks a connected pin's peer for its filter.
class CStubFilter final : public CComObject<IBaseFilter, IID_IBaseFilter> {
public:
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Pause() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return S_OK; }
    // Reports stopped whatever was called before, as Run, Pause and Stop keep no state.
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override
    {
        *state = State_Stopped;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override
    {
        *clock = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin**) override { return VFW_E_NOT_FOUND; }
    // The cleared info has a null pGraph, so the caller gets no graph reference to release.
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override
    {
        *info = FILTER_INFO{};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }
};

// Every connection attempt on the pin itself is declined, while flushes, segments and end of
// stream succeed without effect. A renderer can thus take it as a peer, but no data flows through
// it.
class CStubPin final : public CComObject<IPin, IID_IPin> {
public:
    explicit CStubPin(PIN_DIRECTION direction) : m_direction(direction) {}

    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Disconnect() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override
    {
        *pin = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override
    {
        *info = PIN_INFO{};
        info->pFilter = m_filter.get();
        // By COM rules the caller releases pFilter. Without this AddRef that release would use up
        // the reference that m_filter holds.
        info->pFilter->AddRef();
        info->dir = m_direction;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override
    {
        *direction = m_direction;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

private:
    const PIN_DIRECTION m_direction;
    // The pin keeps its filter alive. The filter has no pointer back, so the two form no reference
    // cycle.
    ComPtr<IBaseFilter> m_filter = ComPtr<IBaseFilter>::attach(new CStubFilter);
};

} // namespace

ComPtr<IPin> stubPin(PIN_DIRECTION direction)
{
    return ComPtr<IPin>::attach(new CStubPin(direction));
}

// The height goes into the header with its sign, and the compression is BI_RGB whatever the
// subtype. Fields not set here, such as biSizeImage and lSampleSize, stay zero.
CMediaType videoType(const GUID& subtype, LONG width, LONG height, WORD bitCount)
{
    VIDEOINFOHEADER info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitCount;
    info.bmiHeader.biCompression = BI_RGB;
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.bFixedSizeSamples = TRUE;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof info;
    // The format block is the local `info`, so `type` must not be used after this function ends;
    // `owned` is what goes out.
    type.pbFormat = reinterpret_cast<BYTE*>(&info);
    CMediaType owned;
    owned.set(type);
    return owned;
}

// A failure at any step leaves m_committed false: ok() then answers false and sample() gives null.
// COM must be initialised on the calling thread.
CSamplePool::CSamplePool(long bufferBytes, long count)
{
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                reinterpret_cast<void**>(m_allocator.put()))))
        return;
    // The order is buffer count, buffer size, alignment, prefix: 4 buffers of 1000 bytes give {4,
    // 1000, 1, 0}. The properties are set first because a committed allocator refuses to change
    // them.
    ALLOCATOR_PROPERTIES wanted{count, bufferBytes, 1, 0}, actual{};
    m_committed = SUCCEEDED(m_allocator->SetProperties(&wanted, &actual)) && SUCCEEDED(m_allocator->Commit());
}

CSamplePool::~CSamplePool()
{
    if (m_committed)
        m_allocator->Decommit();
}

ComPtr<IMediaSample> CSamplePool::sample(std::span<const uint8_t> bytes, std::optional<REFERENCE_TIME> start)
{
    IMediaSample* raw = nullptr;
    // With no flags GetBuffer blocks while all buffers are out. In a pool of 4, a fifth call waits
    // until one of the four samples is released, so a thread that holds them all itself waits
    // forever.
    if (!m_committed || FAILED(m_allocator->GetBuffer(&raw, nullptr, nullptr, 0)) || !raw)
        return {};
    // Takes over the reference from GetBuffer, so the early return below gives the buffer back to
    // the pool.
    ComPtr<IMediaSample> sample = ComPtr<IMediaSample>::attach(raw);
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || static_cast<long>(bytes.size()) > sample->GetSize())
        return {};
    std::memcpy(data, bytes.data(), bytes.size());
    // The buffer may be larger than `bytes`; the receiver must see only the part that was filled.
    sample->SetActualDataLength(static_cast<long>(bytes.size()));
    if (start) {
        REFERENCE_TIME begin = *start, end = *start + 1;
        sample->SetTime(&begin, &end);
    }
    return sample;
}

ComPtr<CTestClock> CTestClock::create(REFERENCE_TIME time)
{
    return ComPtr<CTestClock>::attach(new CTestClock(time));
}

HRESULT CTestClock::GetTime(REFERENCE_TIME* time)
{
    if (!time)
        return E_POINTER;
    {
        std::lock_guard lock(m_lock);
        const auto now = std::chrono::steady_clock::now();
        // Without a condition, or while it answers false, the time stands still. The condition
        // must not call back into the clock, whose mutex is already held here and is not
        // recursive.
        if (m_runs && m_runs()) {
            // With a longest step of 10 ms, a read 3 ms after the last one adds 30,000 units of
            // 100 ns, and a read 50 ms after it adds 100,000.
            const auto step = std::min(now - m_lastRead, m_longestStep);
            m_time += std::chrono::duration_cast<std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10000000>>>(step)
                          .count();
        }
        // Moves on even while the clock stands still, so that wall time spent halted is not added
        // once it runs again.
        m_lastRead = now;
        *time = m_time;
        ++m_reads;
    }
    // Notifies after the lock is released, so a woken waiter can take it at once.
    m_read.notify_all();
    return S_OK;
}

uint64_t CTestClock::set(REFERENCE_TIME time)
{
    std::lock_guard lock(m_lock);
    m_time = time;
    // Taken under the same lock as the change: each read counted after this number sees the new
    // time or a later set.
    return m_reads;
}

// Neither counts as a read nor moves a running clock on.
REFERENCE_TIME CTestClock::now()
{
    std::lock_guard lock(m_lock);
    return m_time;
}

void CTestClock::runWhile(std::function<bool()> runs, std::chrono::milliseconds longestStep)
{
    std::lock_guard lock(m_lock);
    m_runs = std::move(runs);
    m_longestStep = longestStep;
    // Starts the measure here; otherwise the first read would also count the time before this
    // call.
    m_lastRead = std::chrono::steady_clock::now();
}

bool CTestClock::waitForReads(uint64_t before, uint64_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_lock);
    // Reads that came before the wait count too. If set answered 7 and `count` is 2, this waits
    // for read 9: read 8 got the new time, and read 9 shows that the reader came back.
    return m_read.wait_for(lock, limit, [&] { return m_reads >= before + count; });
}

} // namespace Tk3D::DShow::Testing
