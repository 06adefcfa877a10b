/*
 * Keeps a picture on the device as a set of tile textures plus one vertex buffer with four
 * vertices per tile. Control runs from validate through device registration to onCreateDevice,
 * which plans the tiles, creates their objects and calls uploadPixels; that in turn has the
 * concrete picture write its pixels through fillSurface. The dependency part's valid flag links
 * the steps: uploadPixels sets it and does nothing while it is set, and onDestroyDevice clears it
 * so that new textures get filled. CLockedSurface gives picture code a bounded view of a surface's
 * memory.
 */
#include "engine/sheets/PictureSheetImage_win.h"

#include <d3dx9.h>

#include <algorithm>
#include <cstring>

#include "engine/core/JClass.h"
#include "engine/device/Device_win.h"

namespace Tk3D {

namespace {

// Each side is capped on its own and 0 leaves it alone: a width limit of 256 with no height limit
// turns 512 x 128 into 256 x 128.
void applyLimit(UINT& width, UINT& height)
{
    const CPictureTextureLimit& limit = pictureTextureLimit();
    if (limit.width)
        width = std::min(width, limit.width);
    if (limit.height)
        height = std::min(height, limit.height);
}

HRESULT createTileTexture(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format,
                          IDirect3DTexture9** texture)
{
    return device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, texture, nullptr);
}

} // namespace

// Returned by reference so that a caller can put another maker in place for the rest of the run.
TileTextureMaker& tileTextureMaker()
{
    static TileTextureMaker maker = &createTileTexture;
    return maker;
}

CPictureTextureLimit& pictureTextureLimit()
{
    static CPictureTextureLimit limit;
    return limit;
}

CTextureAnswer checkPictureTextureFormat(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format)
{
    const TextureQuery ask = [device](uint32_t w, uint32_t h, TexelFormat f) {
        UINT levels = 1;
        // Formats are cast both ways between TexelFormat and D3DFORMAT, so the two have to agree
        // in their numbers.
        D3DFORMAT d3dFormat = static_cast<D3DFORMAT>(f);
        if (FAILED(D3DXCheckTextureRequirements(device, &w, &h, &levels, 0, &d3dFormat, D3DPOOL_MANAGED)))
            return CTextureAnswer{};
        applyLimit(w, h);
        return CTextureAnswer{w, h, static_cast<TexelFormat>(d3dFormat)};
    };
    return choosePictureTexture(width, height, static_cast<TexelFormat>(format), ask);
}

// ---- the image ---------------------------------------------------------------------------------

JPictureSheetImage::JPictureSheetImage(const JPictureSheetImage& source, CloneMap* map)
    : JNodeComponent(source, map), CDependentObject(false), m_format(source.m_format), m_width(source.m_width),
      m_height(source.m_height), m_left(source.m_left), m_top(source.m_top), m_right(source.m_right),
      m_bottom(source.m_bottom)
{
}

JPictureSheetImage::~JPictureSheetImage()
{
    // Unregistering is left out while the program is exiting.
    if (m_registered && !isExiting())
        unregisterDeviceNotify(this, DeviceGroupResources);
    m_registered = false;
}

void JPictureSheetImage::setPicture(int32_t width, int32_t height, float left, float top, float right, float bottom,
                                    D3DFORMAT format)
{
    setPictureSize(width, height);
    setPictureRect(left, top, right, bottom);
    setPictureFormat(format);
}

void JPictureSheetImage::setPictureRect(float left, float top, float right, float bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

void JPictureSheetImage::validate()
{
    // Set before registering, because that can run onCreateDevice at once, and the image should
    // already count as registered then.
    m_registered = true;
    registerDeviceNotify(this, DeviceGroupResources);
}

void JPictureSheetImage::onInvalidate()
{
    if (m_registered) {
        // Cleared first, so that a call coming back here during unregistering does not unregister
        // a second time.
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    JNodeComponent::onInvalidate();
}

void JPictureSheetImage::releaseDeviceObjects()
{
    m_tiles.clear();
    m_vertices.reset();
}

void JPictureSheetImage::onCreateDevice()
{
    if (m_width <= 0 || m_height <= 0)
        return;
    IDirect3DDevice9* dev = getDevice();
    const CTextureAnswer best = checkPictureTextureFormat(dev, UINT(m_width), UINT(m_height), m_format);
    m_textureWidth = best.width;
    m_textureHeight = best.height;
    m_textureFormat = static_cast<D3DFORMAT>(best.format);

    const DWORD caps = getDeviceCaps().TextureCaps;
    const CTextureRules rules{(caps & D3DPTEXTURECAPS_POW2) != 0, (caps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0,
                              (caps & D3DPTEXTURECAPS_SQUAREONLY) != 0};
    const std::vector<CPictureTilePlan> plans =
        planPictureTiles({m_width, m_height, m_left, m_top, m_right, m_bottom}, best, rules,
                         [dev](uint32_t& w, uint32_t& h) {
                             // Null for levels and format means that only the size is adjusted;
                             // the format was settled above for the whole picture.
                             D3DXCheckTextureRequirements(dev, &w, &h, nullptr, 0, nullptr, D3DPOOL_MANAGED);
                             applyLimit(w, h);
                         });

    releaseDeviceObjects();
    if (plans.empty())
        return;
    const UINT bytes = UINT(plans.size() * sizeof plans[0].vertices);
    // A missing vertex buffer raises a COM error, while a failed lock further down only drops the
    // device objects and returns.
    if (FAILED(
            dev->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kPictureTileFVF, D3DPOOL_MANAGED, m_vertices.put(), nullptr)) ||
        !m_vertices)
        throwComError(E_POINTER);
    void* locked = nullptr;
    if (FAILED(m_vertices->Lock(0, 0, &locked, 0)) || !locked) {
        releaseDeviceObjects();
        return;
    }
    m_tiles.resize(plans.size());
    for (size_t n = 0; n < plans.size(); ++n) {
        const CPictureTilePlan& plan = plans[n];
        CPictureTile& tile = m_tiles[n];
        // Tile 2 starts at vertex 8, matching the place its four vertices are copied to below.
        tile.firstVertex = UINT(4 * n);
        tile.x = plan.x;
        tile.y = plan.y;
        tile.textureWidth = plan.textureWidth;
        tile.textureHeight = plan.textureHeight;
        tile.coveredWidth = plan.coveredWidth;
        tile.coveredHeight = plan.coveredHeight;
        // A tile without a texture keeps its place in the list, so the vertex numbers of the tiles
        // after it still fit.
        if (FAILED(tileTextureMaker()(dev, plan.textureWidth, plan.textureHeight, m_textureFormat, tile.texture.put())))
            tile.texture.reset();
        std::memcpy(static_cast<uint8_t*>(locked) + n * sizeof plan.vertices, plan.vertices, sizeof plan.vertices);
    }
    // The vertices are complete at this point, whatever becomes of the pixels.
    m_vertices->Unlock();
    uploadPixels();
}

void JPictureSheetImage::onDestroyDevice()
{
    releaseDeviceObjects();
    // The dependency part is named outright because this class overrides invalidate with the scene
    // graph's version, which would leave the pixels' flag set.
    if (isValid())
        CDependentObject::invalidate();
}

void JPictureSheetImage::uploadPixels()
{
    // Comes before the checks because validating can itself create and fill the tiles.
    validateIfChanged();
    if (isValid() || m_tiles.empty())
        return;
    // fillSurface writes the whole picture in m_format, so the direct way needs a single tile of
    // just that format.
    if (m_tiles.size() == 1 && m_textureFormat == m_format) {
        // Returning here, as on the other early failures, leaves the flag clear, so a later call
        // tries again.
        if (!m_tiles[0].texture)
            return;
        ComPtr<IDirect3DSurface9> surface;
        if (FAILED(m_tiles[0].texture->GetSurfaceLevel(0, surface.put())))
            return;
        fillSurface(surface.get());
    } else {
        ComPtr<IDirect3DSurface9> scratch;
        // Scratch surfaces are not bound by the device's size and format limits, so the picture
        // fits in one piece even where its textures have to be cut.
        if (FAILED(getDevice()->CreateOffscreenPlainSurface(UINT(m_width), UINT(m_height), m_format, D3DPOOL_SCRATCH,
                                                            scratch.put(), nullptr)))
            return;
        fillSurface(scratch.get());
        for (const CPictureTile& tile : m_tiles) {
            ComPtr<IDirect3DSurface9> surface;
            if (!tile.texture || FAILED(tile.texture->GetSurfaceLevel(0, surface.put())))
                continue;
            // Right and bottom are exclusive: a tile at x = 254 covering 256 pixels copies columns
            // 254 to 509.
            const RECT source{LONG(tile.x), LONG(tile.y), LONG(tile.x + tile.coveredWidth),
                              LONG(tile.y + tile.coveredHeight)};
            // Without a filter the pixels are converted to the texture's format but never
            // stretched; texels beyond the source rectangle become transparent black.
            D3DXLoadSurfaceFromSurface(surface.get(), nullptr, nullptr, scratch.get(), nullptr, &source,
                                       D3DX_FILTER_NONE, 0);
        }
    }
    // In the tiled case this is reached even if a tile was skipped, so missing tiles are not tried
    // again on each call.
    setValid(true);
}

// ---- locking -----------------------------------------------------------------------------------

CLockedSurface::CLockedSurface(IDirect3DSurface9* surface, int32_t width, int32_t height) : m_surface(surface)
{
    // The surface is held as a plain pointer without a reference, so the caller has to keep it
    // alive longer than this object.
    if (!surface)
        throwComError(E_POINTER);
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (FAILED(surface->GetDesc(&desc)) || FAILED(surface->LockRect(&locked, nullptr, 0)) || !locked.pBits ||
        locked.Pitch <= 0)
        return;
    m_locked = true;
    m_target.bits = static_cast<uint8_t*>(locked.pBits);
    m_target.pitch = size_t(locked.Pitch);
    // The smaller of surface and request wins, and a negative request counts as 0: asking for 300
    // on a surface 256 wide gives 256.
    m_target.width = std::min<uint32_t>(desc.Width, uint32_t(std::max(0, width)));
    m_target.height = std::min<uint32_t>(desc.Height, uint32_t(std::max(0, height)));
}

CLockedSurface::~CLockedSurface()
{
    // Only a lock that was recorded is undone.
    if (m_locked)
        m_surface->UnlockRect();
}

} // namespace Tk3D
