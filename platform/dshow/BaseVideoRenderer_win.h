// The base of a DirectShow video renderer filter: the filter with its one input pin "In", media-type
// negotiation through the renderer's CheckMediaType, GetMediaType and SetMediaType, samples handed
// to DoRenderSample on the streaming thread when their time on the graph's clock has come, and the
// end of the stream reported to the graph as EC_COMPLETE once the last frame's time is over.
//
// The filter is created directly (never through COM registration) with a count of 1 and goes when
// the last reference is released. It reports itself a renderer (IAMFilterMiscFlags), so the graph
// waits for its EC_COMPLETE. Running without a connection reports EC_COMPLETE at once; a failing
// DoRenderSample reports EC_ERRORABORT with its result.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/ComPtr.h"
#include "platform/dshow/MediaType_win.h"

namespace Tk3D::DShow {

class CBaseVideoRenderer;

// The renderer's input pin. It lives inside its filter and counts on the filter's count.
class CRendererInputPin final : public IPin, public IMemInputPin {
public:
    explicit CRendererInputPin(CBaseVideoRenderer& filter) : m_filter(filter) {}
    CRendererInputPin(const CRendererInputPin&) = delete;
    CRendererInputPin& operator=(const CRendererInputPin&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPin. An input pin only receives connections: Connect answers E_UNEXPECTED.
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    // Unconnected: whether the renderer accepts the type. Connected: only the connection's own type,
    // so no upstream filter changes the format in the middle of the stream.
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    // Reports EC_COMPLETE once the last frame's stop time has passed on the graph's clock (the
    // caller waits meanwhile); stopping or flushing first reports nothing.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IMemInputPin. The pin offers the platform's memory allocator.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    // Blocks while the filter is paused and until the sample's start time while it runs; answers
    // VFW_E_WRONG_STATE when stopped, S_FALSE while flushing, VFW_E_SAMPLE_REJECTED_EOS after the
    // end of the stream and VFW_E_TYPE_NOT_ACCEPTED for a sample that carries another media type.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

private:
    friend class CBaseVideoRenderer;

    CBaseVideoRenderer& m_filter;
    // Guarded by the filter's state lock.
    ComPtr<IPin> m_connector;
    CMediaType m_type;
    ComPtr<IMemAllocator> m_allocator;
};

class CBaseVideoRenderer : public IBaseFilter, public IAMFilterMiscFlags {
public:
    CBaseVideoRenderer(const CBaseVideoRenderer&) = delete;
    CBaseVideoRenderer& operator=(const CBaseVideoRenderer&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    // State changes complete at once: always S_OK with the current state.
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;

    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

    IPin* inputPin() { return &m_pin; }

protected:
    explicit CBaseVideoRenderer(const CLSID& classId);
    virtual ~CBaseVideoRenderer();

    // What the renderer decides, on the thread that connects its pin or streams to it (never two
    // at once). CheckMediaType answers S_OK for a type the renderer takes. GetMediaType fills the
    // empty `type` with the offer at `position` (0 first); any other answer ends the offers.
    // SetMediaType makes ready for frames of an accepted type; a failure refuses the connection.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT GetMediaType(int position, AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;

    // Posts an event to the graph the filter is in; nothing outside a graph.
    void notifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

private:
    friend class CRendererInputPin;

    bool stoppedNow();
    HRESULT receive(IMediaSample* sample);
    // Waits while paused, and while running until `streamTime` (relative to the stream's start) on
    // the graph's clock; at once without a time or a clock. VFW_E_WRONG_STATE when stopped,
    // S_FALSE when flushing meanwhile.
    HRESULT waitUntil(std::unique_lock<std::mutex>& lock, std::optional<REFERENCE_TIME> streamTime);
    HRESULT endOfStream();
    void notifyComplete();

    const CLSID m_classId;
    std::atomic<ULONG> m_refs{1};
    CRendererInputPin m_pin;

    // Serialises sample delivery with connecting and disconnecting the pin.
    std::mutex m_streamLock;
    // Guards the members below; never held while the renderer draws or the graph is called.
    std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    FILTER_STATE m_state = State_Stopped;
    REFERENCE_TIME m_streamStart = 0;
    bool m_flushing = false;
    bool m_endOfStream = false;
    bool m_holdingComplete = false;           // the end waits for the last frame's time to pass
    std::optional<REFERENCE_TIME> m_lastStop; // the stop time of the last timed frame drawn
    ComPtr<IReferenceClock> m_clock;
    IFilterGraph* m_graph = nullptr;     // not counted: the graph holds the filter
    IMediaEventSink* m_events = nullptr; // the graph's, likewise
    std::wstring m_name;
};

} // namespace Tk3D::DShow
