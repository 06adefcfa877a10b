// Full-screen playback of videos through a DirectShow filter graph whose renderer is our
// CSurfaceRenderer. Playback blocks the calling (main) thread: each wait step waits up to 40 ms for
// the graph's next event and looks at the user's input; between steps the newest frame is copied
// onto the back buffer and presented. Window messages are only looked at meanwhile, never
// dispatched.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <dshow.h>

#include <cstdint>
#include <functional>

#include "engine/core/ComPtr.h"
#include "engine/core/JClass.h"
#include "engine/video/SurfaceRenderer_win.h"
#include "engine/video/VideoWaitStep.h"

namespace Tk3D {

class JVideoTools : public JClass {
public:
    // Keeps the device.
    explicit JVideoTools(IDirect3DDevice9* device);
    ~JVideoTools() override;

    // Plays the file of this narrow name: each byte is one character, at most kMaxVideoNameLength
    // of them; a longer name answers HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE).
    HRESULT playVideo(const char* name);
    // Returns S_OK once the video has ended (its stream is complete or was aborted) or the user has
    // skipped it (Space, Escape or the left button, once released; focus lost; Alt). A video that
    // cannot start answers the failure: VFW_E_NOT_FOUND or another for a file that cannot be
    // opened, or that of the back buffer, the graph or its start. A null device raises the COM
    // error E_POINTER.
    HRESULT playVideoFile(const wchar_t* name);

    // Seams for tests: the longest wait of one step (40 ms), where the user's input comes from
    // (null: the window's queue and keys, windowSkipInput()), and the clock the graph runs on
    // (null: the one the graph chooses).
    void setWaitStep(uint32_t ms) { m_waitStepMs = ms; }
    void setSkipInput(IVideoSkipInput* input) { m_skipInput = input; }
    void setClock(IReferenceClock* clock) { m_clock = ComPtr<IReferenceClock>(clock); }

    // Diagnostics: called just before each present of a video frame, while the back buffer holds
    // the frame about to be shown.
    std::function<void(IDirect3DDevice9* device)> beforePresent;

protected:
    // The graph of one playback; all null when nothing plays.
    struct CVideoGraph {
        ComPtr<IGraphBuilder> graph;
        ComPtr<IMediaControl> control;
        ComPtr<IMediaPosition> position;
        ComPtr<IMediaEvent> events;
        ComPtr<CSurfaceRenderer> renderer;
    };

    // Builds the graph that plays `name` into a new renderer and runs it: the renderer, the
    // file's source, the first unconnected output pin that connects to the renderer, every other
    // unconnected output pin rendered by the graph (audio), the control interfaces. Tests replace
    // it to feed the renderer themselves.
    virtual HRESULT buildVideoGraph(const wchar_t* name, CVideoGraph& graph);
    // Creates the filter graph and adds a new renderer named "SURFACERENDERER" to it.
    HRESULT createGraphWithRenderer(CVideoGraph& graph);
    // Looks up the control interfaces, gives the graph the clock set for tests, and runs it.
    HRESULT runVideoGraph(CVideoGraph& graph);

private:
    // Stops the graph and releases everything in it.
    static void releaseVideoGraph(CVideoGraph& graph);
    // Copies the newest frame onto the back buffer and presents it, unless none is new or the
    // streaming thread is filling the surface.
    void showNewestFrame(CSurfaceRenderer& renderer, IDirect3DSurface9* backBuffer);

    ComPtr<IDirect3DDevice9> m_device;
    uint32_t m_waitStepMs = 40;
    IVideoSkipInput* m_skipInput = nullptr;
    ComPtr<IReferenceClock> m_clock;
};

} // namespace Tk3D
