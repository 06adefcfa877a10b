#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/bytes/ByteWriter.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/video/VideoSkipInput_win.h"
#include "engine/video/VideoTools_win.h"
#include "platform/dshow/tests/DShowTestKit_win.h"
#include "platform/dxsound/tests/WaveBuilder.h"
#include "tests/support/Eventually.h"

namespace Tk3D {
namespace {

using DShow::Testing::CSamplePool;
using DShow::Testing::CTestClock;
using DShow::Testing::stubPin;
using DShow::Testing::videoType;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kMagenta = 0xFF00FF;
constexpr LONG kVideoSide = 8;

// An 8 x 8 RGB24 frame stored bottom row first: the upper half one colour, the lower half another.
std::vector<uint8_t> bottomUpFrame(uint32_t upper, uint32_t lower)
{
    const size_t stride = kVideoSide * 3;
    std::vector<uint8_t> bytes(stride * kVideoSide);
    for (LONG stored = 0; stored < kVideoSide; ++stored) {
        const LONG y = kVideoSide - 1 - stored;
        const uint32_t colour = y < kVideoSide / 2 ? upper : lower;
        for (LONG x = 0; x < kVideoSide; ++x) {
            uint8_t* pixel = &bytes[stored * stride + x * 3];
            pixel[0] = colour & 0xFF;
            pixel[1] = (colour >> 8) & 0xFF;
            pixel[2] = (colour >> 16) & 0xFF;
        }
    }
    return bytes;
}

// An uncompressed AVI of 8 x 8 RGB24 frames at 10 frames a second, with an index.
std::vector<uint8_t> uncompressedAvi(const std::vector<std::vector<uint8_t>>& frames)
{
    using namespace Testing;
    const uint32_t frameBytes = static_cast<uint32_t>(frames.at(0).size());
    const uint32_t count = static_cast<uint32_t>(frames.size());
    CByteWriter avih, strh, strf, index;
    avih.u32(100000).u32(0).u32(0).u32(0x10 /* has index */).u32(count);
    avih.u32(0).u32(1).u32(frameBytes).u32(kVideoSide).u32(kVideoSide).pad(16);
    strh.append("vidsDIB ", 8).u32(0).u16(0).u16(0).u32(0).u32(1).u32(10).u32(0).u32(count);
    strh.u32(frameBytes).u32(0xFFFFFFFF).u32(0).i16(0).i16(0).i16(kVideoSide).i16(kVideoSide);
    strf.u32(40).i32(kVideoSide).i32(kVideoSide).u16(1).u16(24).u32(0).u32(frameBytes);
    strf.i32(0).i32(0).u32(0).u32(0);
    std::vector<Bytes> frameChunks;
    uint32_t offset = 4; // from the "movi" type
    for (const std::vector<uint8_t>& frame : frames) {
        frameChunks.push_back(chunk("00db", frame));
        index.append("00db", 4).u32(0x10 /* key frame */).u32(offset).u32(frameBytes);
        offset += static_cast<uint32_t>(frameChunks.back().size());
    }
    const Bytes header = list("hdrl", {chunk("avih", avih.take()),
                                       list("strl", {chunk("strh", strh.take()), chunk("strf", strf.take())})});
    return riff({header, list("movi", frameChunks), chunk("idx1", index.take())}, -1, "AVI ");
}

// The user's input by script. Once `armed` (or at once without it), an ending message waits, or
// a skip key is down for a number of looks. After `failsafeSteps` steps a message ends playback
// anyway, so that a broken player fails the test instead of hanging it.
class ScriptedInput : public IVideoSkipInput {
public:
    std::function<bool()> armed;
    bool message = false;
    int keyLooks = 0;
    int failsafeSteps = 2000;

    int steps = 0;
    bool failsafeUsed = false;
    std::vector<uint32_t> sleeps;

    bool endMessageWaiting() override
    {
        if (++steps > failsafeSteps)
            return failsafeUsed = true;
        return message && isArmed();
    }
    bool skipKeyDown() override
    {
        if (keyLooks == 0 || !isArmed())
            return false;
        --keyLooks;
        return true;
    }
    void sleep(uint32_t ms) override { sleeps.push_back(ms); }

private:
    bool isArmed() const { return !armed || armed(); }
};

class VideoTools : public Testing::DeviceTest {
protected:
    VideoTools() : DeviceTest(64, 64, Testing::DeviceUse::TestOnly) {}

    // Fills the back buffer, which nothing else draws to, with a colour.
    void paintBackBuffer(uint32_t colour) { dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0); }

    // Records the colours of the upper and the lower half of every frame presented.
    void watchFrames(JVideoTools& player)
    {
        player.beforePresent = [this](IDirect3DDevice9*) {
            shown.push_back({dev.readBackBufferPixel(10, 5), dev.readBackBufferPixel(60, 28),
                             dev.readBackBufferPixel(10, 36), dev.readBackBufferPixel(60, 60)});
        };
    }
    using Shown = std::array<uint32_t, 4>; // upper left, upper right, lower left, lower right
    static constexpr Shown kRedFrame{kRed, kRed, kRed, kRed};
    static constexpr Shown kGreenBlueFrame{kGreen, kGreen, kBlue, kBlue};

    ScriptedInput input;
    std::vector<Shown> shown;
};

TEST_F(VideoTools, LongNameIsRefusedBeforeAnythingIsShown)
{
    JVideoTools player(dev.get());
    player.setSkipInput(&input);
    paintBackBuffer(kMagenta);
    EXPECT_EQ(player.playVideo(std::string(260, 'v').c_str()), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(player.playVideo(std::string(100000, 'v').c_str()), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(player.playVideo(nullptr), E_POINTER);
    // 259 characters are taken, and the file is looked for.
    const HRESULT longest = player.playVideo(std::string(259, 'v').c_str());
    EXPECT_TRUE(FAILED(longest));
    EXPECT_NE(longest, HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(dev.readBackBufferPixel(32, 32), kMagenta);
    EXPECT_EQ(input.steps, 0);
}

TEST_F(VideoTools, MissingFileFailsBeforeAnythingIsShown)
{
    JVideoTools player(dev.get());
    player.setSkipInput(&input);
    paintBackBuffer(kMagenta);
    const HRESULT hr = player.playVideo("no such intro.avi");
    // VFW_E_NOT_FOUND, or the file system's own answer as Wine gives it.
    EXPECT_TRUE(hr == VFW_E_NOT_FOUND || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) << std::hex << hr;
    EXPECT_EQ(dev.readBackBufferPixel(32, 32), kMagenta);
    EXPECT_EQ(input.steps, 0);
}

TEST_F(VideoTools, NullDeviceRaisesComError)
{
    JVideoTools player(nullptr);
    EXPECT_THROW(player.playVideo("intro.avi"), _com_error);
}

// A player whose graph runs on a clock that passes only while every frame the renderer took has
// been shown: the next frame comes due only once the one before it was presented, however slowly
// the machine runs the two threads. A step of the clock is at most 40 ms, less than a frame of
// the test's videos (100 ms). The clock stands still until the graph runs.
class CPacedVideoTools : public JVideoTools {
public:
    explicit CPacedVideoTools(IDirect3DDevice9* device) : JVideoTools(device) { setClock(m_clock.get()); }

protected:
    HRESULT buildVideoGraph(const wchar_t* name, CVideoGraph& graph) override
    {
        const HRESULT hr = JVideoTools::buildVideoGraph(name, graph);
        if (SUCCEEDED(hr)) {
            // Read only while the graph, which holds the renderer, runs.
            const CFrameHandover* frames = &graph.renderer->handover();
            m_clock->runWhile([frames] { return frames->pendingFrames() == 0 && !frames->busy(); },
                              std::chrono::milliseconds(40));
        }
        return hr;
    }

private:
    ComPtr<CTestClock> m_clock = CTestClock::create();
};

// A short uncompressed AVI made here (two red frames, then 28 green above and blue below),
// played through the platform's filter graph to its end, at the pace at which its frames are
// shown. The graph splits the file with GStreamer's AVI demuxer ("good" plugins, see
// scripts/install-deps.sh).
TEST_F(VideoTools, MadeAviPlaysToTheEnd)
{
    std::vector<std::vector<uint8_t>> frames(2, bottomUpFrame(kRed, kRed));
    frames.resize(30, bottomUpFrame(kGreen, kBlue));
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tk_video_test_" + std::to_wstring(GetCurrentProcessId()) +
                              L".avi";
    const std::vector<uint8_t> avi = uncompressedAvi(frames);
    FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(avi.data(), 1, avi.size(), file), avi.size());
    fclose(file);

    CPacedVideoTools player(dev.get());
    input.failsafeSteps = 12000; // at least a minute of steps: the video plays as fast as it is shown
    player.setSkipInput(&input);
    player.setWaitStep(5);
    watchFrames(player);
    const std::string narrow(path.begin(), path.end());
    EXPECT_EQ(player.playVideo(narrow.c_str()), S_OK);
    DeleteFileW(path.c_str());
    EXPECT_FALSE(input.failsafeUsed) << "playback did not end by itself";
    // The first and the last picture are shown, the right way up, and nothing else.
    ASSERT_FALSE(shown.empty()) << "no frame reached the renderer: can the graph split AVI files here?";
    EXPECT_EQ(shown.front(), kRedFrame);
    EXPECT_EQ(shown.back(), kGreenBlueFrame);
    for (const Shown& picture : shown)
        EXPECT_TRUE(picture == kRedFrame || picture == kGreenBlueFrame);
}

// A player whose graph is fed by a thread of the test through the renderer's input pin: a red
// frame, then one green above and blue below, each until it has been shown; then the stream ends
// as the test says.
enum class Ending { Complete, ErrorAbort, UserAbort, Never };

class CFedVideoTools : public JVideoTools {
public:
    CFedVideoTools(IDirect3DDevice9* device, Ending ending) : JVideoTools(device), m_ending(ending) {}
    ~CFedVideoTools() override { joinFeeder(); }

    void joinFeeder()
    {
        if (m_feeder.joinable())
            m_feeder.join();
    }

    std::atomic<bool> framesShown{false};
    std::atomic<int> framesFed{0};

protected:
    HRESULT buildVideoGraph(const wchar_t*, CVideoGraph& graph) override
    {
        HRESULT hr = createGraphWithRenderer(graph);
        if (FAILED(hr))
            return hr;
        hr = graph.renderer->inputPin()->ReceiveConnection(
            m_upstream.get(), &videoType(MEDIASUBTYPE_RGB24, kVideoSide, kVideoSide, 24).get());
        if (FAILED(hr))
            return hr;
        ComPtr<IMediaEventSink> events;
        graph.graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(events.put()));
        m_samples.emplace(static_cast<long>(bottomUpFrame(0, 0).size()));
        hr = runVideoGraph(graph);
        if (FAILED(hr))
            return hr;
        m_feeder = std::thread([this, renderer = graph.renderer, events] { feed(*renderer.get(), events.get()); });
        return S_OK;
    }

private:
    void feed(CSurfaceRenderer& renderer, IMediaEventSink* events)
    {
        ComPtr<IMemInputPin> input;
        renderer.inputPin()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(input.put()));
        for (const std::vector<uint8_t>& frame : {bottomUpFrame(kRed, kRed), bottomUpFrame(kGreen, kBlue)}) {
            HRESULT hr = S_FALSE;
            while (hr == S_FALSE) // dropped while the main thread showed the surface: again
                hr = input->Receive(m_samples->sample(frame).get());
            if (hr != S_OK)
                return;
            ++framesFed;
            Testing::eventually([&] { return renderer.handover().pendingFrames() == 0; });
        }
        framesShown = true;
        switch (m_ending) {
        case Ending::Complete:
            renderer.inputPin()->EndOfStream();
            break;
        case Ending::ErrorAbort: // as a failing upstream filter reports it
            events->Notify(EC_ERRORABORT, E_FAIL, 0);
            break;
        case Ending::UserAbort:
            events->Notify(EC_USERABORT, 0, 0);
            break;
        case Ending::Never:
            break;
        }
    }

    const Ending m_ending;
    ComPtr<IPin> m_upstream = stubPin(PINDIR_OUTPUT);
    std::optional<CSamplePool> m_samples;
    std::thread m_feeder;
};

TEST_F(VideoTools, FedFramesAreShownUntilTheStreamEnds)
{
    const std::pair<Ending, const char*> endings[] = {{Ending::Complete, "complete"},
                                                      {Ending::ErrorAbort, "error abort"},
                                                      {Ending::UserAbort, "user abort"}};
    for (const auto& [ending, what] : endings) {
        SCOPED_TRACE(what);
        CFedVideoTools player(dev.get(), ending);
        ScriptedInput nobody;
        player.setSkipInput(&nobody);
        player.setWaitStep(5);
        shown.clear();
        watchFrames(player);
        EXPECT_EQ(player.playVideo("fed"), S_OK);
        player.joinFeeder();
        EXPECT_FALSE(nobody.failsafeUsed) << "playback did not end with the stream";
        EXPECT_EQ(player.framesFed, 2);
        EXPECT_TRUE(player.framesShown);
        // Each frame presented once, stretched over the back buffer the right way up.
        EXPECT_EQ(shown, (std::vector<Shown>{kRedFrame, kGreenBlueFrame}));
    }
}

TEST_F(VideoTools, HeldEscapeEndsOnlyOnceReleased)
{
    CFedVideoTools player(dev.get(), Ending::Never);
    input.armed = [&] { return player.framesShown.load(); };
    input.keyLooks = 4; // down on the first look and three more
    player.setSkipInput(&input);
    player.setWaitStep(5);
    EXPECT_EQ(player.playVideo("fed"), S_OK);
    player.joinFeeder();
    EXPECT_FALSE(input.failsafeUsed);
    EXPECT_EQ(input.keyLooks, 0);
    EXPECT_EQ(input.sleeps, std::vector<uint32_t>(3, 10));
}

TEST_F(VideoTools, FocusLostEnds)
{
    CFedVideoTools player(dev.get(), Ending::Never);
    input.armed = [&] { return player.framesShown.load(); };
    input.message = true;
    player.setSkipInput(&input);
    player.setWaitStep(5);
    EXPECT_EQ(player.playVideo("fed"), S_OK);
    player.joinFeeder();
    EXPECT_FALSE(input.failsafeUsed);
    EXPECT_TRUE(input.sleeps.empty());
}

// The window's input: an ending message is seen in the queue and left there.
TEST_F(VideoTools, WindowQueueMessagesEndPlayback)
{
    IVideoSkipInput& window = windowSkipInput();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_FALSE(window.endMessageWaiting());
    EXPECT_FALSE(window.skipKeyDown()); // nobody at the keyboard of the virtual display
    for (const UINT message : {WM_KILLFOCUS, WM_SYSKEYDOWN}) {
        PostMessageW(dev.window(), message, 0, 0);
        EXPECT_TRUE(window.endMessageWaiting()) << message;
        EXPECT_TRUE(window.endMessageWaiting()) << message; // still waiting: only looked at
        EXPECT_TRUE(PeekMessageW(&msg, nullptr, message, message, PM_REMOVE));
        EXPECT_FALSE(window.endMessageWaiting()) << message;
    }
    PostMessageW(dev.window(), WM_KEYDOWN, VK_ESCAPE, 0); // an ordinary key message is not one
    EXPECT_FALSE(window.endMessageWaiting());
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

} // namespace
} // namespace Tk3D
