// The commentary lines on the device: copies of a test template (a layered image with a white bar
// and the text layer) stacked under the subtitle group, drawn and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/Clock.h"
#include "engine/psd/PSDScene_win.h"
#include "engine/text/TextTable.h"
#include "engine/ui/tests/UIPageFixture_win.h"
#include "game/world/WorldDevice_win.h"
#include "game/world/WorldEffects_win.h"

namespace Tk3D {
namespace {

using namespace UI::Testing;

// The template's bar: white, 120 x 12 pixels at (8, 100); lines step 20 pixels up.
constexpr int kBarX = 60, kBarY = 105, kStep = 20;

class CommentaryLines : public UIPageTest {
protected:
    void SetUp() override
    {
        UIPageTest::SetUp();
        CPSDTestFile file{kWidth, kHeight};
        file.layers.push_back(solidLayer("bar", 8, 100, 120, 12, {255, 255, 255, 255}));
        file.layers.push_back(textLayer("subtitlelinetext", "line", 10, 110, 10, 100, 120, 12, 0x000000));
        m_files.write("game_subtitles.psd", file.write());

        JWorld::releaseInstance();
        world = &JWorld::instance();
        world->device = {new CWorldDevice, {[](CWorldDevice* d) { delete d; }}};
        world->setEffects(&deviceWorldEffects());
        world->subtitleScene = openScene("game_subtitles.psd");
        ASSERT_TRUE(world->subtitleScene->getNamedNodeAs("Layers\\subtitlelinetext", world->device->subtitleText));
        // One step up in the template's own pixels, as a translation in world space.
        const CMatrix& toWorld = world->subtitleScene->getTransform();
        const CVector3f a = toWorld.transformCoord({0, 100, 0}), b = toWorld.transformCoord({0, 100 - float(kStep), 0});
        world->subtitleStep = CMatrix::translation(b.x - a.x, b.y - a.y, b.z - a.z);
        globalTextTable().entries = {{"comm_first", "first line"},
                                     {"comm_second", "second"},
                                     {"comm_third", "third"},
                                     {"comm_hello", "hello"},
                                     {"comm_world", "world"}};
        root = makeJ<UI::JUIRoot>();
        world->subtitleLine = makeJ<UI::JUIObject>();
        world->subtitleLine->setName("subtitle_line");
        root->addChild(world->subtitleLine.get());
        world->targetActions = makeJ<UI::JUIObject>();
        setRootScene(root.get());
    }
    void TearDown() override
    {
        globalTextTable().entries.clear();
        root = nullptr;
        world = nullptr;
        JWorld::releaseInstance();
        UIPageTest::TearDown();
    }

    // One frame of `ms`: the engine's move, the commentary's step, then the drawing read back.
    void frameOf(uint32_t ms)
    {
        engineFrameMove(ms);
        deviceWorldEffects().updateMessages();
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR(0xFF000000), 1.0f, 0);
        engineRender();
        pixels = dev.readBackBuffer();
    }
    // The grey level of the bar of line `k` (0: the base position).
    // With TK_SCREENSHOTS naming a folder, the frame just drawn is saved there as `name`.bmp.
    void screenshot(const char* name)
    {
        if (const char* folder = std::getenv("TK_SCREENSHOTS"))
            dev.saveBackBuffer((std::string(folder) + "\\" + name + ".bmp").c_str());
    }
    int barAt(int k) const { return greenOf(at(kBarX, kBarY - kStep * k)); }
    std::size_t lineCount() const { return world->subtitleLine->getNumChildren(); }

    JWorld* world = nullptr;
    JPtr<UI::JUIRoot> root;
};

TEST_F(CommentaryLines, StackUpwardsAndGiveWayOneAfterTheOther)
{
    frameOf(16);
    // 10, 6 and 5 characters: 3000, 2600 and 2500 ms once each is the oldest.
    world->showMessage("first", {});
    world->showMessage("second", {});
    world->showMessage("third", {});
    ASSERT_EQ(lineCount(), 3u);
    const uint32_t t0 = frameClock().time;
    frameOf(1);
    EXPECT_GT(barAt(0), 240) << "the newest line sits at the base";
    EXPECT_GT(barAt(1), 240);
    EXPECT_GT(barAt(2), 240) << "the oldest two steps up";
    EXPECT_LT(barAt(3), 16);
    screenshot("commentary_three_lines");

    // The oldest fades during its last 2000 ms: half way at 1000 ms left.
    frameOf(t0 + 999 - frameClock().time);
    EXPECT_GT(barAt(2), 240);
    frameOf(t0 + 2000 - frameClock().time);
    EXPECT_NEAR(barAt(2), 128, 12);
    screenshot("commentary_oldest_fading");
    EXPECT_GT(barAt(1), 240) << "only the oldest line's time runs";
    frameOf(t0 + 3000 - frameClock().time);
    EXPECT_LT(barAt(2), 16) << "no opacity left at the end";
    EXPECT_EQ(lineCount(), 3u);
    frameOf(1);
    EXPECT_EQ(lineCount(), 2u) << "gone after its time";
    EXPECT_LT(barAt(2), 16);

    // The next one now has its own full time.
    const uint32_t t1 = frameClock().time;
    frameOf(600);
    EXPECT_GT(barAt(1), 240) << "not fading yet with 2000 ms left";
    frameOf(t1 + 1600 - frameClock().time);
    EXPECT_NEAR(barAt(1), 128, 12);
    frameOf(t1 + 2601 - frameClock().time);
    EXPECT_EQ(lineCount(), 1u);
    EXPECT_GT(barAt(0), 240);
}

TEST_F(CommentaryLines, RepeatsTargetActionsAndClearing)
{
    frameOf(16);
    world->showMessage("hello", {});
    frameOf(2000); // of 2500 ms: fading
    EXPECT_LT(barAt(0), 128);
    world->showMessage("hello", {});
    EXPECT_EQ(lineCount(), 1u) << "a repeat adds no line";
    frameOf(400); // 2400 ms after the first, 400 after the repeat: full opacity again
    EXPECT_EQ(lineCount(), 1u);
    EXPECT_GT(barAt(0), 240);

    world->showMessage("world", {});
    frameOf(1);
    EXPECT_GT(barAt(0), 240);
    EXPECT_GT(barAt(1), 240);
    world->targetActions->setVisible(false);
    frameOf(1);
    EXPECT_GT(barAt(-1), 240) << "without the target actions the stack sits one step lower";
    EXPECT_GT(barAt(0), 240);
    EXPECT_LT(barAt(1), 16);
    world->targetActions->setVisible(true);
    frameOf(1);
    EXPECT_LT(barAt(-1), 16);

    EXPECT_FALSE(deviceWorldEffects().commentaryEmpty());
    deviceWorldEffects().clearMessages();
    EXPECT_TRUE(deviceWorldEffects().commentaryEmpty());
    EXPECT_EQ(lineCount(), 0u);
    frameOf(1);
    EXPECT_LT(barAt(0), 16);
    EXPECT_LT(barAt(1), 16);
}

TEST_F(CommentaryLines, TextsComeFromTheTextTableThroughTheCheckedFormatter)
{
    globalTextTable().entries = {{"comm_foul", "Foul by %s"}, {"comm_bad", "%d points"}};
    world->showMessage("foul", {"Anna"});
    world->showMessage("bad", {"Anna"});
    world->showMessage("missing", {});
    EXPECT_EQ(world->device->messages.lastText(), "comm_missing");
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < lineCount(); ++i) {
        auto* line = dynamic_cast<JScene*>(world->subtitleLine->getChild(i));
        ASSERT_TRUE(line);
        JPtr<JTextSheet> text;
        ASSERT_TRUE(line->getNamedNodeAs("Layers\\subtitlelinetext", text));
        auto* image = dynamic_cast<JTextSheetImage*>(text->getImage().get());
        ASSERT_TRUE(image);
        shown.push_back(image->text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Foul by Anna", "%d points", "comm_missing"}));
    globalTextTable().entries.clear();
}

} // namespace
} // namespace Tk3D
