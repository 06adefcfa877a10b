/*
 * Paces video samples against the graph's clock and tells the graph when the stream is over. Stop,
 * Pause and Run switch the state, while receive and endOfStream sleep in waitUntil, which gives up
 * m_stateLock as it waits so that a state change can get in and wake it. The receive path takes
 * m_streamLock before m_stateLock, and code that needs both has to keep that order. Events and
 * DoRenderSample are called without m_stateLock, since either may lead back into the filter.
 */
#include "platform/dshow/BaseVideoRenderer_win.h"

#include <dshow.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/dshow/Enumerators_win.h"

namespace Tk3D::DShow {

namespace {

const wchar_t kPinId[] = L"In";

// Waits while running are cut into slices, so that a clock that runs apart from the system's
// is looked at again.
constexpr REFERENCE_TIME kLongestWait = 50 * 10000; // 50 ms in 100 ns units

} // namespace

CBaseVideoRenderer::CBaseVideoRenderer(const CLSID& classId) : m_classId(classId), m_pin(*this) {}

CBaseVideoRenderer::~CBaseVideoRenderer() = default;

HRESULT CBaseVideoRenderer::QueryInterface(REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    // The first three are bases of IBaseFilter, so one pointer serves them all. IUnknown is a base
    // twice, once through each interface, and COM identity requires the same pointer for every
    // query.
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
        *out = static_cast<IBaseFilter*>(this);
    } else if (riid == IID_IAMFilterMiscFlags) {
        *out = static_cast<IAMFilterMiscFlags*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CBaseVideoRenderer::AddRef()
{
    return ++m_refs;
}

ULONG CBaseVideoRenderer::Release()
{
    // Kept in a local because the member is gone after the delete.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CBaseVideoRenderer::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = m_classId;
    return S_OK;
}

HRESULT CBaseVideoRenderer::Stop()
{
    std::lock_guard lock(m_stateLock);
    m_state = State_Stopped;
    m_endOfStream = false;
    // A stop time left from this run would hold back the end of a later stream that has no timed
    // samples.
    m_lastStop.reset();
    // Wakes a sample or a stream end asleep in waitUntil, which then gives up with
    // VFW_E_WRONG_STATE.
    m_stateChanged.notify_all();
    return S_OK;
}

HRESULT CBaseVideoRenderer::Pause()
{
    std::lock_guard lock(m_stateLock);
    if (m_state == State_Stopped)
        m_endOfStream = false;
    m_state = State_Paused;
    m_stateChanged.notify_all();
    return S_OK;
}

HRESULT CBaseVideoRenderer::Run(REFERENCE_TIME start)
{
    bool complete = false;
    {
        std::lock_guard lock(m_stateLock);
        if (m_state == State_Stopped)
            m_endOfStream = false;
        m_state = State_Running;
        // The clock time at which stream time 0 falls; waitUntil adds it to the sample's time.
        m_streamStart = start;
        // Nothing will come: the stream is over already (and its end is not being held back
        // until the last frame's time is over), or there is none.
        complete = (m_endOfStream && !m_holdingComplete) || !m_pin.m_connector;
        m_stateChanged.notify_all();
    }
    // Done after the lock is released, because notifyEvent takes m_stateLock itself and std::mutex
    // is not recursive.
    if (complete)
        notifyComplete();
    return S_OK;
}

HRESULT CBaseVideoRenderer::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    std::lock_guard lock(m_stateLock);
    *state = m_state;
    return S_OK;
}

HRESULT CBaseVideoRenderer::SetSyncSource(IReferenceClock* clock)
{
    std::lock_guard lock(m_stateLock);
    m_clock = ComPtr<IReferenceClock>(clock);
    return S_OK;
}

HRESULT CBaseVideoRenderer::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    std::lock_guard lock(m_stateLock);
    *clock = m_clock.get();
    if (*clock)
        (*clock)->AddRef();
    return S_OK;
}

HRESULT CBaseVideoRenderer::EnumPins(IEnumPins** pins)
{
    return createPinEnumerator({ComPtr<IPin>(&m_pin)}, pins);
}

HRESULT CBaseVideoRenderer::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    if (lstrcmpW(id, kPinId) != 0) {
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    *pin = &m_pin;
    m_pin.AddRef();
    return S_OK;
}

HRESULT CBaseVideoRenderer::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    std::lock_guard lock(m_stateLock);
    lstrcpynW(info->achName, m_name.c_str(), MAX_FILTER_NAME);
    info->pGraph = m_graph;
    // The caller gets a counted reference, although the filter itself holds none.
    if (m_graph)
        m_graph->AddRef();
    return S_OK;
}

HRESULT CBaseVideoRenderer::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    IMediaEventSink* events = nullptr;
    // The graph outlives the filter's membership; holding a reference would keep both alive.
    if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&events))) && events)
        events->Release();
    std::lock_guard lock(m_stateLock);
    m_graph = graph;
    m_events = graph ? events : nullptr;
    m_name = graph && name ? name : L"";
    return S_OK;
}

HRESULT CBaseVideoRenderer::QueryVendorInfo(LPWSTR* info)
{
    return E_NOTIMPL;
}

ULONG CBaseVideoRenderer::GetMiscFlags()
{
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

void CBaseVideoRenderer::notifyEvent(long code, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* events = nullptr;
    {
        std::lock_guard lock(m_stateLock);
        events = m_events;
    }
    // Outside the lock: the graph may be changing the filter's state meanwhile.
    if (events)
        events->Notify(code, param1, param2);
}

void CBaseVideoRenderer::notifyComplete()
{
    // With two interface bases, the cast chooses the IBaseFilter address before the type is lost
    // in the integer.
    notifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

HRESULT CBaseVideoRenderer::endOfStream()
{
    std::unique_lock lock(m_stateLock);
    if (!m_pin.m_connector)
        return VFW_E_NOT_CONNECTED;
    if (m_state == State_Stopped || m_flushing)
        return S_OK;
    m_endOfStream = true;
    if (m_state != State_Running)
        return S_OK; // a paused filter reports it when it runs
    // The last frame stays on screen for its whole time before the graph learns of the end.
    m_holdingComplete = true;
    const HRESULT waited = waitUntil(lock, m_lastStop);
    m_holdingComplete = false;
    // A Stop followed by a Run can pass before this thread wakes; the wait can then still end with
    // S_OK, but m_endOfStream has been cleared and the old end is not reported.
    const bool complete = waited == S_OK && m_endOfStream;
    lock.unlock();
    if (complete)
        notifyComplete();
    return S_OK;
}

bool CBaseVideoRenderer::stoppedNow()
{
    std::lock_guard lock(m_stateLock);
    return m_state == State_Stopped;
}

// Needs the lock held on entry and holds it again on return. Every wake starts the checks over,
// since the state and m_streamStart may both have changed: a Run after a pause can move the due
// time.
HRESULT CBaseVideoRenderer::waitUntil(std::unique_lock<std::mutex>& lock, std::optional<REFERENCE_TIME> streamTime)
{
    for (;;) {
        if (m_state == State_Stopped)
            return VFW_E_WRONG_STATE;
        if (m_flushing)
            return S_FALSE;
        if (m_state == State_Paused) {
            m_stateChanged.wait(lock);
            continue;
        }
        REFERENCE_TIME now = 0;
        if (!streamTime || !m_clock || FAILED(m_clock->GetTime(&now)))
            return S_OK;
        const REFERENCE_TIME due = m_streamStart + *streamTime;
        if (now >= due)
            return S_OK;
        const REFERENCE_TIME wait = std::min(due - now, kLongestWait);
        // Ten units make a microsecond. With 200 ms left, wait is 500000 and the sleep 50001
        // microseconds; with 5 units left the division gives 0, and the added 1 keeps the loop
        // from spinning.
        m_stateChanged.wait_for(lock, std::chrono::microseconds(wait / 10 + 1));
    }
}

HRESULT CBaseVideoRenderer::receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    // Held through the drawing too, so samples are drawn one at a time.
    std::lock_guard streaming(m_streamLock);
    {
        std::unique_lock lock(m_stateLock);
        if (!m_pin.m_connector)
            return VFW_E_NOT_CONNECTED;
        if (m_state == State_Stopped)
            return VFW_E_WRONG_STATE;
        if (m_flushing)
            return S_FALSE;
        if (m_endOfStream)
            return VFW_E_SAMPLE_REJECTED_EOS;
        // The type handed out is a copy that the caller has to free, so it is deleted before the
        // result of the comparison is acted on.
        AM_MEDIA_TYPE* carried = nullptr;
        if (sample->GetMediaType(&carried) == S_OK && carried) {
            const bool same = sameMediaType(*carried, m_pin.m_type.get());
            deleteMediaType(carried);
            if (!same)
                return VFW_E_TYPE_NOT_ACCEPTED;
        }
        REFERENCE_TIME start = 0, stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        // A sample without a time still waits out a pause, then is drawn at once.
        const HRESULT hr = waitUntil(lock, timed ? std::optional(start) : std::nullopt);
        if (hr != S_OK)
            return hr;
        // Never earlier than the start: with start 400000 and stop 0 the value is 400000.
        if (timed)
            m_lastStop = std::max(stop, start);
    }
    const HRESULT hr = DoRenderSample(sample);
    if (FAILED(hr))
        notifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

} // namespace Tk3D::DShow
