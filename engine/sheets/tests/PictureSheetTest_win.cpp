// Picture sheets on a real device: pictures of our own are tiled, filled and drawn through
// "ui.fx", and the back buffer is read back.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/tests/ComForTests_win.h"
#include "engine/device/Device_win.h"
#include "engine/script/tests/DispatchTestSupport_win.h"
#include "engine/sheets/PictureSheet_win.h"
#include "engine/sheets/tests/SheetDevice_win.h"

namespace Tk3D {
namespace {

using namespace Testing;

// A picture whose pixels come from a function of (x, y) giving ARGB.
class CPatternImage : public JPictureSheetImage {
public:
    using Pattern = std::function<uint32_t(uint32_t x, uint32_t y)>;

    // The rectangle runs from (0, 0) to the picture's size, so in a scene of back-buffer pixels
    // each picture pixel lands on the screen pixel with the same coordinates.
    CPatternImage(int32_t width, int32_t height, Pattern pattern, D3DFORMAT format = D3DFMT_A8R8G8B8)
        : m_pattern(std::move(pattern))
    {
        setPicture(width, height, 0, 0, float(width), float(height), format);
    }
    // The multiply flag and the list of pools are not copied; a clone starts with false and an
    // empty list.
    CPatternImage(const CPatternImage& source, CloneMap* map)
        : JPictureSheetImage(source, map), m_pattern(source.m_pattern)
    {
    }
    TK3D_SCENE_CLONE(CPatternImage)

    void fillSurface(IDirect3DSurface9* surface) override
    {
        D3DSURFACE_DESC desc{};
        if (surface)
            surface->GetDesc(&desc);
        // The pool tells which way the picture was filled: a managed surface is a tile's own
        // texture, a scratch one is a temporary surface whose pixels are copied to the tiles.
        filledPools.push_back(desc.Pool);
        const CLockedSurface locked(surface, width(), height());
        const CPixelTarget& t = locked.target();
        for (uint32_t y = 0; y < t.height; ++y)
            for (uint32_t x = 0; x < t.width; ++x)
                *reinterpret_cast<uint32_t*>(t.pixel(x, y)) = m_pattern(x, y);
    }
    bool multipliesBackground() const override { return multiply; }

    bool multiply = false;
    std::vector<D3DPOOL> filledPools;

private:
    Pattern m_pattern;
};

// Red by column (repeating every 200), green a quarter of the column, blue by row.
uint32_t gradient(uint32_t x, uint32_t y)
{
    // For a picture of 1000 x 300 each channel stays within a byte: green reaches 249 and blue
    // runs from 0 to 255. Pixel (510, 150) has red 110, green 127 and blue 127, so a tile shifted
    // by a few columns shows in the red channel.
    return 0xFF000000u | (x % 200) << 16 | (x / 4) << 8 | (y * 255 / 299);
}

CPatternImage::Pattern solid(uint32_t argb)
{
    return [argb](uint32_t, uint32_t) { return argb; };
}

class PictureSheetOnDevice : public SheetDeviceTest {
protected:
    // The back buffer is larger than the widest picture here, 1000 x 300, so background stays
    // visible to the right and below.
    PictureSheetOnDevice() : SheetDeviceTest(1024, 320) {}
    void TearDown() override
    {
        // The limit and the texture maker are global settings; left changed, they would alter the
        // tiling of later tests.
        pictureTextureLimit() = {};
        tileTextureMaker() = saved;
        SheetDeviceTest::TearDown();
    }
    // A sheet showing `image` in a scene of back-buffer pixels.
    JPtr<JScene> sceneOf(JPictureSheetImage* image, JPtr<JPictureSheet>* sheetOut = nullptr)
    {
        JPtr<JScene> scene = pixelScene();
        auto sheet = makeJ<JPictureSheet>(image);
        scene->addChild(sheet.get());
        if (sheetOut)
            *sheetOut = sheet;
        return scene;
    }
    // Read when the fixture is constructed, before a test body can replace the maker.
    TileTextureMaker saved = tileTextureMaker();
};

TEST_F(PictureSheetOnDevice, AWidePictureDrawsAsTwoTilesThatMeetWithoutASeam)
{
    // With textures limited to 512 pixels, a width of 1000 needs two tiles while the height of 300
    // fits one.
    pictureTextureLimit() = {512, 512};
    auto image = makeJ<CPatternImage>(1000, 300, &gradient);
    drawFrame(sceneOf(image.get()).get(), 0x0000FF);
    saveShot("two_tiles");

    ASSERT_EQ(image->tiles().size(), 2u);
    EXPECT_EQ(image->tiles()[0].x, 0u);
    // The first tile covers columns 0 to 511, so the second repeats two of them, 510 and 511. It
    // covers the remaining 1000 - 510 = 490 columns.
    EXPECT_EQ(image->tiles()[1].x, 510u);
    const UINT secondWidth = image->tiles()[1].textureWidth;
    // The texture may have the exact width or the next power of two; the covered width is 490 in
    // both cases.
    EXPECT_TRUE(secondWidth == 490 || secondWidth == 512) << secondWidth;
    EXPECT_EQ(image->tiles()[1].coveredWidth, 490u);
    EXPECT_EQ(image->filledPools, (std::vector<D3DPOOL>{D3DPOOL_SCRATCH})); // filled once, then copied

    for (int y : {0, 1, 150, 298, 299}) {
        // Checks every column around the overlap at 510 and 511, where a gap, a doubled column or
        // filtering across the edge would show.
        for (int x = 490; x <= 530; ++x)
            expectColour(at(x, y), gradient(uint32_t(x), uint32_t(y)), 2,
                         "seam " + std::to_string(x) + "," + std::to_string(y));
        for (int x : {0, 1, 100, 300, 700, 998, 999})
            expectColour(at(x, y), gradient(uint32_t(x), uint32_t(y)), 2,
                         "at " + std::to_string(x) + "," + std::to_string(y));
    }
    // Nothing beyond the picture.
    expectColour(at(1000, 150), 0x0000FF, 0, "right of the picture");
    expectColour(at(500, 300), 0x0000FF, 0, "below the picture");
}

TEST_F(PictureSheetOnDevice, APictureThatFitsOneTextureIsFilledInPlace)
{
    auto image = makeJ<CPatternImage>(100, 50, solid(0xFF40C020));
    drawFrame(sceneOf(image.get()).get());
    ASSERT_EQ(image->tiles().size(), 1u);
    // A single tile needs no scratch surface: the one fill goes straight into the managed texture.
    EXPECT_EQ(image->filledPools, (std::vector<D3DPOOL>{D3DPOOL_MANAGED}));
    expectColour(at(0, 0), 0x40C020, 1, "first pixel");
    expectColour(at(99, 49), 0x40C020, 1, "last pixel");
    expectColour(at(100, 49), 0, 0, "past the picture");
    expectColour(at(99, 50), 0, 0, "below the picture");
}

TEST_F(PictureSheetOnDevice, PicturesWithAndWithoutAlphaBlendAsTheyShould)
{
    struct Case {
        const char* what;
        uint32_t argb;
        D3DFORMAT format;
        bool multiply;
        uint32_t background, expected;
    };
    // Half transparent red leaves 127 of the blue's 255. In the X8 format the alpha byte of 0 is
    // ignored, so the red covers fully. Multiplying scales each background channel: 0xC8 x 0x80 /
    // 255 is 200 x 128 / 255, about 100 or 0x64, while a channel of 0xFF keeps the background.
    const Case cases[] = {
        {"half transparent red over blue", 0x80FF0000, D3DFMT_A8R8G8B8, false, 0x0000FF, 0x80007F},
        {"no alpha covers", 0x00FF0000, D3DFMT_X8R8G8B8, false, 0x0000FF, 0xFF0000},
        {"multiply", 0x0080FFFF, D3DFMT_X8R8G8B8, true, 0xC86432, 0x646432},
        {"multiply white keeps", 0x00FFFFFF, D3DFMT_X8R8G8B8, true, 0xC86432, 0xC86432},
    };
    for (const Case& c : cases) {
        auto image = makeJ<CPatternImage>(20, 10, solid(c.argb), c.format);
        image->multiply = c.multiply;
        drawFrame(sceneOf(image.get()).get(), c.background);
        expectColour(at(10, 5), c.expected, 2, c.what);
        // Column 30 is outside the picture of 20 x 10, so the background must be unchanged there.
        expectColour(at(30, 5), c.background, 0, c.what);
    }
}

TEST_F(PictureSheetOnDevice, ATileWhoseTextureCannotBeMadeIsLeftOut)
{
    pictureTextureLimit() = {512, 512};
    // Requests 512 wide go on to the device and other widths fail, which lets the first tile
    // succeed and refuses a second one of 490.
    tileTextureMaker() = [](IDirect3DDevice9* d, UINT w, UINT h, D3DFORMAT f, IDirect3DTexture9** t) {
        return w == 512 ? d->CreateTexture(w, h, 1, 0, f, D3DPOOL_MANAGED, t, nullptr) : E_OUTOFMEMORY;
    };
    auto image = makeJ<CPatternImage>(1000, 300, &gradient);
    drawFrame(sceneOf(image.get()).get(), 0x0000FF);
    // The failed tile keeps its place in the list with a null texture, and drawing has to skip it.
    ASSERT_EQ(image->tiles().size(), 2u);
    EXPECT_TRUE(image->tiles()[0].texture);
    EXPECT_FALSE(image->tiles()[1].texture);
    expectColour(at(100, 100), gradient(100, 100), 2, "the first tile");
    expectColour(at(700, 100), 0x0000FF, 0, "where the second tile would be");
}

TEST_F(PictureSheetOnDevice, TilesGoWithTheDeviceAndComeBackFilled)
{
    auto image = makeJ<CPatternImage>(64, 64, solid(0xFF00FF00));
    JPtr<JScene> scene = sceneOf(image.get());
    drawFrame(scene.get());
    EXPECT_TRUE(image->isValid());
    // Taking the device away drops the tiles and the vertex buffer and makes the image invalid.
    setDevice(nullptr);
    EXPECT_TRUE(image->tiles().empty());
    EXPECT_EQ(image->vertexBuffer(), nullptr);
    EXPECT_FALSE(image->isValid());
    useAsEngineDevice();
    // Two fills before the next frame is drawn: the returning device itself makes the image fill
    // its textures again.
    EXPECT_EQ(image->filledPools.size(), 2u);
    drawFrame(scene.get());
    expectColour(at(32, 32), 0x00FF00, 1, "after the device came back");
}

TEST_F(PictureSheetOnDevice, EmptyPicturesMakeAndDrawNothing)
{
    // One zero dimension is enough to make the picture empty; no surface is even offered for
    // filling.
    auto image = makeJ<CPatternImage>(0, 10, solid(0xFFFFFFFF));
    drawFrame(sceneOf(image.get()).get());
    EXPECT_TRUE(image->tiles().empty());
    EXPECT_TRUE(image->filledPools.empty());
    expectColour(at(0, 0), 0, 0, "nothing drawn");
    // A sheet without an image still runs its material.
    JPtr<JScene> scene = pixelScene();
    // The temporary pointer ends with this statement, so the scene's own reference keeps the sheet
    // alive for the frame.
    scene->addChild(makeJ<JPictureSheet>().get());
    drawFrame(scene.get());
}

TEST_F(PictureSheetOnDevice, ClonesShareTheImageUnlessItIsDuplicated)
{
    auto image = makeJ<CPatternImage>(4, 4, solid(0xFFFFFFFF));
    auto sheet = makeJ<JPictureSheet>(image.get());
    JPtr<JSceneGraphObject> copy = sheet->clone();
    auto* clone = static_cast<JPictureSheet*>(copy.get());
    EXPECT_EQ(clone->getImage().get(), image.get());
    // The clone shares the material as well as the image.
    EXPECT_EQ(clone->material(), sheet->material());
    // The flag sits on the image, not the sheet, so it changes what the next clone of a sheet
    // showing it does.
    image->setDuplicateOnClone(true);
    JPtr<JSceneGraphObject> second = sheet->clone();
    EXPECT_NE(static_cast<JPictureSheet*>(second.get())->getImage().get(), image.get());
    EXPECT_EQ(static_cast<JPictureSheet*>(second.get())->getImage()->width(), 4);
}

TEST_F(PictureSheetOnDevice, TheRectangleIsTheImages)
{
    auto image = makeJ<CPatternImage>(4, 4, solid(0xFFFFFFFF));
    // The rectangle is moved away from the origin, so a result worked out from the width and
    // height alone would not match.
    image->setPicture(40, 30, -20, 5, 20, 35, D3DFMT_A8R8G8B8);
    auto sheet = makeJ<JPictureSheet>(image.get());
    CBoundingBoxf box;
    sheet->getRect(box);
    EXPECT_EQ(box, (CBoundingBoxf{{-20, 5, 0}, {20, 35, 0}}));
}

TEST_F(PictureSheetOnDevice, TheImagePropertyTakesPictureImagesOnly)
{
    auto image = makeJ<CPatternImage>(4, 4, solid(0xFFFFFFFF));
    auto sheet = makeJ<JPictureSheet>(image.get());
    IDispatch* face = sheet->comInterface();

    Var got;
    // Read as "image" but written as "Image" below: the property name is matched without regard to
    // case.
    ASSERT_EQ(getProperty(face, L"image", &got), S_OK);
    EXPECT_EQ(objectIn<CPatternImage>(got), image.get());

    auto other = makeJ<JGroup>();
    // An object of the wrong kind is no error for the caller; it clears the image, as does the
    // number below. The real image is put back in between, so that the second clearing is tested
    // too.
    EXPECT_EQ(putProperty(face, L"Image", Var(static_cast<IUnknown*>(other->comInterface()))), S_OK);
    EXPECT_EQ(sheet->getImage().get(), nullptr);
    EXPECT_EQ(putProperty(face, L"Image", Var(static_cast<IUnknown*>(image->comInterface()))), S_OK);
    EXPECT_EQ(sheet->getImage().get(), image.get());
    EXPECT_EQ(putProperty(face, L"Image", Var(3)), S_OK);
    EXPECT_EQ(sheet->getImage().get(), nullptr);

    // The property takes exactly one value and cannot be called as a method, and this interface
    // does not know the name Transform.
    EXPECT_EQ(invokeName(face, L"Image", DISPATCH_PROPERTYPUT, {Var(1), Var(2)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(callMethod(face, L"Image"), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(idOf(face, L"Transform"), DISPID_UNKNOWN);
}

} // namespace
} // namespace Tk3D
