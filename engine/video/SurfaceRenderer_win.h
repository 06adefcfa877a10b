// The video renderer filter of intro videos: it takes uncompressed RGB frames, copies each on the
// streaming thread into an off-screen surface of the video's size in the back buffer's format, and
// counts it for the main thread, which shows the surface (see CFrameHandover).
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <strmif.h>

#include <cstdint>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/video/FrameHandover.h"
#include "engine/video/VideoFormat.h"
#include "platform/dshow/BaseVideoRenderer_win.h"

namespace Tk3D {

// {878AAF79-005D-403A-86A0-FC0C98250A7B}; the filter is created directly, never through COM.
extern const CLSID CLSID_SurfaceRenderer;

class CSurfaceRenderer final : public DShow::CBaseVideoRenderer {
public:
    // Keeps the device and picks the preferred subtype from the back buffer's format (RGB565,
    // RGB555 or RGB32 for those formats, RGB24 for any other). `result` receives S_OK, the failure
    // to read the back buffer, or CLASS_E_NOAGGREGATION for an outer object. A null device raises
    // the COM error E_POINTER.
    CSurfaceRenderer(IUnknown* outer, HRESULT* result, IDirect3DDevice9* device);

    // E_POINTER for null; E_INVALIDARG unless the format block is a whole video info header;
    // E_FAIL unless the major type is video, the subtype the preferred one or RGB24, and the frame
    // 1..kMaxVideoSide pixels wide and high; otherwise S_OK.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    // Position 0: video of the preferred subtype; any other position: E_UNEXPECTED.
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* type) override;
    // Makes the black surface for frames of this type; a surface that cannot be made refuses it.
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    // Streaming thread: copies the frame into the surface and counts it. S_FALSE drops the frame:
    // the main thread is showing the surface, or the sample holds less than a whole frame.
    HRESULT DoRenderSample(IMediaSample* sample) override;

    // Main thread, between the handover's beginShow and endShow.
    IDirect3DSurface9* surface() const { return m_surface.get(); }
    CFrameHandover& handover() { return m_handover; }

    VideoSubtype preferredSubtype() const { return m_preferred; }
    const VideoFrameLayout& frameLayout() const { return m_layout; }

private:
    ~CSurfaceRenderer() override;
    // The copy itself; `filled` tells whether a frame went into the surface.
    HRESULT fillSurface(IMediaSample* sample, bool& filled);

    ComPtr<IDirect3DDevice9> m_device;
    ComPtr<IDirect3DSurface9> m_surface;
    D3DFORMAT m_backBufferFormat = D3DFMT_UNKNOWN;
    VideoSubtype m_preferred = VideoSubtype::Rgb24;
    VideoFrameLayout m_layout;
    std::vector<uint8_t> m_rows; // a bottom-up frame turned over
    CFrameHandover m_handover;
};

} // namespace Tk3D
