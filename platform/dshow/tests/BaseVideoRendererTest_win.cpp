/*
 * Tests the base video renderer through a small subclass that records what it is told to draw. The
 * BaseVideoRenderer tests call the filter and its pin directly; the RendererInGraph tests put the
 * filter in a real filter graph, connect a stub output pin and push samples into the pin by hand.
 * Where timing matters, the graph runs on a clock the test sets, and counted clock reads show that
 * a thread is waiting. Such a test sets the clock before Run, because stream times are reckoned
 * from the start that Run receives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "platform/dshow/BaseVideoRenderer_win.h"
#include "platform/dshow/tests/DShowTestKit_win.h"
#include "tests/support/Eventually.h"

namespace Tk3D::DShow {
namespace {

using Testing::CSamplePool;
using Testing::CTestClock;
using Tk3D::Testing::kHungWaitLimit;
using Testing::stubPin;
using Testing::videoType;

const CLSID kTestRendererId = {0x5c1e3f0a, 0x2b7d, 0x4e21, {0x9a, 0x41, 0x0d, 0x6f, 0x11, 0x7b, 0x3c, 0x58}};

// Takes RGB32 video, offers RGB32 then RGB24, and records the first byte of each sample drawn.
class CRecordingRenderer final : public CBaseVideoRenderer {
public:
    CRecordingRenderer() : CBaseVideoRenderer(kTestRendererId) {}

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override
    {
        // RGB24 is offered by GetMediaType but refused here, which lets the tests tell an offered
        // type from an accepted one.
        return type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_RGB32 ? S_OK : E_FAIL;
    }
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* type) override
    {
        // The error for position 2 is what ends the pin's listing after two offers.
        if (position < 0 || position > 1)
            return E_UNEXPECTED;
        // Filling in two GUIDs is enough, since the pin passes a type that CMediaType::put has
        // just zeroed.
        type->majortype = MEDIATYPE_Video;
        type->subtype = position == 0 ? MEDIASUBTYPE_RGB32 : MEDIASUBTYPE_RGB24;
        return S_OK;
    }
    HRESULT SetMediaType(const AM_MEDIA_TYPE*) override
    {
        // Counted even when setResult is a failure, so the tests can see whether a connection
        // attempt got this far.
        ++typesSet;
        return setResult;
    }
    // The stream's start on the graph's clock, as the graph gives it.
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override
    {
        // setStreamTime adds its offset to this value, so it is meaningful only after a Run. With
        // a start of 10100000 and an offset of 2999999, the clock is set to 13099999.
        streamStart = start;
        return CBaseVideoRenderer::Run(start);
    }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Samples may arrive on a std::async thread while the test thread reads the list through
        // drawn().
        std::lock_guard lock(m_lock);
        // Recorded before the result is returned, so a draw that is made to fail still shows up in
        // the list.
        m_drawn.push_back(data[0]);
        return renderResult;
    }

    std::vector<uint8_t> drawn()
    {
        std::lock_guard lock(m_lock);
        return m_drawn;
    }

    std::atomic<int> typesSet{0};
    std::atomic<REFERENCE_TIME> streamStart{0};
    // Needs no atomic: ReceiveConnection calls SetMediaType on the caller's own thread.
    HRESULT setResult = S_OK;
    std::atomic<HRESULT> renderResult{S_OK};

private:
    std::mutex m_lock;
    std::vector<uint8_t> m_drawn;
};

ComPtr<CRecordingRenderer> newRenderer()
{
    return ComPtr<CRecordingRenderer>::attach(new CRecordingRenderer);
}

ComPtr<IMemInputPin> memInput(IPin* pin)
{
    ComPtr<IMemInputPin> input;
    // The result is not checked here; if the query fails, callers find an empty pointer.
    pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(input.put()));
    return input;
}

const uint8_t kFrame[16] = {7};


class BaseVideoRenderer : public testing::Test {};

TEST_F(BaseVideoRenderer, FilterAndPinFaces)
{
    ComPtr<CRecordingRenderer> renderer = newRenderer();
    for (const IID* iid : {&IID_IUnknown, &IID_IPersist, &IID_IMediaFilter, &IID_IBaseFilter}) {
        ComPtr<IUnknown> face;
        EXPECT_EQ(renderer->QueryInterface(*iid, reinterpret_cast<void**>(face.put())), S_OK);
    }
    ComPtr<IAMFilterMiscFlags> flags;
    ASSERT_EQ(renderer->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(flags.put())), S_OK);
    EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_RENDERER));
    CLSID id{};
    EXPECT_EQ(renderer->GetClassID(&id), S_OK);
    EXPECT_EQ(id, kTestRendererId);

    ComPtr<IPin> pin, none;
    ASSERT_EQ(renderer->FindPin(L"In", pin.put()), S_OK);
    EXPECT_EQ(renderer->FindPin(L"Out", none.put()), VFW_E_NOT_FOUND);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_TRUE(memInput(pin.get()));

    // The pin lives on the filter's count.
    const ULONG before = renderer->AddRef() - 1;
    renderer->Release();
    pin->AddRef();
    // The probe adds a reference and subtracts it again. If the count was 3, the pin's AddRef
    // makes it 4, the probe returns 5, and 5 - 1 is the expected 3 + 1.
    EXPECT_EQ(renderer->AddRef() - 1, before + 1);
    renderer->Release();
    pin->Release();

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(renderer->EnumPins(pins.put()), S_OK);
    IPin* listed[2] = {};
    ULONG fetched = 0;
    // Asking for two when there is one pin gives S_FALSE with one slot filled, and that slot
    // carries a reference to release.
    EXPECT_EQ(pins->Next(2, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(listed[0], pin.get());
    listed[0]->Release();

    PIN_INFO info{};
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.dir, PINDIR_INPUT);
    EXPECT_STREQ(info.achName, L"In");
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(renderer.get()));
    // QueryPinInfo added a reference to the filter for the caller.
    info.pFilter->Release();
    LPWSTR pinId = nullptr;
    ASSERT_EQ(pin->QueryId(&pinId), S_OK);
    EXPECT_STREQ(pinId, L"In");
    CoTaskMemFree(pinId);
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    EXPECT_EQ(pin->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT);
}

TEST_F(BaseVideoRenderer, MediaTypeNegotiation)
{
    ComPtr<CRecordingRenderer> renderer = newRenderer();
    IPin* pin = renderer->inputPin();

    // The offers, in order.
    ComPtr<IEnumMediaTypes> offers;
    ASSERT_EQ(pin->EnumMediaTypes(offers.put()), S_OK);
    AM_MEDIA_TYPE* types[3] = {};
    ULONG fetched = 0;
    // Three slots for two offers, so the end of the list is seen in the same call.
    EXPECT_EQ(offers->Next(3, types, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(types[0]->subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(types[1]->subtype, MEDIASUBTYPE_RGB24);
    // Each type is a separate task-memory copy, so both the struct and its contents have to be
    // freed.
    deleteMediaType(types[0]);
    deleteMediaType(types[1]);

    const CMediaType rgb32 = videoType(MEDIASUBTYPE_RGB32, 4, 4, 32);
    const CMediaType rgb24 = videoType(MEDIASUBTYPE_RGB24, 4, 4, 24);
    const ComPtr<IPin> upstream = stubPin(PINDIR_OUTPUT);
    EXPECT_EQ(pin->Connect(upstream.get(), &rgb32.get()), E_UNEXPECTED);
    EXPECT_EQ(pin->ReceiveConnection(nullptr, &rgb32.get()), E_POINTER);
    EXPECT_EQ(pin->ReceiveConnection(stubPin(PINDIR_INPUT).get(), &rgb32.get()), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(pin->ReceiveConnection(upstream.get(), &rgb24.get()), VFW_E_TYPE_NOT_ACCEPTED);
    // None of the refused attempts may reach SetMediaType: the null connector, the wrong direction
    // and the wrong type are all caught before it.
    EXPECT_EQ(renderer->typesSet, 0);
    // Now the type is acceptable but the filter fails to take it; the pin has to pass that result
    // on and stay unconnected.
    renderer->setResult = E_OUTOFMEMORY;
    EXPECT_EQ(pin->ReceiveConnection(upstream.get(), &rgb32.get()), E_OUTOFMEMORY);
    ComPtr<IPin> peer;
    EXPECT_EQ(pin->ConnectedTo(peer.put()), VFW_E_NOT_CONNECTED);
    // Still unconnected, so CheckMediaType decides rather than a comparison with a connected type.
    EXPECT_EQ(pin->QueryAccept(&rgb32.get()), S_OK);
    EXPECT_EQ(pin->QueryAccept(&rgb24.get()), S_FALSE);

    renderer->setResult = S_OK;
    ASSERT_EQ(pin->ReceiveConnection(upstream.get(), &rgb32.get()), S_OK);
    // One call from the attempt that failed and one from this success.
    EXPECT_EQ(renderer->typesSet, 2);
    ASSERT_EQ(pin->ConnectedTo(peer.put()), S_OK);
    EXPECT_EQ(peer.get(), upstream.get());
    CMediaType connected;
    ASSERT_EQ(pin->ConnectionMediaType(connected.put()), S_OK);
    EXPECT_TRUE(sameMediaType(connected.get(), rgb32.get()));
    EXPECT_EQ(pin->ReceiveConnection(upstream.get(), &rgb32.get()), VFW_E_ALREADY_CONNECTED);
    // Connected, only the connection's own type: no change of format in mid-stream.
    EXPECT_EQ(pin->QueryAccept(&rgb32.get()), S_OK);
    // This is RGB32 too and would pass CheckMediaType; it is refused because it differs from the
    // connected type.
    EXPECT_EQ(pin->QueryAccept(&videoType(MEDIASUBTYPE_RGB32, 8, 4, 32).get()), S_FALSE);

    ASSERT_EQ(renderer->Pause(), S_OK);
    // Paused is not stopped: the connection may go only after Stop.
    EXPECT_EQ(pin->Disconnect(), VFW_E_NOT_STOPPED);
    ASSERT_EQ(renderer->Stop(), S_OK);
    EXPECT_EQ(pin->Disconnect(), S_OK);
    // A second Disconnect is no error, but S_FALSE says there was nothing to undo.
    EXPECT_EQ(pin->Disconnect(), S_FALSE);
    EXPECT_EQ(pin->ConnectedTo(peer.put()), VFW_E_NOT_CONNECTED);
}

// The renderer in a real filter graph, fed through its pin.
class RendererInGraph : public BaseVideoRenderer {
protected:
    void SetUp() override
    {
        BaseVideoRenderer::SetUp();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(graph.put())),
                  S_OK);
        // The results of these two queries are covered by the check of both pointers that follows.
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.put()));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.put()));
        ASSERT_TRUE(control && events);
        ASSERT_EQ(graph->AddFilter(renderer.get(), L"renderer"), S_OK);
        input = memInput(renderer->inputPin());
        // 16 bytes hold a frame of 2 by 2 pixels at 4 bytes each, matching the type connect() uses
        // and the array in frame().
        samples.emplace(16);
        ASSERT_TRUE(input && samples->ok());
    }
    void TearDown() override
    {
        // Null when SetUp gave up before getting it. Stopping here keeps a test that ended early
        // from leaving the graph running.
        if (control)
            control->Stop();
    }

    // The graph's clock becomes one the test sets (at 1 s until then).
    void useTestClock()
    {
        // Reference time counts units of 100 ns, so 10000000 is one second.
        clock = CTestClock::create(10000000);
        ComPtr<IMediaFilter> filter;
        ASSERT_EQ(graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(filter.put())), S_OK);
        ASSERT_EQ(filter->SetSyncSource(clock.get()), S_OK);
    }
    // Sets the test's clock to `streamTime` after the stream's start; answers the reads before.
    uint64_t setStreamTime(REFERENCE_TIME streamTime) { return clock->set(renderer->streamStart + streamTime); }
    // True once a thread waiting for a time has read the clock twice after `before`: the first
    // read saw the time set, and the thread went on waiting.
    bool stillWaitsAfter(uint64_t before) { return clock->waitForReads(before, 2, kHungWaitLimit); }

    void connect()
    {
        // Connects the pin directly, without the graph: the stub stands in for a source, and the
        // test itself delivers the samples.
        ASSERT_EQ(renderer->inputPin()->ReceiveConnection(upstream.get(),
                                                          &videoType(MEDIASUBTYPE_RGB32, 2, 2, 32).get()),
                  S_OK);
    }
    // Waits up to `timeoutMs` for the event `code`, skipping others (clock changes and such); its
    // code and first parameter, or 0 when it does not come in time. (After the last queued event
    // the graph's GetEvent may answer E_ABORT at once: the wait goes on to the deadline.)
    long awaitEvent(long code, LONG_PTR* param1 = nullptr,
                    DWORD timeoutMs = std::chrono::milliseconds(kHungWaitLimit).count())
    {
        const DWORD begin = GetTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it is 32 ms. The condition also keeps the remaining time passed to GetEvent from going
        // below zero.
        for (DWORD spent = 0; spent <= timeoutMs; spent = GetTickCount() - begin) {
            long got = 0;
            LONG_PTR p1 = 0, p2 = 0;
            if (events->GetEvent(&got, &p1, &p2, static_cast<long>(timeoutMs - spent)) != S_OK)
                continue;
            // Frees whatever the event's parameters own, for skipped events too. A parameter
            // returned to the caller is therefore usable only as a plain number, such as the
            // HRESULT of EC_ERRORABORT, not as a pointer.
            events->FreeEventParams(got, p1, p2);
            if (got == code) {
                if (param1)
                    *param1 = p1;
                return got;
            }
        }
        return 0;
    }
    ComPtr<IMediaSample> frame(uint8_t first, std::optional<REFERENCE_TIME> start = {})
    {
        // The first byte identifies the frame in drawn(); the rest are zero.
        uint8_t bytes[16] = {first};
        return samples->sample(bytes, start);
    }

    // Members are destroyed in reverse order, so this reference to the renderer is let go after
    // the graph's.
    ComPtr<CRecordingRenderer> renderer = newRenderer();
    ComPtr<CTestClock> clock;
    ComPtr<IPin> upstream = stubPin(PINDIR_OUTPUT);
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<IMemInputPin> input;
    std::optional<CSamplePool> samples; // after COM is initialised
};

TEST_F(RendererInGraph, JoinsTheGraph)
{
    FILTER_INFO info{};
    ASSERT_EQ(renderer->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"renderer");
    ASSERT_NE(info.pGraph, nullptr);
    // QueryFilterInfo hands out the graph with a reference for the caller.
    info.pGraph->Release();
    ComPtr<IMemAllocator> allocator;
    // No allocator was set by NotifyAllocator, so this makes the pin create its default one.
    EXPECT_EQ(input->GetAllocator(allocator.put()), S_OK);
    EXPECT_TRUE(allocator);
    EXPECT_EQ(input->ReceiveCanBlock(), S_OK);
}

TEST_F(RendererInGraph, SamplesAreDrawnWhileRunningAndTheEndIsComplete)
{
    connect();
    EXPECT_EQ(input->Receive(frame(1).get()), VFW_E_WRONG_STATE); // stopped
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // A frame without a time stamp is drawn at once.
    EXPECT_EQ(input->Receive(frame(2).get()), S_OK);
    EXPECT_EQ(input->Receive(frame(3, 0).get()), S_OK); // stamped at the stream's start: due already
    // detach gives up the smart pointers' references, as ReceiveMultiple wants a plain array; the
    // two Release calls below return them.
    IMediaSample* two[2] = {frame(4).detach(), frame(5).detach()};
    LONG processed = 0;
    EXPECT_EQ(input->ReceiveMultiple(two, 2, &processed), S_OK);
    EXPECT_EQ(processed, 2);
    two[0]->Release();
    two[1]->Release();
    // The frame sent while stopped is missing, and the others are in the order of delivery.
    EXPECT_EQ(renderer->drawn(), (std::vector<uint8_t>{2, 3, 4, 5}));

    EXPECT_EQ(renderer->inputPin()->EndOfStream(), S_OK);
    EXPECT_EQ(awaitEvent(EC_COMPLETE), EC_COMPLETE);
    // After the end, samples are refused although the graph still runs, and the number drawn stays
    // at 4.
    EXPECT_EQ(input->Receive(frame(6).get()), VFW_E_SAMPLE_REJECTED_EOS);
    EXPECT_EQ(renderer->drawn().size(), 4u);
}

// On a clock the test sets: the end is held while the last frame's time lasts, 100 ns before its
// end included, and comes when it is over; a Stop meanwhile releases it without an EC_COMPLETE.
TEST_F(RendererInGraph, EndWaitsUntilTheLastFrameIsOver)
{
    // Set before Run, so that the start given to the renderer is on this clock.
    useTestClock();
    connect();
    const REFERENCE_TIME shownFor = 300 * 10000LL; // 300 ms
    // Both rounds use the same renderer and connection, so the second also shows that a Stop and a
    // new Run clear the first round's end of stream.
    for (const bool stopMeanwhile : {false, true}) {
        SCOPED_TRACE(stopMeanwhile ? "stopped meanwhile" : "runs on");
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        // Moves the clock to the new start, which makes the sample stamped 0 due.
        setStreamTime(0);
        ComPtr<IMediaSample> sample = frame(1);
        REFERENCE_TIME start = 0, stop = shownFor;
        ASSERT_EQ(sample->SetTime(&start, &stop), S_OK);
        ASSERT_EQ(input->Receive(sample.get()), S_OK); // due at once

        // EndOfStream is expected to block until the frame is over, so it runs on a thread of its
        // own while this one moves the clock.
        auto ended = std::async(std::launch::async, [&] { return renderer->inputPin()->EndOfStream(); });
        // 300 ms is 3000000 units, so the clock is set to 2999999 past the start. The setter
        // returns the reads made before it; two more prove that the waiting thread saw this time
        // and kept waiting.
        ASSERT_TRUE(stillWaitsAfter(setStreamTime(shownFor - 1))) << "the end did not wait for the frame's time";
        // A wait of zero only asks for the state; the clock reads have already shown that the
        // thread is waiting.
        EXPECT_EQ(ended.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        if (stopMeanwhile) {
            ASSERT_TRUE(SUCCEEDED(control->Stop()));
            // Without the limit, an end that Stop fails to release would hang the test here
            // instead of failing it.
            ASSERT_EQ(ended.wait_for(kHungWaitLimit), std::future_status::ready);
            EXPECT_EQ(ended.get(), S_OK);
            // Proving that no event comes uses up the whole timeout, hence a short one in place of
            // the usual limit.
            EXPECT_EQ(awaitEvent(EC_COMPLETE, nullptr, 300), 0);
        } else {
            // One unit later the frame's time is over and the end may be reported.
            setStreamTime(shownFor);
            EXPECT_EQ(awaitEvent(EC_COMPLETE), EC_COMPLETE);
            ASSERT_EQ(ended.wait_for(kHungWaitLimit), std::future_status::ready);
            EXPECT_EQ(ended.get(), S_OK);
            ASSERT_TRUE(SUCCEEDED(control->Stop())); // the next round starts from the beginning
        }
    }
}

TEST_F(RendererInGraph, RunningWithoutConnectionIsComplete)
{
    // connect() is left out on purpose. The graph reports completion only when its renderers have,
    // so one without input must report at once or playback would never end.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_EQ(awaitEvent(EC_COMPLETE), EC_COMPLETE);
    EXPECT_EQ(input->Receive(frame(1).get()), VFW_E_NOT_CONNECTED);
}

TEST_F(RendererInGraph, FailedDrawAbortsWithItsResult)
{
    connect();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    renderer->renderResult = E_OUTOFMEMORY;
    // The failure has to show twice: as the result to the upstream caller, and as the first
    // parameter of the graph's event.
    EXPECT_EQ(input->Receive(frame(1).get()), E_OUTOFMEMORY);
    LONG_PTR result = 0;
    EXPECT_EQ(awaitEvent(EC_ERRORABORT, &result), EC_ERRORABORT);
    EXPECT_EQ(static_cast<HRESULT>(result), E_OUTOFMEMORY);
}

TEST_F(RendererInGraph, SampleOfAnotherTypeIsRefused)
{
    connect();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ComPtr<IMediaSample> sample = frame(1);
    // A type attached to a sample announces a change of format. 8 by 8 is not the connected 2 by
    // 2, so the sample is refused and not drawn.
    ASSERT_EQ(sample->SetMediaType(&videoType(MEDIASUBTYPE_RGB32, 8, 8, 32).get()), S_OK);
    EXPECT_EQ(input->Receive(sample.get()), VFW_E_TYPE_NOT_ACCEPTED);
    sample = frame(2);
    ASSERT_EQ(sample->SetMediaType(&videoType(MEDIASUBTYPE_RGB32, 2, 2, 32).get()), S_OK);
    EXPECT_EQ(input->Receive(sample.get()), S_OK); // the connection's own type is fine
    EXPECT_EQ(renderer->drawn(), std::vector<uint8_t>{2});
}

TEST_F(RendererInGraph, PausedHoldsTheSampleUntilRun)
{
    connect();
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    ComPtr<IMediaSample> sample = frame(1);
    // Receive blocks while paused, so it needs a thread of its own; the sample is captured by
    // reference and must outlive the call.
    auto delivered = std::async(std::launch::async, [&] { return input->Receive(sample.get()); });
    // No clock reads can be counted here, so a short real wait has to do. A slow thread can only
    // make this pass, not fail by chance.
    EXPECT_EQ(delivered.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_TRUE(renderer->drawn().empty());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_EQ(delivered.get(), S_OK);
    EXPECT_EQ(renderer->drawn(), std::vector<uint8_t>{1});
}

// A sample whose time never comes on the test's clock waits until a flush or a Stop releases it.
TEST_F(RendererInGraph, LateSampleIsReleasedByStopAndFlush)
{
    useTestClock();
    connect();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    const REFERENCE_TIME tenSeconds = 10 * 10000000LL;
    // The sample below is due ten seconds after this time, and the clock moves only when the test
    // sets it.
    const uint64_t before = setStreamTime(0);

    ComPtr<IMediaSample> sample = frame(1, tenSeconds);
    auto delivered = std::async(std::launch::async, [&] { return input->Receive(sample.get()); });
    ASSERT_TRUE(stillWaitsAfter(before));
    EXPECT_EQ(delivered.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    ASSERT_EQ(renderer->inputPin()->BeginFlush(), S_OK);
    ASSERT_EQ(delivered.wait_for(kHungWaitLimit), std::future_status::ready);
    // A flush drops the waiting sample with S_FALSE, which is not an error, whereas the Stop below
    // gives VFW_E_WRONG_STATE.
    EXPECT_EQ(delivered.get(), S_FALSE);
    EXPECT_EQ(input->Receive(frame(2).get()), S_FALSE); // flushing
    ASSERT_EQ(renderer->inputPin()->EndFlush(), S_OK);

    // The earlier delivery has finished, so the variable its thread used by reference may be
    // assigned again.
    sample = frame(3, tenSeconds);
    // One unit of 100 ns before the sample is due: it must still be waiting even this close.
    const uint64_t readsBefore = setStreamTime(tenSeconds - 1);
    delivered = std::async(std::launch::async, [&] { return input->Receive(sample.get()); });
    ASSERT_TRUE(stillWaitsAfter(readsBefore));
    EXPECT_EQ(delivered.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    ASSERT_TRUE(SUCCEEDED(control->Stop()));
    ASSERT_EQ(delivered.wait_for(kHungWaitLimit), std::future_status::ready);
    EXPECT_EQ(delivered.get(), VFW_E_WRONG_STATE);
    // Neither released sample was drawn, nor the one sent during the flush.
    EXPECT_TRUE(renderer->drawn().empty());
}

} // namespace
} // namespace Tk3D::DShow
