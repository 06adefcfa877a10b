// Texture values over image files on a real device: the formats, sizes and mip levels the texture
// settings give, cloning, the constant texture value, and images that cannot be read.
#include <gtest/gtest.h>

#include <comdef.h>
#include <d3dx9.h>

#include <string>
#include <vector>

#include "engine/device/Device_win.h"
#include "engine/device/DirectXException_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/resource/tests/MemoryMapping_win.h"
#include "engine/texture/MappedImage_win.h"
#include "engine/texture/tests/ImageFiles.h"
#include "tests/support/CaseName.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// Loads generated image files through JMappedImage and inspects the Direct3D textures that come
// out. A test sets textureSettings() first, wraps the file's bytes in a CMemoryMapping and calls
// getInterface(), which does the loading. The mapping counts how often its view was released,
// which shows when a file was loaded and that it was let go. Other tests take the device away and
// give it back, clone an image, or feed it bytes that are no image. The last one covers a texture
// value that has no file behind it.
enum class File { Tga24, Tga32, DdsX8 };

std::vector<uint8_t> imageFile(File kind, uint32_t width, uint32_t height)
{
    // Half-transparent texels with x in the red and y in the green byte, so the files are neither
    // opaque nor of one colour.
    const ImageFiles::TexelColour colour = [](uint32_t x, uint32_t y, uint32_t) {
        return 0x80000000u | x << 16 | y << 8;
    };
    switch (kind) {
    case File::Tga24:
        return ImageFiles::tga(width, height, 24, colour);
    case File::Tga32:
        return ImageFiles::tga(width, height, 32, colour);
    case File::DdsX8:
        return ImageFiles::dds(ImageFiles::DdsKind::Xrgb8, width, height, 1, 1, colour);
    }
    // Reached for a value outside the enumeration; the empty file is one the header check refuses.
    return {};
}

JPtr<Testing::CMemoryMapping> mapping(std::vector<uint8_t> bytes)
{
    return makeJ<Testing::CMemoryMapping>(std::move(bytes), "image");
}

// A null pointer or a texture of another type gives a description of zeros, so the caller's
// comparison fails instead of the cast going wrong.
D3DSURFACE_DESC topLevel(IDirect3DBaseTexture9* texture)
{
    D3DSURFACE_DESC desc{};
    if (texture && texture->GetType() == D3DRTYPE_TEXTURE)
        static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &desc);
    return desc;
}

class MappedImages : public Testing::DeviceTest {};

struct FormatCase {
    int32_t compression;
    File file;
    D3DFORMAT created;
};

// Takes the device from MappedImages and adds the parameter through WithParamInterface, since
// TestWithParam would bring in a second testing::Test base.
class MappedImageFormats : public MappedImages, public testing::WithParamInterface<FormatCase> {};

} // namespace

TEST_P(MappedImageFormats, FollowTextureCompression)
{
    const FormatCase& c = GetParam();
    // Set before the first getInterface(), where the texture is made with the settings of that
    // moment.
    textureSettings().compression = c.compression;
    JPtr<JMappedImage> image = makeJ<JMappedImage>(mapping(imageFile(c.file, 8, 8)).get());
    IDirect3DBaseTexture9* texture = image->getInterface();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(topLevel(texture).Format, c.created);
    EXPECT_EQ(topLevel(texture).Pool, D3DPOOL_MANAGED);
}

// This device has no 24-bit textures: D3DX gives X8R8G8B8 where R8G8B8 is asked for.
INSTANTIATE_TEST_SUITE_P(
    CompressionByFile, MappedImageFormats,
    testing::Values(FormatCase{0, File::Tga24, D3DFMT_X8R8G8B8}, FormatCase{0, File::Tga32, D3DFMT_A8R8G8B8},
                    FormatCase{0, File::DdsX8, D3DFMT_X8R8G8B8}, FormatCase{1, File::Tga24, D3DFMT_DXT1},
                    FormatCase{1, File::Tga32, D3DFMT_DXT5}, FormatCase{1, File::DdsX8, D3DFMT_X8R8G8B8},
                    FormatCase{2, File::Tga24, D3DFMT_R5G6B5}, FormatCase{2, File::Tga32, D3DFMT_A4R4G4B4},
                    FormatCase{2, File::DdsX8, D3DFMT_X8R8G8B8}),
    Testing::CaseName());

TEST_F(MappedImages, ResolutionDegradationShrinksEverySideToAtLeastOne)
{
    struct Case {
        uint32_t width, height;
        int32_t degradation;
        UINT expectedWidth, expectedHeight;
    };
    // Sides are shifted separately: 256 x 64 by 2 gives 64 x 16. A shift of 40 is clamped to 31,
    // which leaves 0 and is raised to 1; -2 is clamped to 0 and changes nothing.
    for (const Case& c :
         {Case{256, 64, 2, 64, 16}, Case{2, 2, 2, 1, 1}, Case{16, 8, 40, 1, 1}, Case{16, 8, -2, 16, 8}}) {
        textureSettings().resDegradation = c.degradation;
        JPtr<JMappedImage> image = makeJ<JMappedImage>(mapping(imageFile(File::Tga32, c.width, c.height)).get());
        const D3DSURFACE_DESC top = topLevel(image->getInterface());
        EXPECT_EQ(top.Width, c.expectedWidth) << c.width << " x " << c.height << " >> " << c.degradation;
        EXPECT_EQ(top.Height, c.expectedHeight) << c.width << " x " << c.height << " >> " << c.degradation;
    }
}

TEST_F(MappedImages, AutomaticMipMapsOnlyWhenTheSettingAllowsThem)
{
    // Without this capability the automatic case could not succeed, so the test stops with a
    // reason.
    ASSERT_TRUE(getDeviceCaps().Caps2 & D3DCAPS2_CANAUTOGENMIPMAP) << "the device cannot build mip levels";
    for (bool automatic : {true, false}) {
        textureSettings().autoGenMipMaps = automatic;
        JPtr<JMappedImage> image = makeJ<JMappedImage>(mapping(imageFile(File::Tga32, 8, 4)).get());
        IDirect3DBaseTexture9* texture = image->getInterface();
        ASSERT_NE(texture, nullptr);
        // The level count alone would not tell an automatic chain from a texture with a single
        // level, so the usage flag is checked too.
        const bool generated = (topLevel(texture).Usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
        EXPECT_EQ(generated, automatic);
        if (automatic)
            EXPECT_EQ(texture->GetLevelCount(), 1u) << "the device keeps the lower levels";
        else
            EXPECT_EQ(texture->GetLevelCount(), 4u) << "a full chain from D3DX: 8x4 down to 1x1";
    }
}

TEST_F(MappedImages, TheFilesViewIsReleasedAfterLoadingAndTheTextureFollowsTheDevice)
{
    JPtr<Testing::CMemoryMapping> file = mapping(imageFile(File::Tga32, 4, 4));
    JPtr<JMappedImage> image = makeJ<JMappedImage>(file.get());
    ASSERT_NE(image->getInterface(), nullptr);
    // One load releases the view once. The count is the measure for the reload further down.
    EXPECT_EQ(file->unmaps(), 1);

    // Without a device the image gives no texture, and the read does not touch the file: the count
    // reaches 2 only through the load after the device is back.
    setDevice(nullptr);
    EXPECT_EQ(image->getInterface(), nullptr);
    useAsEngineDevice();
    EXPECT_NE(image->getInterface(), nullptr) << "made again for the new device";
    EXPECT_EQ(file->unmaps(), 2);
}

TEST_F(MappedImages, AVolumeImageBecomesAVolumeTexture)
{
    // The 1 is the number of mip levels and the 4 after it the depth; with the two swapped the
    // file would have a single slice.
    JPtr<JMappedImage> image = makeJ<JMappedImage>(
        mapping(ImageFiles::dds(ImageFiles::DdsKind::VolumeArgb8, 4, 4, 1, 4, ImageFiles::solid(0xFF336699))).get());
    IDirect3DBaseTexture9* texture = image->getInterface();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetType(), D3DRTYPE_VOLUMETEXTURE);
}

TEST_F(MappedImages, ClonesWithinOneCloneShareOneObjectAndTheFile)
{
    JPtr<Testing::CMemoryMapping> file = mapping(imageFile(File::Tga24, 4, 4));
    JPtr<JMappedImage> image = makeJ<JMappedImage>(file.get());
    // Records what has been cloned already. Both calls get the same map, so the second returns the
    // first one's object.
    CloneMap map;
    JPtr<JSceneGraphObject> first = image->clone(&map);
    JPtr<JSceneGraphObject> second = image->clone(&map);
    EXPECT_EQ(first.get(), second.get());
    auto* copy = dynamic_cast<JMappedImage*>(first.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, image.get());
    // The copy refers to the same mapping but loads a texture through its own getInterface().
    EXPECT_EQ(copy->file(), file.get());
    EXPECT_NE(copy->getInterface(), nullptr);
    // `first` is still alive, so the new copy cannot have been given its address by chance.
    EXPECT_NE(image->clone().get(), first.get()) << "another clone operation makes another copy";
}

// The header check sees the bytes before D3DX does.
TEST_F(MappedImages, BytesThatAreNoImageRaiseAtTheFirstReadAndLeaveNoTexture)
{
    const std::string text = "this is a text file, not an image";
    // The name ends in .tga although the content is text: the message expected below comes from
    // the bytes, not from the name.
    JPtr<Testing::CMemoryMapping> file = makeJ<Testing::CMemoryMapping>(text, "notes.tga");
    // Stands outside the try block because creating the value must not throw; the file is first
    // examined by getInterface().
    JPtr<JMappedImage> image = makeJ<JMappedImage>(file.get());
    try {
        image->getInterface();
        FAIL() << "no error";
    } catch (const CDirectX_Exception& e) {
        // The header check's complaint arrives as a DirectX exception with a D3DX result code, so
        // callers handle one type of error.
        EXPECT_EQ(e.result(), D3DXERR_INVALIDDATA);
        EXPECT_EQ(std::string(e.what()), "D3DXERR_INVALIDDATA: the image is not a BMP, TGA, DDS, PNG or JPG file");
    }
    EXPECT_EQ(file->unmaps(), 1) << "the view is released after a failed load too";
    // The second read must not throw again; outside the try block, an exception would fail the
    // test.
    EXPECT_EQ(image->getInterface(), nullptr) << "the value stays without texture";
}

TEST_F(MappedImages, AConstantTextureValueKeepsItsTextureUntilTheDeviceGoes)
{
    ComPtr<IDirect3DTexture9> texture;
    ASSERT_EQ(dev.get()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put(), nullptr), D3D_OK);
    JPtr<JValue<IDirect3DBaseTexture9>> value = makeJ<JValue<IDirect3DBaseTexture9>>(texture.get());
    // Starts out valid, so that its turning invalid below can be put down to the change of the
    // value.
    CDependentObject dependant(true);
    CDependentObject::addDependant(*value, &dependant);
    EXPECT_TRUE(value->isValid());
    EXPECT_EQ(value->getInterface(), texture.get());
    value->validateIfChanged(); // as its holder does
    EXPECT_TRUE(value->isRegistered());

    // A value without a file has nothing to load again, so it stays valid and keeps its texture.
    value->invalidate(); // a change of whatever holds it
    EXPECT_TRUE(value->isValid());
    EXPECT_EQ(value->getInterface(), texture.get());

    value->setValue(nullptr);
    EXPECT_TRUE(value->isValid());
    EXPECT_FALSE(dependant.isValid()) << "the change reached the dependants";
    // Puts the texture back, so that the loss of the device has something to clear.
    value->setValue(texture.get());

    setDevice(nullptr);
    EXPECT_EQ(value->getInterface(), nullptr) << "the texture belonged to the device that went";
    EXPECT_TRUE(value->isValid());
    // `dependant` was declared after `value` and is destroyed before it, so it is taken off the
    // list while both exist.
    CDependentObject::removeDependant(*value, &dependant);
}
