/*
 * Turns the samples of a video stream into pixels of an off-screen Direct3D surface. A connection
 * first passes CheckMediaType, then SetMediaType fixes the frame layout and makes the row buffer
 * and the surface. After that DoRenderSample runs per frame: it claims the surface through the
 * handover, has fillSurface bring the rows into top-down order and convert them, and gives the
 * claim back. The preferred subtype, chosen once in the constructor from the back buffer, steers
 * both the offered and the accepted types.
 */
#include "engine/video/SurfaceRenderer_win.h"

#include <d3dx9.h>
#include <dshow.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "engine/video/VideoFrameCopy.h"

namespace Tk3D {

const CLSID CLSID_SurfaceRenderer = {0x878aaf79, 0x005d, 0x403a, {0x86, 0xa0, 0xfc, 0x0c, 0x98, 0x25, 0x0a, 0x7b}};

namespace {

// The platform's subtypes and formats, translated to ours in this one place.

VideoSubtype subtypeOf(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_RGB565)
        return VideoSubtype::Rgb565;
    if (subtype == MEDIASUBTYPE_RGB555)
        return VideoSubtype::Rgb555;
    if (subtype == MEDIASUBTYPE_RGB32)
        return VideoSubtype::Rgb32;
    if (subtype == MEDIASUBTYPE_RGB24)
        return VideoSubtype::Rgb24;
    return VideoSubtype::Other;
}

// The reverse of subtypeOf for the four known subtypes; Other has no counterpart and gives RGB24.
const GUID& guidOf(VideoSubtype subtype)
{
    switch (subtype) {
    case VideoSubtype::Rgb565:
        return MEDIASUBTYPE_RGB565;
    case VideoSubtype::Rgb555:
        return MEDIASUBTYPE_RGB555;
    case VideoSubtype::Rgb32:
        return MEDIASUBTYPE_RGB32;
    case VideoSubtype::Rgb24:
    case VideoSubtype::Other:
        break;
    }
    return MEDIASUBTYPE_RGB24;
}

// No value stands for a format outside these four; the preferred subtype is then RGB24.
std::optional<VideoPixelFormat> pixelFormatOf(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R5G6B5:
        return VideoPixelFormat::R5G6B5;
    case D3DFMT_X1R5G5B5:
        return VideoPixelFormat::X1R5G5B5;
    case D3DFMT_X8R8G8B8:
        return VideoPixelFormat::X8R8G8B8;
    case D3DFMT_R8G8B8:
        return VideoPixelFormat::R8G8B8;
    default:
        return std::nullopt;
    }
}

D3DFORMAT d3dFormatOf(VideoPixelFormat format)
{
    switch (format) {
    case VideoPixelFormat::R5G6B5:
        return D3DFMT_R5G6B5;
    case VideoPixelFormat::X1R5G5B5:
        return D3DFMT_X1R5G5B5;
    case VideoPixelFormat::X8R8G8B8:
        return D3DFMT_X8R8G8B8;
    case VideoPixelFormat::R8G8B8:
        break;
    }
    return D3DFMT_R8G8B8;
}

// The offer as the portable checks see it; the header is read only when the block holds it whole.
VideoTypeOffer offerOf(const AM_MEDIA_TYPE& type)
{
    VideoTypeOffer offer;
    offer.videoInfo = type.formattype == FORMAT_VideoInfo && type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER);
    offer.videoMajor = type.majortype == MEDIATYPE_Video;
    offer.subtype = subtypeOf(type.subtype);
    if (offer.videoInfo) {
        VIDEOINFOHEADER info;
        // Copied into a local header, so the read does not depend on how the format block is
        // aligned.
        std::memcpy(&info, type.pbFormat, sizeof info);
        offer.width = info.bmiHeader.biWidth;
        offer.height = info.bmiHeader.biHeight;
    }
    return offer;
}

} // namespace

CSurfaceRenderer::CSurfaceRenderer(IUnknown* outer, HRESULT* result, IDirect3DDevice9* device)
    : CBaseVideoRenderer(CLSID_SurfaceRenderer), m_device(device)
{
    HRESULT hr = S_OK;
    if (outer) {
        hr = CLASS_E_NOAGGREGATION;
    } else {
        ComPtr<IDirect3DSurface9> back;
        hr = m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.put());
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(hr))
            hr = back->GetDesc(&desc);
        if (SUCCEEDED(hr))
            m_backBufferFormat = desc.Format;
    }
    // Runs after a failure too: the format is then still D3DFMT_UNKNOWN, which gives RGB24, so the
    // member is set in any case.
    m_preferred = preferredVideoSubtype(pixelFormatOf(m_backBufferFormat));
    if (result)
        *result = hr;
}

CSurfaceRenderer::~CSurfaceRenderer() = default;

HRESULT CSurfaceRenderer::CheckMediaType(const AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    switch (checkVideoType(offerOf(*type), m_preferred)) {
    case VideoTypeAnswer::Accepted:
        return S_OK;
    case VideoTypeAnswer::NotVideoInfo:
        return E_INVALIDARG;
    case VideoTypeAnswer::Refused:
        break;
    }
    return E_FAIL;
}

HRESULT CSurfaceRenderer::GetMediaType(int position, AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    if (position != 0)
        return E_UNEXPECTED;
    // Only these two fields are written; the rest of the caller's structure stays as it was.
    type->majortype = MEDIATYPE_Video;
    type->subtype = guidOf(m_preferred);
    return S_OK;
}

HRESULT CSurfaceRenderer::SetMediaType(const AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    const VideoTypeOffer offer = offerOf(*type);
    const std::optional<VideoFrameLayout> layout = offer.videoInfo
                                                       ? videoFrameLayout(offer.subtype, offer.width, offer.height)
                                                       : std::nullopt;
    // Checked before anything is changed, so a refused type leaves the earlier surface and layout
    // in use.
    if (!layout)
        return E_INVALIDARG;
    // From here on the old surface is gone. A failure below leaves none, and fillSurface then
    // answers E_UNEXPECTED.
    m_surface.reset();
    m_layout = *layout;
    try {
        // Made here, so that the streaming thread does not allocate per frame.
        m_rows.assign(m_layout.topDown ? 0 : m_layout.frameBytes(), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = m_device->CreateOffscreenPlainSurface(m_layout.width, m_layout.height, m_backBufferFormat,
                                                       D3DPOOL_DEFAULT, m_surface.put(), nullptr);
    if (FAILED(hr))
        return hr;
    D3DLOCKED_RECT locked{};
    hr = m_surface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr)) {
        // A surface that could not be cleared is dropped, so that its undefined contents are never
        // shown.
        m_surface.reset();
        return hr;
    }
    // The pitch may be larger than a row's pixels, so the size is taken from it and not from the
    // width. Zero bytes are black in the RGB formats.
    std::memset(locked.pBits, 0, static_cast<size_t>(locked.Pitch) * m_layout.height);
    m_surface->UnlockRect();
    return S_OK;
}

HRESULT CSurfaceRenderer::DoRenderSample(IMediaSample* sample)
{
    if (!m_handover.beginFill())
        return S_FALSE;
    bool filled = false;
    const HRESULT hr = fillSurface(sample, filled);
    // Reached on every way out of fillSurface, since its early returns all end here. If the claim
    // were kept, both beginFill and beginShow would fail from then on.
    m_handover.endFill(filled);
    return hr;
}

HRESULT CSurfaceRenderer::fillSurface(IMediaSample* sample, bool& filled)
{
    if (!sample)
        return E_POINTER;
    if (!m_surface)
        return E_UNEXPECTED;
    BYTE* data = nullptr;
    const HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    // Only the bytes the sample says it holds, and never more than its buffer.
    const long held = data ? std::max(0L, std::min(sample->GetActualDataLength(), sample->GetSize())) : 0;
    // For a top-down frame m_rows is empty, so only bottom-up frames are turned over into it. Null
    // means that no whole frame was there, and the frame is dropped.
    const uint8_t* rows = topDownVideoFrame(m_layout, std::span(data, static_cast<size_t>(held)), m_rows);
    if (!rows)
        return S_FALSE;
    const RECT source{0, 0, static_cast<LONG>(m_layout.width), static_cast<LONG>(m_layout.height)};
    // D3DX converts from the frame's format to the surface's; both have the same size, so no
    // filter is needed. If the copy fails, `filled` stays false and the frame is not counted,
    // though the answer is still S_OK.
    filled = SUCCEEDED(D3DXLoadSurfaceFromMemory(m_surface.get(), nullptr, nullptr, rows, d3dFormatOf(m_layout.format),
                                                 m_layout.stride, nullptr, &source, D3DX_FILTER_NONE, 0));
    return S_OK;
}

} // namespace Tk3D
