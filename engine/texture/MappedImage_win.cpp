/*
 * Builds a managed-pool texture from an image file held in memory each time a device is created.
 * The bytes pass checkImageHeader() first, then D3DX reports the format and size, and the texture
 * settings turn these into the format, filter and size to create. Volume images take one path; the
 * others either get their mip levels from the device or have D3DX build them. setValue() comes
 * last, so an exception on the way never publishes a half-loaded texture.
 */
#include "engine/texture/MappedImage_win.h"

#include <d3dx9.h>

#include <comdef.h>

#include <span>

#include "engine/device/Device_win.h"
#include "engine/device/DirectXException_win.h"
#include "engine/texture/ImageHeader.h"
#include "engine/texture/ImageLoadPlan.h"

namespace Tk3D {

// The casts between these plain numbers and the Direct3D enums below are valid only while both
// sides agree, so a mismatch stops the build.
static_assert(TextureFormat::R8G8B8 == D3DFMT_R8G8B8 && TextureFormat::A8R8G8B8 == D3DFMT_A8R8G8B8 &&
              TextureFormat::X8R8G8B8 == D3DFMT_X8R8G8B8 && TextureFormat::R5G6B5 == D3DFMT_R5G6B5 &&
              TextureFormat::A4R4G4B4 == D3DFMT_A4R4G4B4 && TextureFormat::DXT1 == D3DFMT_DXT1 &&
              TextureFormat::DXT5 == D3DFMT_DXT5);
static_assert(ImageFilter::Triangle == D3DX_FILTER_TRIANGLE && ImageFilter::Dither == D3DX_FILTER_DITHER);

namespace {

void check(HRESULT hr)
{
    // FAILED is true for error codes only, so a success code such as D3DOK_NOAUTOGEN passes
    // through.
    if (FAILED(hr))
        throw CDirectX_Exception(hr);
}

} // namespace

JMappedImage::JMappedImage(JMappedMemory* file) : m_file(file) {}

JMappedImage::JMappedImage(const JMappedImage& source, CloneMap* map)
    : JAbstractValue<IDirect3DBaseTexture9>(source, map), m_file(source.m_file)
{
}

void JMappedImage::onCreateDevice()
{
    if (!m_file)
        return;
    // Constructed before anything that can throw, so its destructor runs on every way out of the
    // function.
    const CViewRelease release(*m_file);
    const JMappedMemory& file = *m_file;
    const uint8_t* data = file.getData();
    const UINT size = file.getSize();
    try {
        // A null view is checked as an empty file, whatever size it reports.
        checkImageHeader(std::span<const uint8_t>(data, data ? size : 0));
    } catch (const CImageHeaderError& refused) {
        // Refused before the decoder reads past the data: the decoder's own error for bad data.
        throw CDirectX_Exception(D3DXERR_INVALIDDATA, refused.what());
    }

    D3DXIMAGE_INFO info{};
    check(D3DXGetImageInfoFromFileInMemory(data, size, &info));
    const TextureSettings& settings = textureSettings();
    const TextureFormatChoice choice = chooseTextureFormat(settings.compression, uint32_t(info.Format));
    D3DFORMAT format = D3DFORMAT(choice.format);
    const DWORD filter = choice.filter;
    UINT width = shrinkExtent(info.Width, settings.resDegradation);
    UINT height = shrinkExtent(info.Height, settings.resDegradation);
    IDirect3DDevice9* d3d = device().get(); // E_POINTER without a device

    ComPtr<IDirect3DBaseTexture9> texture;
    if (info.ResourceType == D3DRTYPE_VOLUMETEXTURE) {
        const UINT depth = shrinkExtent(info.Depth, settings.resDegradation);
        IDirect3DVolumeTexture9* volume = nullptr;
        // A failure is not thrown here: texture stays null and setValue() then stores no texture.
        if (SUCCEEDED(D3DXCreateVolumeTextureFromFileInMemoryEx(d3d, data, size, width, height, depth, 0, 0, format,
                                                                D3DPOOL_MANAGED, filter, D3DX_DEFAULT, 0, nullptr,
                                                                nullptr, &volume)))
            texture = ComPtr<IDirect3DBaseTexture9>::attach(volume);
    } else {
        UINT mipLevels = 0;
        // Starting from this value sends an image that brings its own mip levels straight to the
        // D3DX branch; only a single-level image asks whether the device can generate them.
        HRESULT requirement = D3DOK_NOAUTOGEN;
        if (info.MipLevels == 1) {
            // Takes the size, level count and format by address, so the creation calls below must
            // use these variables and not the values from info.
            requirement = checkTextureRequirements(&width, &height, &mipLevels, D3DUSAGE_AUTOGENMIPMAP, &format,
                                                   D3DPOOL_MANAGED);
            check(requirement);
        }
        if (requirement == D3D_OK) {
            IDirect3DTexture9* plane = nullptr;
            d3d->CreateTexture(width, height, mipLevels, D3DUSAGE_AUTOGENMIPMAP, format, D3DPOOL_MANAGED, &plane,
                               nullptr);
            ComPtr<IDirect3DTexture9> created = ComPtr<IDirect3DTexture9>::attach(plane);
            ComPtr<IDirect3DSurface9> top;
            created->GetSurfaceLevel(0, top.put()); // E_POINTER when the texture was not made
            // Only the top level is filled; the device derives the smaller ones because of
            // D3DUSAGE_AUTOGENMIPMAP.
            check(
                D3DXLoadSurfaceFromFileInMemory(top.get(), nullptr, nullptr, data, size, nullptr, filter, 0, nullptr));
            texture = ComPtr<IDirect3DBaseTexture9>(created.get());
        } else {
            IDirect3DTexture9* plane = nullptr;
            check(D3DXCreateTextureFromFileInMemoryEx(d3d, data, size, width, height, mipLevels, 0, format,
                                                      D3DPOOL_MANAGED, filter, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                      &plane));
            texture = ComPtr<IDirect3DBaseTexture9>::attach(plane);
        }
    }
    setValue(texture.get());
}

} // namespace Tk3D
