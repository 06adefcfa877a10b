/*
 * Turns a Windows cursor into 32-bit pixels and gives them to a Direct3D device. readCursorImage
 * splits the cursor into mask and colour bitmaps, reads both through readBitmap and merges them
 * into a CursorImage. setDeviceCursor then copies that image into a surface and passes it on with
 * the hot spot.
 */
#include "engine/app/DeviceCursor_win.h"

#include "engine/core/ComPtr.h"

namespace Tk3D {

namespace {

// The bits of a bitmap as 32-bit pixels, top row first.
bool readBitmap(HDC dc, HBITMAP bitmap, LONG width, LONG height, std::vector<uint32_t>& out)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks GetDIBits for the top row first. With a positive one the image would
    // be upside down and the two halves of a monochrome mask would change places.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    out.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS) ==
           static_cast<int>(height);
}

} // namespace

bool readCursorImage(HCURSOR cursor, CursorImage& out)
{
    ICONINFO icon{};
    // GetIconInfo creates bitmaps that the caller must delete, so from here on failures are
    // carried in ok instead of returning early.
    if (!cursor || !GetIconInfo(cursor, &icon))
        return false;
    BITMAP mask{};
    bool ok = GetObjectA(icon.hbmMask, sizeof mask, &mask) == sizeof mask && mask.bmWidth > 0 && mask.bmHeight > 0;
    const LONG width = mask.bmWidth;
    // A monochrome cursor keeps its AND mask above its XOR mask in one bitmap of double height.
    const LONG height = icon.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
    HDC dc = GetDC(nullptr);
    std::vector<uint32_t> maskBits, colorBits;
    ok = ok && height > 0 && readBitmap(dc, icon.hbmMask, width, mask.bmHeight, maskBits);
    if (ok && icon.hbmColor)
        ok = readBitmap(dc, icon.hbmColor, width, height, colorBits);
    ReleaseDC(nullptr, dc);

    if (ok) {
        out.width = static_cast<uint32_t>(width);
        out.height = static_cast<uint32_t>(height);
        out.hotX = icon.xHotspot;
        out.hotY = icon.yHotspot;
        // A monochrome mask holds two halves: 32 by 64 mask pixels give 2048 entries but only 1024
        // cursor pixels.
        out.pixels.assign(maskBits.size() / (icon.hbmColor ? 1 : 2), 0);
        bool colorHasAlpha = false;
        // Colour bitmaps without alpha have zero in every top byte. One non-zero alpha makes the
        // colour bitmap's own alpha count; otherwise the mask decides.
        for (uint32_t c : colorBits)
            colorHasAlpha = colorHasAlpha || (c & 0xFF000000u);
        for (size_t i = 0; i < out.pixels.size(); ++i) {
            const bool transparent = (maskBits[i] & 0x00FFFFFFu) != 0;
            if (icon.hbmColor) {
                const uint32_t c = colorBits[i];
                out.pixels[i] = colorHasAlpha ? c : (transparent ? 0u : (c | 0xFF000000u));
            } else {
                const bool white = (maskBits[i + out.pixels.size()] & 0x00FFFFFFu) != 0;
                // Transparent, black, white; screen-inverting pixels are drawn white.
                out.pixels[i] = (transparent && !white) ? 0u : (white ? 0xFFFFFFFFu : 0xFF000000u);
            }
        }
    }
    if (icon.hbmMask)
        DeleteObject(icon.hbmMask);
    if (icon.hbmColor)
        DeleteObject(icon.hbmColor);
    return ok;
}

HRESULT setDeviceCursor(IDirect3DDevice9* device, HCURSOR cursor)
{
    CursorImage image;
    if (!device || !readCursorImage(cursor, image))
        return E_FAIL;
    ComPtr<IDirect3DSurface9> surface;
    HRESULT hr = device->CreateOffscreenPlainSurface(image.width, image.height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                                     surface.put(), nullptr);
    if (FAILED(hr))
        return hr;
    D3DLOCKED_RECT locked{};
    hr = surface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    for (uint32_t y = 0; y < image.height; ++y) {
        // Pitch is in bytes and can exceed width * 4, so each row's start is computed in bytes.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                y * static_cast<size_t>(locked.Pitch));
        for (uint32_t x = 0; x < image.width; ++x)
            row[x] = image.pixels[y * image.width + x];
    }
    surface->UnlockRect();
    return device->SetCursorProperties(image.hotX, image.hotY, surface.get());
}

} // namespace Tk3D
