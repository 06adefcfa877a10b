/*
 * Implements a video renderer's input pin: the upstream side connects through ReceiveConnection,
 * settles the allocator and then delivers samples, which go on to the filter's receive. The pin
 * uses the filter's reference count and locks instead of its own. m_stateLock guards the
 * connection, its type, the allocator and the flags; m_streamLock is held as well where the
 * connection changes, and is taken first. Flushing takes only the state lock, so it gets through
 * while a waiting sample holds the stream lock.
 */
#include "platform/dshow/BaseVideoRenderer_win.h"

#include <dshow.h>

#include <cstring>
#include <vector>

#include "platform/dshow/Enumerators_win.h"

namespace Tk3D::DShow {

namespace {

const wchar_t kPinName[] = L"In";

// A renderer offers a handful of types; more positions than this end the offers.
constexpr int kMostOffers = 64;

} // namespace

HRESULT CRendererInputPin::QueryInterface(REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    // Both interfaces derive from IUnknown, so one has to stand for the object's identity: a
    // request for IUnknown gets the IPin pointer each time.
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *out = static_cast<IPin*>(this);
    } else if (riid == IID_IMemInputPin) {
        *out = static_cast<IMemInputPin*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CRendererInputPin::AddRef()
{
    // The count is the filter's, so a reference to the pin alone keeps the filter alive.
    return m_filter.AddRef();
}

ULONG CRendererInputPin::Release()
{
    return m_filter.Release();
}

HRESULT CRendererInputPin::Connect(IPin*, const AM_MEDIA_TYPE*)
{
    // An input pin is connected by the output pin through ReceiveConnection and starts no
    // connection itself.
    return E_UNEXPECTED;
}

HRESULT CRendererInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    if (!connector || !type)
        return E_POINTER;
    // Asked before taking the stream lock, which a waiting sample can hold, and again under both
    // locks, as the state may change in between.
    if (!m_filter.stoppedNow())
        return VFW_E_NOT_STOPPED;
    std::lock_guard streaming(m_filter.m_streamLock);
    {
        std::lock_guard lock(m_filter.m_stateLock);
        if (m_filter.m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        if (m_connector)
            return VFW_E_ALREADY_CONNECTED;
    }
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (FAILED(connector->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    // From here to the final lock the filter's own methods run without m_stateLock; the stream
    // lock still keeps other connects and disconnects out.
    if (m_filter.CheckMediaType(type) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Copied before SetMediaType, so running out of memory here leaves the filter untold. Once
    // SetMediaType has succeeded, no failing step remains, and type and connector change together
    // under the lock.
    CMediaType accepted;
    if (FAILED(accepted.set(*type)))
        return E_OUTOFMEMORY;
    const HRESULT hr = m_filter.SetMediaType(type);
    if (FAILED(hr))
        return hr;
    std::lock_guard lock(m_filter.m_stateLock);
    m_type = std::move(accepted);
    m_connector = ComPtr<IPin>(connector);
    return S_OK;
}

HRESULT CRendererInputPin::Disconnect()
{
    // A sample waiting in a paused filter holds the stream lock: look at the state first.
    if (!m_filter.stoppedNow())
        return VFW_E_NOT_STOPPED;
    std::lock_guard streaming(m_filter.m_streamLock);
    std::lock_guard lock(m_filter.m_stateLock);
    if (m_filter.m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (!m_connector)
        return S_FALSE;
    m_connector.reset();
    m_type.clear();
    m_allocator.reset();
    return S_OK;
}

HRESULT CRendererInputPin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return E_POINTER;
    std::lock_guard lock(m_filter.m_stateLock);
    *pin = m_connector.get();
    if (!*pin)
        return VFW_E_NOT_CONNECTED;
    (*pin)->AddRef();
    return S_OK;
}

HRESULT CRendererInputPin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    *type = AM_MEDIA_TYPE{};
    std::lock_guard lock(m_filter.m_stateLock);
    if (!m_connector)
        return VFW_E_NOT_CONNECTED;
    // copyMediaType frees its target first, so the caller's struct, which may be uninitialised,
    // had to be zeroed above.
    return copyMediaType(*type, m_type.get());
}

HRESULT CRendererInputPin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    info->pFilter = &m_filter;
    m_filter.AddRef();
    info->dir = PINDIR_INPUT;
    lstrcpynW(info->achName, kPinName, MAX_PIN_NAME);
    return S_OK;
}

HRESULT CRendererInputPin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction)
        return E_POINTER;
    *direction = PINDIR_INPUT;
    return S_OK;
}

HRESULT CRendererInputPin::QueryId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kPinName));
    if (!*id)
        return E_OUTOFMEMORY;
    // The size of the array includes the terminator: L"In" is 3 wide characters, so 6 bytes.
    std::memcpy(*id, kPinName, sizeof kPinName);
    return S_OK;
}

HRESULT CRendererInputPin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    {
        std::lock_guard lock(m_filter.m_stateLock);
        // While connected, the connection's type is the only one that passes. Otherwise the filter
        // decides, after this block has let go of the lock.
        if (m_connector)
            return sameMediaType(*type, m_type.get()) ? S_OK : S_FALSE;
    }
    return m_filter.CheckMediaType(type) == S_OK ? S_OK : S_FALSE;
}

HRESULT CRendererInputPin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types)
        return E_POINTER;
    std::vector<CMediaType> offers;
    for (int position = 0; position < kMostOffers; ++position) {
        CMediaType offer;
        // Any answer but S_OK ends the list, so a filter has to offer its types from position 0
        // without gaps.
        if (m_filter.GetMediaType(position, offer.put()) != S_OK)
            break;
        offers.push_back(std::move(offer));
    }
    return createMediaTypeEnumerator(std::move(offers), types);
}

HRESULT CRendererInputPin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

HRESULT CRendererInputPin::EndOfStream()
{
    return m_filter.endOfStream();
}

HRESULT CRendererInputPin::BeginFlush()
{
    std::lock_guard lock(m_filter.m_stateLock);
    m_filter.m_flushing = true;
    // Threads waiting on the condition have to wake to see the flag.
    m_filter.m_stateChanged.notify_all();
    return S_OK;
}

HRESULT CRendererInputPin::EndFlush()
{
    std::lock_guard lock(m_filter.m_stateLock);
    m_filter.m_flushing = false;
    // An end of stream or a last stop time from before the flush must not count for the samples
    // that follow it.
    m_filter.m_endOfStream = false;
    m_filter.m_lastStop.reset();
    return S_OK;
}

HRESULT CRendererInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
    return S_OK;
}

HRESULT CRendererInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    *allocator = nullptr;
    std::lock_guard lock(m_filter.m_stateLock);
    // Made on the first request and kept, so later calls return the same one until NotifyAllocator
    // replaces it or Disconnect drops it.
    if (!m_allocator) {
        const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                            reinterpret_cast<void**>(m_allocator.put()));
        if (FAILED(hr))
            return hr;
    }
    *allocator = m_allocator.get();
    (*allocator)->AddRef();
    return S_OK;
}

HRESULT CRendererInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL)
{
    if (!allocator)
        return E_POINTER;
    std::lock_guard lock(m_filter.m_stateLock);
    m_allocator = ComPtr<IMemAllocator>(allocator);
    return S_OK;
}

HRESULT CRendererInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

HRESULT CRendererInputPin::Receive(IMediaSample* sample)
{
    return m_filter.receive(sample);
}

HRESULT CRendererInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed)
{
    if (!processed || (count > 0 && !samples))
        return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        // S_FALSE, the answer while flushing, ends the batch too, and the refused sample is not
        // counted: if the second of three gets S_FALSE, processed is 1 and S_FALSE is returned.
        if (hr != S_OK)
            break;
        ++*processed;
    }
    return hr;
}

HRESULT CRendererInputPin::ReceiveCanBlock()
{
    // S_OK means yes here: Receive can wait for Run or for a sample's time.
    return S_OK;
}

} // namespace Tk3D::DShow
