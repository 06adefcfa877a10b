// JPictureSheetImage: a flat picture that a picture sheet draws. It owns the Direct3D textures the
// picture is cut into (tiles of the largest texture the device accepts, overlapping by two pixels,
// PictureTiles.h) and the vertex buffer of their triangle fans; a concrete picture only supplies
// its pixels through fillSurface.
//
// Life: validate registers the image for device events (group 0), which creates the tiles and
// fills them when a device exists; invalidation unregisters it and drops them. Everything lives in
// the managed pool, so a device reset costs nothing. The dependency part's valid flag says that
// the tile textures hold the current pixels.
//
// A tile whose texture cannot be created is left out: it is neither filled nor drawn.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/core/DependentObject.h"
#include "engine/device/DeviceNotify.h"
#include "engine/scene/SceneGraphObject.h"
#include "engine/sheets/PictureTiles.h"
#include "engine/sheets/PixelTarget.h"

namespace Tk3D {

// The vertex format of the tiles' vertex buffer: a position and one texture coordinate pair.
constexpr DWORD kPictureTileFVF = D3DFVF_XYZ | D3DFVF_TEX1;

struct CPictureTile {
    ComPtr<IDirect3DTexture9> texture; // one level, managed pool; null when creation failed
    UINT firstVertex = 0;              // 4 x the tile's number
    UINT x = 0, y = 0;                 // the tile's first pixel in the picture
    UINT textureWidth = 0, textureHeight = 0;
    UINT coveredWidth = 0, coveredHeight = 0; // pixels of the picture the texture holds
};

// The texture size and format for a whole picture on `device`: D3DXCheckTextureRequirements for
// one level in the managed pool, a request for A8R8G8B8 answered with A1R5G5B5 asked again with
// A4R4G4B4, sizes capped by pictureTextureLimit().
CTextureAnswer checkPictureTextureFormat(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format);

// A cap on picture texture sizes below what the device accepts (0: none), to try the tiling of
// small devices on any device.
struct CPictureTextureLimit {
    UINT width = 0;
    UINT height = 0;
};
CPictureTextureLimit& pictureTextureLimit();

// How tile textures are made: IDirect3DDevice9::CreateTexture for one level, usage 0, in the
// managed pool. Tests put makers that fail in its place.
using TileTextureMaker = HRESULT (*)(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format,
                                     IDirect3DTexture9** texture);
TileTextureMaker& tileTextureMaker();

class JPictureSheetImage : public JNodeComponent, public CDependentObject, public ID3DDeviceNotify {
public:
    ~JPictureSheetImage() override;

    // The scene-graph invalidate (changed flag); the pixels' valid flag is the dependency part's.
    void invalidate() override { JSceneGraphObject::invalidate(); }
    // Registers for device events (creating and filling the tiles when a device exists).
    void validate() override;
    // Leaves the device events (dropping the tiles), then invalidates the dependants.
    void onInvalidate() override;

    // Writes the picture into `surface`, of at least width x height pixels in the picture's format
    // (locked whole). A null surface raises the COM error E_POINTER.
    virtual void fillSurface(IDirect3DSurface9* surface) = 0;
    // True for pictures drawn by multiplying what lies behind them (multiply layers); they have
    // no alpha.
    virtual bool multipliesBackground() const { return false; }

    // Device events: the tiles are made when a device exists and dropped when it goes.
    void onCreateDevice() override;
    void onDestroyDevice() override;

    // Fills the tile textures when they do not hold the current pixels: in place when one tile of
    // the picture's own format covers it, else through a scratch surface copied into each tile.
    void uploadPixels();

    // The picture: size in pixels, format (A8R8G8B8 or X8R8G8B8), and the rectangle it covers in
    // its sheet's space. Set before the image is validated.
    void setPicture(int32_t width, int32_t height, float left, float top, float right, float bottom, D3DFORMAT format);
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    D3DFORMAT format() const { return m_format; }
    float left() const { return m_left; }
    float top() const { return m_top; }
    float right() const { return m_right; }
    float bottom() const { return m_bottom; }

    // Device objects (while registered and a device exists).
    const std::vector<CPictureTile>& tiles() const { return m_tiles; }
    IDirect3DVertexBuffer9* vertexBuffer() const { return m_vertices.get(); }
    UINT textureWidth() const { return m_textureWidth; }
    UINT textureHeight() const { return m_textureHeight; }
    D3DFORMAT textureFormat() const { return m_textureFormat; }
    bool isRegistered() const { return m_registered; }

protected:
    JPictureSheetImage() : CDependentObject(false) {}
    // Clone copy: the picture's size, format and rectangle; no device objects, not registered.
    JPictureSheetImage(const JPictureSheetImage& source, CloneMap* map);

    void setPictureSize(int32_t width, int32_t height) { m_width = width, m_height = height; }
    void setPictureRect(float left, float top, float right, float bottom);
    void setPictureFormat(D3DFORMAT format) { m_format = format; }

private:
    void releaseDeviceObjects();

    ComPtr<IDirect3DVertexBuffer9> m_vertices;
    std::vector<CPictureTile> m_tiles;
    D3DFORMAT m_format = D3DFMT_A8R8G8B8;
    int32_t m_width = 0, m_height = 0;
    float m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    UINT m_textureWidth = 0, m_textureHeight = 0;
    D3DFORMAT m_textureFormat = D3DFMT_UNKNOWN;
    bool m_registered = false;
};

// The whole surface locked for writing, as a pixel target of at most width x height pixels;
// unlocked when it goes. A null surface raises the COM error E_POINTER; a failed lock gives an
// empty target.
class CLockedSurface {
public:
    CLockedSurface(IDirect3DSurface9* surface, int32_t width, int32_t height);
    ~CLockedSurface();
    CLockedSurface(const CLockedSurface&) = delete;
    CLockedSurface& operator=(const CLockedSurface&) = delete;

    const CPixelTarget& target() const { return m_target; }
    bool isLocked() const { return m_locked; }

private:
    IDirect3DSurface9* m_surface;
    CPixelTarget m_target;
    bool m_locked = false;
};

} // namespace Tk3D
