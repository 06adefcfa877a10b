// PSD layer images on a real device: channel data in a memory file are decoded when the textures
// are filled and drawn through a picture sheet.
#include <gtest/gtest.h>

#include "engine/device/Device_win.h"
#include "engine/psd/PSDLayerImage_win.h"
#include "engine/psd/tests/PSDTestData.h"
#include "engine/resource/tests/MemoryMapping_win.h"
#include "engine/sheets/PictureSheet_win.h"
#include "engine/sheets/tests/SheetDevice_win.h"

namespace Tk3D {
namespace {

using namespace Testing;

// The handler set in SetUp captures nothing, so it writes to this function-local static. The list
// outlives a single test, which is why SetUp empties it.
std::vector<std::string>& fatalMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

class LayerImageOnDevice : public SheetDeviceTest {
protected:
    void SetUp() override
    {
        SheetDeviceTest::SetUp();
        fatalMessages().clear();
        former = setPSDFatalHandler([](const std::string& m) { fatalMessages().push_back(m); });
    }
    void TearDown() override
    {
        // The former handler goes back before the base class tears down, the reverse of SetUp, so
        // that later tests do not report into fatalMessages().
        setPSDFatalHandler(former);
        SheetDeviceTest::TearDown();
    }

    // A 4 x 2 layer at document pixels (10, 20)-(14, 22) over the given channels, its data a view
    // of a file that holds some bytes before them.
    JPtr<JPSDLayerImage> layerImage(const std::vector<std::pair<int16_t, std::vector<uint8_t>>>& channels,
                                    bool multiply = false, uint8_t opacity = 255)
    {
        CPSDLayerDescription layer;
        layer.name = "Shadow";
        layer.left = 10;
        layer.top = 20;
        layer.right = 14;
        layer.bottom = 22;
        layer.opacity = opacity;
        layer.multiply = multiply;
        layer.format = multiply ? TexelFormat::X8R8G8B8 : TexelFormat::A8R8G8B8;
        // Seven bytes in front make the view start at 7 and not 0, so a read from the start of the
        // file would meet 0xEE bytes.
        std::vector<uint8_t> bytes(7, 0xEE);
        for (const auto& [id, data] : channels) {
            layer.channels[layer.channelCount++] = {id, uint32_t(data.size())};
            bytes.insert(bytes.end(), data.begin(), data.end());
        }
        file = makeJ<CMemoryMapping>(bytes, "menu.psd");
        auto image = makeJ<JPSDLayerImage>(layer);
        image->setChannelData(file->createChild(7, uint32_t(bytes.size() - 7)).get());
        return image;
    }
    JPtr<JScene> sceneOf(JPictureSheetImage* image)
    {
        JPtr<JScene> scene = pixelScene();
        scene->addChild(makeJ<JPictureSheet>(image).get());
        return scene;
    }

    PSDFatalHandler former = nullptr;
    JPtr<CMemoryMapping> file;
};

TEST_F(LayerImageOnDevice, ChannelsAreDecodedWhenTheTexturesAreFilled)
{
    // Channel -1 is alpha. In channel 0, red, 0xFD stands for -3 and repeats 200 four times for
    // the first row; 0x03 copies the next four values, 10 to 40, for the second.
    auto image = layerImage({{-1, rawChannel({255, 255, 128, 0, 255, 255, 255, 255})},
                             {0, runLengthChannel({{0xFD, 200}, {0x03, 10, 20, 30, 40}})},
                             {1, rawChannel({0, 0, 0, 0, 0, 0, 0, 0})},
                             {2, rawChannel({0, 50, 0, 0, 0, 0, 0, 0})}});
    EXPECT_EQ(file->unmaps(), 0); // nothing is decoded before a texture needs it
    drawFrame(sceneOf(image.get()).get(), 0x0000FF);
    EXPECT_EQ(file->unmaps(), 1);
    const auto expectPixel = [this](int x, int y, uint32_t rgb) {
        expectColour(at(x, y), rgb, 2, std::to_string(x) + "," + std::to_string(y));
    };
    // At (12, 20) red is 200 * 128 / 255 = 100, or 0x64, and blue 255 * 127 / 255 = 127, or 0x7F.
    // At (13, 21) red is the copied 40, or 0x28.
    expectPixel(10, 20, 0xC80000);
    expectPixel(11, 20, 0xC80032);
    expectPixel(12, 20, 0x64007F); // half transparent over blue
    expectPixel(13, 20, 0x0000FF);
    expectPixel(13, 21, 0x280000);
    // The right and bottom edges, 14 and 22, are exclusive, so the pixels there and the one left
    // of the layer keep the exact background.
    EXPECT_EQ(at(9, 20), 0x0000FFu);
    EXPECT_EQ(at(14, 21), 0x0000FFu);
    EXPECT_EQ(at(10, 22), 0x0000FFu);

    // The device goes and comes back: the channels are decoded again.
    setDevice(nullptr);
    useAsEngineDevice();
    // No frame is drawn in between, so it is the return of the device that refills the textures.
    EXPECT_EQ(file->unmaps(), 2);
    EXPECT_TRUE(fatalMessages().empty());
}

TEST_F(LayerImageOnDevice, MultiplyLayersDarkenOnlyWhereOpaque)
{
    auto image = layerImage({{-1, rawChannel({0, 255, 0, 255, 0, 255, 0, 255})},
                             {0, rawChannel({128, 128, 128, 128, 128, 128, 128, 128})},
                             {1, rawChannel({255, 255, 255, 255, 255, 255, 255, 255})},
                             {2, rawChannel({0, 0, 0, 0, 0, 0, 0, 0})}},
                            true);
    drawFrame(sceneOf(image.get()).get(), 0xC86432);
    // Alpha is 0 here, so the background stays as it was. At (11, 20) the layer is opaque and
    // scales it: red 200 * 128 / 255 is 100, green 100 * 255 / 255 stays 100 and blue is
    // multiplied by 0.
    EXPECT_EQ(at(10, 20), 0xC86432u);
    EXPECT_NEAR(redOf(at(11, 20)), 100, 2);
    EXPECT_NEAR(greenOf(at(11, 20)), 100, 2);
    EXPECT_EQ(blueOf(at(11, 20)), 0);
}

TEST_F(LayerImageOnDevice, ShortChannelDataIsAFatalErrorNamingFileAndLayer)
{
    std::vector<uint8_t> red = rawChannel({1, 2, 3, 4, 5, 6, 7, 8});
    // The 4 x 2 layer needs 8 values after the 2-byte compression code; 6 bytes leave only 4 of
    // them.
    red.resize(6);
    auto image = layerImage({{0, red}});
    drawFrame(sceneOf(image.get()).get());
    ASSERT_EQ(fatalMessages().size(), 1u);
    EXPECT_EQ(fatalMessages()[0].rfind("File menu.psd, layer Shadow: channel 0", 0), 0u) << fatalMessages()[0];

    fatalMessages().clear();
    // The first two bytes, 0 and 3, are the compression code, high byte first.
    auto zip = layerImage({{0, {0, 3, 1, 2}}});
    drawFrame(sceneOf(zip.get()).get());
    EXPECT_EQ(fatalMessages(), (std::vector<std::string>{"File menu.psd: invalid layer compression 3 (not 0/1)"}));
}

TEST_F(LayerImageOnDevice, ClonesShareTheChannelData)
{
    auto image = layerImage({{0, rawChannel({1, 2, 3, 4, 5, 6, 7, 8})}});
    JPtr<JSceneGraphObject> copy = image->clone();
    auto* clone = static_cast<JPSDLayerImage*>(copy.get());
    EXPECT_EQ(clone->channelData(), image->channelData());
    EXPECT_EQ(clone->layer().name, "Shadow");
    EXPECT_EQ(clone->width(), 4);
    EXPECT_EQ(clone->left(), 10.0f);
    EXPECT_FALSE(clone->multipliesBackground());
}

TEST_F(LayerImageOnDevice, ALayerWithoutChannelDataIsOpaqueBlack)
{
    CPSDLayerDescription layer;
    layer.right = 3;
    layer.bottom = 3;
    // The layer declares 11 bytes, 2 for the compression code and 9 for 3 x 3 values, but
    // setChannelData is not called. Drawing must still work without a fatal message.
    layer.channels[0] = {0, 11};
    layer.channelCount = 1;
    auto image = makeJ<JPSDLayerImage>(layer);
    drawFrame(sceneOf(image.get()).get(), 0x00FF00);
    EXPECT_EQ(at(1, 1), 0u);
    EXPECT_TRUE(fatalMessages().empty());
}

} // namespace
} // namespace Tk3D
