// PSD files opened as scenes through the scene cache: names, groups, paths, text layers and their
// styles, drawn on a real device through "ui.fx"; and the reader's fatal errors, after which the
// cache keeps nothing of the file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "engine/psd/PSDLayerImage_win.h"
#include "engine/psd/PSDPath.h"
#include "engine/psd/PSDScene_win.h"
#include "engine/psd/tests/PSDWriter.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/sheets/tests/SheetDevice_win.h"

namespace Tk3D {
namespace {

using namespace Testing;
namespace fs = std::filesystem;

// The device and the document share this size, so one document pixel falls on one screen pixel and
// the drawing test can sample at layer coordinates.
constexpr uint32_t kWidth = 256, kHeight = 128;

// The menu of the demonstration: a run-length background, a hidden layer, three layers named
// 'button', two paths, one "tySh" and one "TySh" text layer.
std::vector<uint8_t> menuFile()
{
    CPSDTestFile file(kWidth, kHeight);
    file.paths.push_back({"start", polygonPath({{10, 10}, {60, 10}, {60, 40}, {10, 40}}, kWidth, kHeight)});
    // The leading underscore does not become part of the node's name: the first test finds this
    // path as "Pathes\frame", and expects 0 from its getMask(2) where "start" gives 1.
    file.paths.push_back({"_frame", polygonPath({{0, 0}, {256, 0}, {256, 128}, {0, 128}}, kWidth, kHeight)});
    file.layers.push_back(solidLayer("back", 0, 0, kWidth, kHeight, {255, 0x20, 0x40, 0x80}));
    // Opaque green over (0, 0) to (40, 40), so the sample at (5, 5) would turn green if hidden
    // layers were drawn.
    CPSDTestLayer ghost = solidLayer("ghost", 0, 0, 40, 40, {255, 0, 255, 0});
    ghost.hidden = true;
    file.layers.push_back(ghost);
    for (int i = 0; i < 3; ++i)
        file.layers.push_back(solidLayer("button", 200, 10 + 20 * i, 30, 10, {255, 0xFF, 0, 0}));

    CTySTestText old;
    old.transform = {1, 0, 0, 1, 20.3, 80.4};
    // Marks link the tables: the characters carry style mark 2, that style names face mark 1, and
    // face 1 is Arial Bold. They are not indexes, so a changed mark must change in both places.
    old.faces = {{1, "Arial", "Bold"}};
    old.styles = {{2, 1, 28}};
    old.lines = textLines("OLD", 2);
    old.components = {65535, 65535, 65535, 0}; // white
    // Transparent pixels give the layer its box but no colour of its own, so bright ink found
    // there comes from the text block.
    CPSDTestLayer oldLayer = solidLayer("caption", 20, 60, 60, 24, {0, 0, 0, 0});
    oldLayer.blocks = {{"tySh", oldTextBlock(old)}};
    file.layers.push_back(oldLayer);

    CEngineTestText text;
    // The CR counts in the style run's length of 4, though the node's text is expected to come out
    // as "NEW".
    text.text = u"NEW\r";
    text.styleRuns = {{4, 0, 28, {1, 1, 1, 0}}}; // yellow
    CPSDTestLayer newLayer = solidLayer("title", 100, 60, 60, 24, {0, 0, 0, 0});
    newLayer.blocks = {{"TySh", textBlock({1, 0, 0, 1, 100.6, 110.2}, engineData(text))}};
    file.layers.push_back(newLayer);
    return file.write();
}

// The fatal handler is a lambda without captures, so it reaches the list through this function
// instead of through the fixture.
std::vector<std::string>& sceneFatalMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

// Starts each test with an emptied and mounted directory, the PSD loader and a fatal handler that
// records and throws; TearDown puts the former handler back and empties the caches.
class PSDSceneTest : public SheetDeviceTest {
protected:
    PSDSceneTest() : SheetDeviceTest(kWidth, kHeight) {}
    void SetUp() override
    {
        SheetDeviceTest::SetUp();
        m_root = fs::temp_directory_path() /
                 ("tk-psd-scene-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // The seed is the same for all tests of one run and may come again in a later run, so
        // leftovers under this name are deleted first.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        ASSERT_EQ(mountResources(m_root.string().c_str()), 1);
        installPSDSceneLoader();
        sceneFatalMessages().clear();
        m_former = setPSDFatalHandler([](const std::string& message) {
            // Stored before the throw, because the exception leaves the handler at once.
            sceneFatalMessages().push_back(message);
            throwPSDFatalError(message);
        });
    }
    void TearDown() override
    {
        setPSDFatalHandler(m_former);
        setLayeredImageSceneLoader(nullptr);
        // The caches are emptied before the base class takes its part down and before the files
        // are deleted.
        clearResourceCaches();
        SheetDeviceTest::TearDown();
        // With an error code, remove_all reports a file it cannot delete without throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Binary mode matters on Windows, where text mode would write each 0x0A byte as two bytes
        // and shift all that follows.
        std::ofstream out(m_root / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    fs::path m_root;
    PSDFatalHandler m_former = nullptr;
};

TEST_F(PSDSceneTest, MenuOpensWithItsNamesGroupsTextsAndPaths)
{
    write("menu.psd", menuFile());
    JPtr<JScene> scene = openScene("menu.psd");
    ASSERT_TRUE(scene);
    EXPECT_EQ(openScene("MENU.PSD").get(), scene.get()); // cached like a scene file
    EXPECT_EQ(scene->getMask(2), 1u);
    const CMatrix& m = scene->getTransform();
    // The transform maps document pixels to clip space: x from 0..256 to -1..1, and y from 0..128
    // to 1..-1, since rows count downwards. Row 3 holds the translation.
    EXPECT_FLOAT_EQ(m(0, 0), 2.0f / kWidth);
    EXPECT_FLOAT_EQ(m(1, 1), -2.0f / kHeight);
    EXPECT_FLOAT_EQ(m(3, 0), -1);
    EXPECT_FLOAT_EQ(m(3, 1), 1);

    // Children: the paths, then the layers in record order (the three buttons as one group).
    ASSERT_EQ(scene->getNumChildren(), 2u + 5u);
    auto* start = dynamic_cast<JPSDPath*>(scene->getChild(0));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(scene->getNamedNode("start"), start);
    EXPECT_EQ(scene->getNamedNode("Pathes\\start"), start);
    EXPECT_FALSE(start->isVisible());
    EXPECT_EQ(start->getMask(2), 1u);
    JNode* frame = scene->getNamedNode("Pathes\\frame");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getMask(2), 0u);

    JNode* back = scene->getNamedNode("Layers\\back");
    ASSERT_NE(back, nullptr);
    // Children 0 and 1 are the paths; back, ghost, the button group, caption and title follow as 2
    // to 6.
    EXPECT_EQ(scene->getChild(2), back);
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->getMask(2), 0u);
    EXPECT_FALSE(scene->getNamedNode("ghost")->isVisible());

    auto* buttons = dynamic_cast<JGroup*>(scene->getNamedNode("button"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(scene->getNamedNode("Layers\\button"), buttons);
    ASSERT_EQ(buttons->getNumChildren(), 3u);
    auto* second = dynamic_cast<JPictureSheet*>(buttons->getChild(1));
    ASSERT_NE(second, nullptr);
    // Record order is kept inside the group: child 1 is the layer made with i = 1, whose top is 10
    // + 20 * 1 = 30.
    EXPECT_EQ(second->getImage()->top(), 30.0f);

    auto* caption = dynamic_cast<JTextSheet*>(scene->getNamedNode("caption"));
    ASSERT_NE(caption, nullptr);
    const JTextSheetImage* old = caption->textImage();
    EXPECT_EQ(old->text, "OLD");
    ASSERT_EQ(old->faces.size(), 1u);
    EXPECT_EQ(old->faces[0].weight, 700);
    EXPECT_FLOAT_EQ(old->styles[0].size, 28);
    EXPECT_EQ(old->color, 0xFFFFFFFFu);
    EXPECT_EQ(caption->getTransform()(3, 0), 20);
    EXPECT_EQ(caption->getTransform()(3, 1), 80);
    EXPECT_EQ(caption->layerBox, (CTextRect{20, 60, 80, 84})) << "the box its lines are meant to stay in";

    auto* title = dynamic_cast<JTextSheet*>(scene->getNamedNode("Layers\\title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textImage()->text, "NEW");
    EXPECT_EQ(title->textImage()->color, 0xFFFFFF00u);
    // 100.6 becomes 101 while 110.2 becomes 110, so the origin is rounded to the nearest pixel.
    // The caption's 20.3 and 80.4 could not tell rounding from cutting off.
    EXPECT_EQ(title->getTransform()(3, 0), 101);
    EXPECT_EQ(title->getTransform()(3, 1), 110);
    EXPECT_EQ(title->layerBox, (CTextRect{100, 60, 160, 84}));
    EXPECT_TRUE(sceneFatalMessages().empty());
}

TEST_F(PSDSceneTest, MenuDrawsThroughTheSheetEffect)
{
    write("menu.psd", menuFile());
    JPtr<JScene> scene = openScene("menu.psd");
    drawFrame(scene.get(), 0x000000);
    saveShot("psd_menu");
    expectColour(at(5, 5), 0x204080, 2, "background");      // the hidden layer is not drawn
    expectColour(at(210, 15), 0xFF0000, 2, "first button"); // the three buttons
    expectColour(at(210, 35), 0xFF0000, 2, "second button");
    expectColour(at(210, 55), 0xFF0000, 2, "third button");
    expectColour(at(210, 45), 0x204080, 2, "between buttons");
    // The texts' ink: white above the first baseline at x 20.., yellow at x 101...
    int white = 0, yellow = 0;
    // The first window ends just below the caption's baseline at 80; the second, 30 rows lower,
    // covers y 80 to 111 around the title's baseline at 110. The background fails both colour
    // tests with its red of 32, and the buttons start at x 200, outside both windows.
    for (int y = 50; y < 82; ++y) {
        for (int x = 18; x < 95; ++x)
            white += redOf(at(x, y)) > 200 && greenOf(at(x, y)) > 200 && blueOf(at(x, y)) > 200;
        for (int x = 99; x < 180; ++x)
            yellow += redOf(at(x, y + 30)) > 200 && greenOf(at(x, y + 30)) > 200 && blueOf(at(x, y + 30)) < 100;
    }
    EXPECT_GT(white, 40);
    EXPECT_GT(yellow, 40);
    EXPECT_TRUE(sceneFatalMessages().empty());
}

TEST_F(PSDSceneTest, FatalErrorsLeaveNoCacheEntry)
{
    struct CCase {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* message;
    };
    // Byte 5 is the low byte of the big-endian version behind "8BPS". Byte 26 is the first one
    // after the header, the high byte of the colour mode length, so 0x10 there makes 0x10000000 =
    // 268435456.
    const std::vector<CCase> cases = {
        {"version.psd", [](std::vector<uint8_t>& b) { b[5] = 2; }, "\\version.psd: invalid PSD version 2 (not 1)"},
        {"colour.psd", [](std::vector<uint8_t>& b) { b[26] = 0x10; },
         "\\colour.psd: colour mode data of 268435456 bytes run past the end of the file"},
    };
    const size_t before = sceneCacheSize();
    for (const CCase& c : cases) {
        // Each case starts from an intact file, so the changed byte is its only defect.
        std::vector<uint8_t> bytes = menuFile();
        c.change(bytes);
        write(c.name, bytes);
        EXPECT_THROW(openScene(c.name), std::runtime_error) << c.name;
        ASSERT_FALSE(sceneFatalMessages().empty());
        // The file is named as the resource search mapped it (its full path).
        const std::string& message = sceneFatalMessages().back();
        // With position 0, rfind can match only at the very start. The directory in the middle of
        // the message varies by machine, so just the prefix and the ending are compared.
        EXPECT_EQ(message.rfind("File ", 0), 0u) << message;
        EXPECT_EQ(message.substr(message.size() - std::strlen(c.message)), c.message);
        EXPECT_EQ(sceneCacheSize(), before) << c.name;
    }
}

} // namespace
} // namespace Tk3D
