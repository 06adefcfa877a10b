/*
 * Plays a video by building a DirectShow graph, then alternating between a wait for the next event
 * and a present of the newest frame until a wait step reports the end. Frames flow from the source
 * filter, through whatever the graph inserts, into the surface renderer, and the calling thread
 * stretches that renderer's surface onto the back buffer. The renderer's handover object keeps the
 * streaming thread and the showing thread off the surface at the same time. The renderer has to be
 * in the graph before the source's pins are connected, and the control interface is needed both to
 * run the graph and to stop it.
 */
#include "engine/video/VideoTools_win.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/video/VideoName.h"
#include "engine/video/VideoSkipInput_win.h"

namespace Tk3D {

namespace {

// The graph's event queue as the wait step reads it.
class CGraphEvents final : public IVideoEventSource {
public:
    explicit CGraphEvents(IMediaEvent& events) : m_events(events) {}

    std::optional<long> nextEvent(uint32_t timeoutMs) override
    {
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        // A timeout comes back as a failure code, so an answer other than S_OK counts as no event.
        if (m_events.GetEvent(&code, &param1, &param2, static_cast<long>(timeoutMs)) != S_OK)
            return std::nullopt;
        // Event parameters can own memory or references, so they are freed for each event taken,
        // even though just the code is used.
        m_events.FreeEventParams(code, param1, param2);
        return code;
    }

private:
    IMediaEvent& m_events;
};

// The output pins of the graph's filters that are not connected, filter by filter and pin by pin
// in the graph's order. Taken whole before anything connects: connecting changes the graph, and
// an enumeration of a changed graph fails.
std::vector<ComPtr<IPin>> unconnectedOutputPins(IGraphBuilder& graph)
{
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> filterList;
    if (SUCCEEDED(graph.EnumFilters(filterList.put()))) {
        IBaseFilter* filter = nullptr;
        // Next returns a filter that is already referenced; attach takes that reference over
        // without adding another.
        while (filterList->Next(1, &filter, nullptr) == S_OK)
            filters.push_back(ComPtr<IBaseFilter>::attach(filter));
    }
    std::vector<ComPtr<IPin>> pins;
    for (const ComPtr<IBaseFilter>& filter : filters) {
        ComPtr<IEnumPins> pinList;
        if (FAILED(filter->EnumPins(pinList.put())))
            continue;
        IPin* raw = nullptr;
        while (pinList->Next(1, &raw, nullptr) == S_OK) {
            ComPtr<IPin> pin = ComPtr<IPin>::attach(raw);
            PIN_DIRECTION direction = PINDIR_INPUT;
            ComPtr<IPin> peer;
            // ConnectedTo fails on a free pin, so here the failure is the wanted answer.
            if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
                FAILED(pin->ConnectedTo(peer.put())))
                pins.push_back(std::move(pin));
        }
    }
    return pins;
}

} // namespace

JVideoTools::JVideoTools(IDirect3DDevice9* device) : m_device(device) {}

JVideoTools::~JVideoTools() = default;

HRESULT JVideoTools::playVideo(const char* name)
{
    if (!name)
        return E_POINTER;
    const std::optional<std::wstring> wide = widenVideoName(name);
    if (!wide)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    return playVideoFile(wide->c_str());
}

HRESULT JVideoTools::playVideoFile(const wchar_t* name)
{
    ComPtr<IDirect3DSurface9> backBuffer;
    HRESULT hr = m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put());
    if (FAILED(hr))
        return hr;

    CVideoGraph graph;
    // The graph is stopped and released however playback ends.
    struct CRelease {
        // Declared after `graph`, this object is destroyed before it, so the graph is stopped
        // while its pointers are still held.
        CVideoGraph& graph;
        ~CRelease() { releaseVideoGraph(graph); }
    } release{graph};

    hr = buildVideoGraph(name, graph);
    if (FAILED(hr))
        return hr;
    // An override of buildVideoGraph may succeed without setting a renderer, and the loop below
    // dereferences it.
    if (!graph.renderer)
        return E_UNEXPECTED;

    std::optional<CGraphEvents> events;
    if (graph.events)
        events.emplace(*graph.events.get());
    IVideoSkipInput& input = m_skipInput ? *m_skipInput : windowSkipInput();
    while (!waitVideoStep(events ? &*events : nullptr, input, m_waitStepMs))
        showNewestFrame(*graph.renderer.get(), backBuffer.get());
    return S_OK;
}

void JVideoTools::showNewestFrame(CSurfaceRenderer& renderer, IDirect3DSurface9* backBuffer)
{
    CFrameHandover& frames = renderer.handover();
    if (!frames.beginShow())
        return;
    m_device->StretchRect(renderer.surface(), nullptr, backBuffer, nullptr, D3DTEXF_NONE);
    if (beforePresent)
        beforePresent(m_device.get());
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
    // The surface stays claimed through the copy and the present; a frame arriving in that time is
    // dropped, not written under the copy.
    frames.endShow();
}

HRESULT JVideoTools::createGraphWithRenderer(CVideoGraph& graph)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(graph.graph.put()));
    if (FAILED(hr))
        return hr;
    HRESULT created = E_OUTOFMEMORY;
    CSurfaceRenderer* renderer = new (std::nothrow) CSurfaceRenderer(nullptr, &created, m_device.get());
    if (!renderer)
        return E_OUTOFMEMORY;
    // Attached before `created` is looked at, so a renderer whose constructor reported a failure
    // is still released through its reference count.
    graph.renderer = ComPtr<CSurfaceRenderer>::attach(renderer);
    if (FAILED(created)) {
        graph.renderer.reset();
        return created;
    }
    return graph.graph->AddFilter(renderer, L"SURFACERENDERER");
}

HRESULT JVideoTools::runVideoGraph(CVideoGraph& graph)
{
    graph.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(graph.control.put()));
    graph.graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(graph.position.put()));
    graph.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(graph.events.put()));
    // The clock goes in before Run, so that streaming starts on it.
    if (m_clock) {
        ComPtr<IMediaFilter> filter;
        HRESULT hr = graph.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(filter.put()));
        if (SUCCEEDED(hr))
            hr = filter->SetSyncSource(m_clock.get());
        if (FAILED(hr))
            return hr;
    }
    return graph.control->Run();
}

HRESULT JVideoTools::buildVideoGraph(const wchar_t* name, CVideoGraph& graph)
{
    HRESULT hr = createGraphWithRenderer(graph);
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> source;
    hr = graph.graph->AddSourceFilter(name, L"SOURCE", source.put());
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> input;
    hr = graph.renderer->FindPin(L"In", input.put());
    if (FAILED(hr))
        return hr;

    // The video: the first unconnected output pin that connects to the renderer, through
    // whatever splitter and decoder the graph finds.
    for (const ComPtr<IPin>& pin : unconnectedOutputPins(*graph.graph.get())) {
        // Connect may add splitters and decoders to the graph. Their other outputs, such as audio,
        // exist only afterwards, which is why the pins are listed afresh below. The renderer's
        // input takes one connection, so the search stops at the first success.
        if (SUCCEEDED(graph.graph->Connect(pin.get(), input.get())))
            break;
    }
    // Every other stream (audio) goes to the graph's default renderers; those that cannot are left.
    for (const ComPtr<IPin>& pin : unconnectedOutputPins(*graph.graph.get()))
        graph.graph->Render(pin.get());

    return runVideoGraph(graph);
}

void JVideoTools::releaseVideoGraph(CVideoGraph& graph)
{
    if (graph.control) {
        // Leaves once the graph reads as stopped or a call fails. A running graph takes at least
        // two passes: one reads State_Running and calls Stop, a later one reads State_Stopped and
        // breaks. An intermediate state means the change is still under way, so it is asked for
        // again.
        for (;;) {
            OAFilterState state = State_Stopped;
            const HRESULT hr = graph.control->GetState(static_cast<long>(INFINITE), &state);
            if (hr == VFW_S_STATE_INTERMEDIATE)
                continue;
            if (hr == S_OK && state != State_Stopped && SUCCEEDED(graph.control->Stop()))
                continue;
            break;
        }
    }
    // The interfaces got from the graph go first, then the graph, which holds the renderer as one
    // of its filters, and the renderer last.
    graph.control.reset();
    graph.events.reset();
    graph.position.reset();
    graph.graph.reset();
    graph.renderer.reset();
}

} // namespace Tk3D
