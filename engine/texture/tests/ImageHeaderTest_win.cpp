// The image header check against the platform's image loader: for the test kit's files of every
// format, both read the same format and dimensions, and the loader decodes them.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <vector>

#include "engine/device/tests/TestDevice_win.h"
#include "engine/texture/ImageHeader.h"
#include "engine/texture/tests/ImageFiles.h"

using namespace Tk3D;

namespace {

// Runs the same in-memory image files through checkImageHeader and through D3DX and expects equal
// answers. For each file the header is read by both, then the D3DX resource type decides which of
// three create functions decodes it on a test device. platformFormat() translates the check's
// format into the D3DX one so that the two can be compared. A disagreement in a field is recorded
// and the loop goes on, while a failed D3DX header read ends the test.
D3DXIMAGE_FILEFORMAT platformFormat(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Bmp:
        return D3DXIFF_BMP;
    case ImageFormat::Tga:
        return D3DXIFF_TGA;
    case ImageFormat::Dds:
        return D3DXIFF_DDS;
    case ImageFormat::Png:
        return D3DXIFF_PNG;
    case ImageFormat::Jpg:
        return D3DXIFF_JPG;
    }
    // Reached for a value outside the enumeration; no image file is reported with this format, so
    // the comparison fails.
    return D3DXIFF_FORCE_DWORD;
}

TEST(ImageHeaderAgainstLoader, BothReadTheSameHeaderAndTheLoaderDecodes)
{
    using Testing::ImageFiles::DdsKind;
    // The same files as goodFiles() in ImageHeaderTest.cpp, in the same order. The trace in the
    // loop gives the index into this list.
    const std::vector<std::vector<uint8_t>> files = {
        Testing::ImageFiles::bmp(3, 2),
        Testing::ImageFiles::bmp(5, -3, 8),
        Testing::ImageFiles::bmp(2, 2, 32),
        Testing::ImageFiles::bmpRle8(300, 3),
        Testing::ImageFiles::tga(3, 2),
        Testing::ImageFiles::tga(300, 2, true),
        Testing::ImageFiles::dds(DdsKind::Argb8, 8, 4, 4),
        Testing::ImageFiles::dds(DdsKind::Argb8, 4, 4, 0),
        Testing::ImageFiles::dds(DdsKind::Dxt1, 16, 16, 5),
        Testing::ImageFiles::dds(DdsKind::CubeArgb8, 4, 4, 3),
        Testing::ImageFiles::dds(DdsKind::VolumeArgb8, 4, 4, 3, 4),
        Testing::ImageFiles::png(3, 2),
        Testing::ImageFiles::jpg(17, 9),
    };
    Testing::TestDevice device;
    // Reading the header needs no device, but creating the textures below does.
    ASSERT_TRUE(device.ok());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& file = files[i];
        const CImageHeader header = checkImageHeader(file);
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info), D3D_OK);
        EXPECT_EQ(info.ImageFileFormat, platformFormat(header.format));
        EXPECT_EQ(info.Width, header.width);
        EXPECT_EQ(info.Height, header.height);
        EXPECT_EQ(info.Depth, header.depth);
        EXPECT_EQ(info.MipLevels, header.mipLevels);
        // Six faces are tested first, then depth, so a file with one face and one slice counts as
        // a plain texture.
        EXPECT_EQ(info.ResourceType, header.faces == 6  ? D3DRTYPE_CUBETEXTURE
                                     : header.depth > 1 ? D3DRTYPE_VOLUMETEXTURE
                                                        : D3DRTYPE_TEXTURE);

        // One pointer receives whichever of the three interfaces is created. Each derives from
        // IUnknown, which is enough for the Release at the end.
        IUnknown* texture = nullptr;
        HRESULT hr = E_FAIL;
        if (info.ResourceType == D3DRTYPE_CUBETEXTURE)
            hr = D3DXCreateCubeTextureFromFileInMemory(device.get(), file.data(), UINT(file.size()),
                                                       reinterpret_cast<IDirect3DCubeTexture9**>(&texture));
        else if (info.ResourceType == D3DRTYPE_VOLUMETEXTURE)
            hr = D3DXCreateVolumeTextureFromFileInMemory(device.get(), file.data(), UINT(file.size()),
                                                         reinterpret_cast<IDirect3DVolumeTexture9**>(&texture));
        else
            hr = D3DXCreateTextureFromFileInMemory(device.get(), file.data(), UINT(file.size()),
                                                   reinterpret_cast<IDirect3DTexture9**>(&texture));
        // Not an ASSERT, which would leave the function before the texture is released.
        EXPECT_EQ(hr, D3D_OK);
        if (texture)
            texture->Release();
    }
}

} // namespace
