// Scroll bars, circle bars and the vertical scroller driven by mouse frames over test pages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/CircleBar.h"
#include "engine/ui/ScrollBar.h"
#include "engine/ui/VScroller.h"
#include "engine/ui/tests/UITestKit.h"
#include "tests/support/ErrorText.h"

namespace Tk3D::UI {
namespace {

using namespace Testing;
using Tk3D::Testing::errorOf;

// The screen runs from -1 to 1 with y upwards, while pixels count from the top left with y
// downwards. So x 0.5 on 800 pixels gives 1.5 / 2 * 800 = 600, and y 0.5 on 600 pixels gives 0.5 /
// 2 * 600 = 150.
TEST(PointerPixelsTest, CornersAndCentreOfTheScreen)
{
    const ScreenSize size{800, 600};
    struct Case {
        float x, y, px, py;
    } cases[] = {{-1, 1, 0, 0}, {1, -1, 800, 600}, {0, 0, 400, 300}, {0.5f, 0.5f, 600, 150}};
    for (const Case& c : cases) {
        PointerState state;
        state.x = c.x;
        state.y = c.y;
        const PointerPixels p = toPixels(state, size);
        EXPECT_FLOAT_EQ(p.x, c.px) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(p.y, c.py) << c.x << "," << c.y;
    }
}

// --- scroll bar ------------------------------------------------------------------------------------

// The row "vol": the base button's hit area at x -0.9..-0.75, values 0.2 apart to the right.
constexpr float kRowY = 0, kStep = 0.2f, kBaseX = -0.825f;

class ScrollBarTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        page = addPage(root.get(), "menu");
        // The scene has to be on the page before makeBar reads a description, since reading looks
        // controls up on that page.
        addSceneToPage(page.get(), testScene({{"vol", -0.9f, -0.1f, -0.75f, 0.1f}}, {"vol", "vol_light"}).get());
    }
    // A scroll bar "vol" read from `keys` and put on the page.
    JPtr<JScrollBar> makeBar(const std::string& keys)
    {
        JPtr<JScrollBar> bar = makeJ<JScrollBar>();
        bar->setName("vol");
        CStructuredDataText in;
        openText(in, keys);
        bar->read(in, *page);
        page->addChild(bar.get());
        // Hooked before the first frame, so that the count in `changes` covers everything the bar
        // raises while the mouse drives it.
        bar->onChangeValue.hook(&changes, &CEventRecorder::handle);
        return bar;
    }
    // Mouse over value i of a bar whose base button stands for `base`.
    void frameAtValue(int i, bool left, int base = 0) { frame(kBaseX + float(i - base) * kStep, kRowY, left); }
    // Catches the text reader's exception only. A missing control raises JUIObject::exception
    // instead, and its case calls errorOf directly.
    std::string errorReading(const std::string& keys)
    {
        return errorOf<CStructuredDataText::exception>([&] { makeBar(keys); });
    }

    JPtr<JUIObject> page;
    CEventRecorder changes;
};

TEST_F(ScrollBarTest, DraggingAcrossTheRowChangesStepByStepAndReleaseOutsideKeepsTheValue)
{
    JPtr<JScrollBar> bar = makeBar("barStep 0.2 0 valueSize 5");
    // A frame with the button up comes first: it lets the bar build its step buttons and makes the
    // next frame a fresh press.
    frameAtValue(0, false);
    ASSERT_EQ(bar->stepButtons.size(), 5u);
    std::vector<int> seen;
    // The value is read inside the event, which shows that it is already written when the event is
    // raised. The lambda holds `seen` and `bar` by reference, so both must outlive the frames
    // below.
    changes.then = [&](JNode*) { seen.push_back(readIntValue(*bar->value)); };
    frameAtValue(0, true); // press on the current value: no change
    EXPECT_EQ(changes.count(), 0);
    // The last step goes back from 4 to 3, so both directions of a drag are covered.
    for (int i : {1, 2, 3, 4, 3})
        frameAtValue(i, true);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 3}));
    // (0.6, 0.6) lies above the row, whose areas end at y 0.1. Neither leaving the row nor letting
    // go there may alter the 3 or raise a sixth event.
    frame(0.6f, 0.6f, true); // dragged off the row, still held
    frame(0.6f, 0.6f, false);
    frame(0.6f, 0.6f, false);
    EXPECT_EQ(readIntValue(*bar->value), 3);
    EXPECT_EQ(changes.count(), 5);
    EXPECT_FALSE(bar->dragging);
    // Only the light moves: the base button and its pictures stay.
    EXPECT_EQ(bar->baseButton->getTransform(), CMatrix());
    EXPECT_EQ(bar->light->getTransform(), CMatrix::translation(3 * kStep, 0, 0));
    // Hovering without the button held changes nothing.
    frameAtValue(1, false);
    EXPECT_EQ(readIntValue(*bar->value), 3);
}

// The light's offset is (value - baseValue) * barStep on each axis. With base 2 and step (0.2,
// 0.5), value 0 stands at (-0.4, -1) and value 4 at (0.4, 1).
TEST_F(ScrollBarTest, LightStandsAtTheValueCountedFromTheBaseIndex)
{
    JPtr<JScrollBar> bar = makeBar("barStep { 0.2 0.5 } baseValue 2 valueSize 5");
    struct Case {
        int value;
        float x, y;
    } cases[] = {{0, -2 * kStep, -1.0f}, {2, 0, 0}, {4, 2 * kStep, 1.0f}};
    for (const Case& c : cases) {
        writeIntValue(*bar->value, c.value); // set from outside: moves the light, raises nothing
        // The frame between the write and the check gives the bar its chance to move the light;
        // the mouse is kept far from the row so that it sets no value itself.
        frame(0.9f, 0.9f);
        EXPECT_EQ(bar->light->getTransform(), CMatrix::translation(c.x, c.y, 0)) << c.value;
    }
    EXPECT_EQ(changes.count(), 0);
    // The base button stands for value 2: pressing it there and dragging left gives 1, 0.
    writeIntValue(*bar->value, 2);
    // The positions follow the step on both axes: value 1 is at (-1.025, -0.5) and value 0 at
    // (-1.225, -1). The areas still answer beyond the screen's edge at -1. The press on 2 matches
    // the current value, so only two changes are counted.
    for (int i : {2, 1, 0})
        frame(kBaseX + float(i - 2) * kStep, float(i - 2) * 0.5f, true);
    frame(0.9f, 0.9f, false);
    EXPECT_EQ(readIntValue(*bar->value), 0);
    EXPECT_EQ(changes.count(), 2);
}

// Invalidation drops the step buttons at once and the next frame builds them again. The child
// count of the base button is compared before and after, because a rebuild that only added areas
// would pass the size check yet leave old ones under the mouse.
TEST_F(ScrollBarTest, InvalidationRebuildsTheCopiesWithoutLeavingHitAreasBehind)
{
    JPtr<JScrollBar> bar = makeBar("barStep 0.2 0 valueSize 3");
    frameAtValue(0, false);
    // Taken after the first frame, when the copies exist; an earlier count would not be comparable
    // with the one after the rebuild.
    const std::size_t regionsBefore = bar->baseButton->getNumChildren();
    bar->invalidate();
    EXPECT_TRUE(bar->stepButtons.empty());
    frameAtValue(0, false);
    EXPECT_EQ(bar->stepButtons.size(), 3u);
    EXPECT_EQ(bar->baseButton->getNumChildren(), regionsBefore);
    frameAtValue(0, true);
    // The mouse jumps from 0 straight to 2. The value is taken from the area under the mouse, so
    // the skipped 1 does not matter, and the rebuilt areas are shown to work.
    frameAtValue(2, true);
    EXPECT_EQ(readIntValue(*bar->value), 2);
}

// Each description breaks one rule: barStep must come first, valueSize must be given and be at
// least 1, and baseValue must lie in 0..valueSize - 1, so 3 is refused for size 3. A null message
// marks the case whose error is of another type and is compared whole.
TEST_F(ScrollBarTest, BadDescriptionsAreRefusedWithThePosition)
{
    struct Case {
        const char* keys;
        const char* message;
    } cases[] = {
        {"baseValue 1 valueSize 3", "Expected \"barStep\", got \"baseValue\""},
        {"barStep 0.2 0", "Scroll bar \"vol\" needs \"valueSize\""},
        {"barStep 0.2 0 baseValue 1", "Scroll bar \"vol\" needs \"valueSize\""},
        {"barStep 0.2 0 valueSize 0", "\"valueSize\" must be at least 1"},
        {"barStep 0.2 0 baseValue 3 valueSize 3", "\"baseValue\" must be one of the scroll bar's values"},
        {"barStep 0.2 0 baseButton nothing valueSize 3", nullptr},
    };
    for (const Case& c : cases) {
        if (!c.message) {
            EXPECT_EQ(errorOf<JUIObject::exception>([&] { makeBar(c.keys); }), "No such control - \"nothing\"");
            continue;
        }
        const std::string error = errorReading(c.keys);
        EXPECT_NE(error.find("line 1, column"), std::string::npos) << c.keys << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.keys << ": " << error;
    }
}

// --- circle bar ------------------------------------------------------------------------------------

// The dial "dial": its region a square about (0.5, 0) on the -1..1 screen.
constexpr float kDialX = 0.5f, kDialY = 0;

// Puts a dial on a page and turns it by placing the mouse on a circle of radius 0.3 about its
// centre. The region reaches 0.4 to each side, so every angle stays inside it.
class CircleBarTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        page = addPage(root.get(), "menu");
        addSceneToPage(page.get(),
                       testScene({{"dial_region", 0.1f, -0.4f, 0.9f, 0.4f}}, {"dial_arrow", "dial_region"}).get());
    }
    JPtr<JCircleBar> makeDial(const std::string& keys)
    {
        JPtr<JCircleBar> dial = makeJ<JCircleBar>();
        dial->setName("dial");
        CStructuredDataText in;
        openText(in, keys);
        dial->read(in, *page);
        page->addChild(dial.get());
        dial->onChangeValue.hook(&changes, &CEventRecorder::handle);
        return dial;
    }
    // Mouse at `degrees` about the dial's centre.
    void frameAtAngle(float degrees, bool left)
    {
        // The factor is pi / 180, degrees to radians, the unit in which the dial keeps its angles.
        const float a = degrees * 0.017453292f;
        frame(kDialX + 0.3f * std::cos(a), kDialY + 0.3f * std::sin(a), left);
    }
    int value(JCircleBar& dial) { return readIntValue(*dial.value); }

    JPtr<JUIObject> page;
    CEventRecorder changes;
};

// An empty description leaves the defaults in force. The angle's share of the full turn is scaled
// to 0..10 and rounded: 90 degrees gives 270 / 360 * 10 = 7.5, so 8, and -90 gives 2.5, so 3.
TEST_F(CircleBarTest, TurningWithTheDefaults)
{
    JPtr<JCircleBar> dial = makeDial("");
    // Checked before any frame has run: the centre is known as soon as the dial is read and added.
    EXPECT_FLOAT_EQ(dial->centreOnScreen.x, kDialX);
    EXPECT_FLOAT_EQ(dial->centreOnScreen.y, kDialY);
    frameAtAngle(0, true); // straight right of the centre: the middle of -180..180
    EXPECT_EQ(value(*dial), 5);
    EXPECT_EQ(changes.count(), 1);
    struct Case {
        float degrees;
        int value;
    } turns[] = {{90, 8}, {179, 10}, {-90, 3}, {-179, 0}, {-90, 3}};
    // The turn from 179 to -90 degrees goes from 10 to 3 in one frame. The value depends on the
    // present angle alone, not on the path to it.
    for (const Case& c : turns) {
        frameAtAngle(c.degrees, true);
        EXPECT_EQ(value(*dial), c.value) << c.degrees;
    }
    EXPECT_EQ(changes.count(), 6); // one per change: 5, 8, 10, 3, 0, 3
    frameAtAngle(90, false);       // hovering without the button: no turn
    EXPECT_EQ(value(*dial), 3);
    // The arrow is turned about the centre: the centre stays in place.
    const CVector3f centre = dial->arrow->getTransform().transformCoord(dial->centre);
    EXPECT_NEAR(centre.x, dial->centre.x, 1e-5f);
    EXPECT_NEAR(centre.y, dial->centre.y, 1e-5f);
}

// Limits 0..90 with maxValue 9 give one value per 10 degrees, so 45 rounds up from 4.5 to 5. The
// unused arc from 90 to 360 is split at its middle, 225 degrees, which is -135: -100 goes to the
// low end, while -160, the same as 200, goes to the high end.
TEST_F(CircleBarTest, AnglesOutsideTheLimitsGoToTheNearerEnd)
{
    JPtr<JCircleBar> dial = makeDial("maxAngle 90 maxValue 9 minAngle 0");
    struct Case {
        float degrees;
        int value;
    } cases[] = {{0, 0}, {45, 5}, {90, 9}, {100, 9}, {170, 9}, {-10, 0}, {-100, 0}, {-160, 9}, {200, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(dial->valueAtAngle(c.degrees * 0.017453292f), c.value) << c.degrees;
    // The same clamping seen through the mouse: 120 degrees lies nearer to 90, and -30 nearer to
    // 0.
    frameAtAngle(120, true);
    EXPECT_EQ(value(*dial), 9);
    frameAtAngle(-30, true);
    EXPECT_EQ(value(*dial), 0);
}

// Whole turns are taken off first, then the limits are put in ascending order: -500 and -400
// become -140 and -40, and the one given as maximum ends up as the minimum. 720 comes down to 360,
// not to 0, which leaves the range 10..360.
TEST_F(CircleBarTest, LimitsAreBroughtIntoOneTurn)
{
    struct Case {
        const char* keys;
        float minDegrees, maxDegrees;
    } cases[] = {{"maxAngle -500 minAngle -400", -140, -40},
                 {"maxAngle 30 minAngle 400", 30, 40},
                 {"maxAngle 10 minAngle 720", 10, 360}};
    for (const Case& c : cases) {
        JPtr<JCircleBar> dial = makeDial(c.keys);
        EXPECT_NEAR(dial->minAngle, c.minDegrees * 0.017453292f, 1e-5f) << c.keys;
        EXPECT_NEAR(dial->maxAngle, c.maxDegrees * 0.017453292f, 1e-5f) << c.keys;
    }
}

// The limits are compared after whole turns are taken off: -400 becomes -40 and so equals the
// other limit, although the written numbers differ.
TEST_F(CircleBarTest, EqualLimitsAndAZeroMaxValueAreRefusedWithThePosition)
{
    struct Case {
        const char* keys;
        const char* message;
    } cases[] = {
        {"maxAngle 45 minAngle 45", "\"minAngle\" and \"maxAngle\" of circle bar \"dial\" must differ"},
        {"maxAngle -40 minAngle -400", "\"minAngle\" and \"maxAngle\" of circle bar \"dial\" must differ"},
        {"maxValue 0", "\"maxValue\" of circle bar \"dial\" must be at least 1"},
        {"maxValue -3", "\"maxValue\" of circle bar \"dial\" must be at least 1"},
    };
    for (const Case& c : cases) {
        const std::string error = errorOf<CStructuredDataText::exception>([&] { makeDial(c.keys); });
        // rfind with start position 0 can match only at the very beginning, so this checks that
        // the message opens with the file name.
        EXPECT_EQ(error.rfind("File \"", 0), 0u) << error;
        EXPECT_NE(error.find("line 1, column"), std::string::npos) << c.keys << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.keys << ": " << error;
    }
}

// --- vertical scroller -----------------------------------------------------------------------------

// A screen of 200 x 200 pixels: the thumb "list_scroll" at x 180..200, y 0..40 on the track
// "list_scroll_line" at y 0..140 (travel 100).
class VScrollerTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The pixel positions used by these tests hold for this size only.
        screenSize() = {200, 200};
        page = addPage(root.get(), "menu");
        makeScene(140);
    }
    void makeScene(float trackBottom)
    {
        // The track comes first, so that the thumb lies over it.
        addSceneToPage(page.get(), testScene({{"list_scroll_line", 180, 0, 200, trackBottom, true},
                                              {"list_scroll", 180, 0, 200, 40, true}},
                                             {})
                                       .get());
        // A test that calls makeScene again gets a new scroller, initialised on whatever `page`
        // holds then, so `page` has to be replaced first.
        scroller = makeJ<JVScroller>();
        // In a helper ASSERT_TRUE leaves only the helper; the test body would still go on after a
        // failure.
        ASSERT_TRUE(scroller->init(*page, "list"));
    }
    // One frame at a pixel position, then the owner's scroller update.
    bool frameAt(float px, float py, bool left)
    {
        framePx(px, py, left);
        // `first` is passed by reference and changed in place; the result tells whether this frame
        // changed it.
        return scroller->update(first, visible, total);
    }
    // _42 is the vertical translation of a row-vector matrix, here in pixels from the thumb's
    // resting place.
    float thumbOffset() const { return scroller->thumb->getTransform()._42; }

    JPtr<JUIObject> page;
    JPtr<JVScroller> scroller;
    // Ten of 25 lines are visible, so `first` runs from 0 to 25 - 10 = 15, and one line moves the
    // thumb by 100 / 15 pixels.
    int32_t first = 0, visible = 10, total = 25;
};

// The travel is the track's height less the thumb's: 140 - 40 = 100. When the controls are not
// found, init answers false, and update then leaves the caller's first line alone.
TEST_F(VScrollerTest, InitTakesTheThumbBoundsDownToTheTrack)
{
    EXPECT_FLOAT_EQ(scroller->box.min.y, 0);
    EXPECT_FLOAT_EQ(scroller->box.max.y, 140);
    EXPECT_FLOAT_EQ(scroller->travel, 100);
    JPtr<JVScroller> none = makeJ<JVScroller>();
    EXPECT_FALSE(none->init(*page, "other"));
    int32_t f = 3;
    EXPECT_FALSE(none->update(f, 10, 25));
    EXPECT_EQ(f, 3);
}

// A press on the track moves by the visible count and stops at the ends: 0, 10, 15 downwards and
// 15, 5, 0 upwards.
TEST_F(VScrollerTest, PagingBelowAndAboveTheThumb)
{
    frameAt(100, 100, false);
    std::vector<int32_t> firsts;
    for (int i = 0; i < 3; ++i) { // below the thumb: 10, then 15 (not 20), then 15
        frameAt(190, 130, true);
        firsts.push_back(first);
        // The release makes the next frame a new press; without it the loop would page only once.
        // At the third press the thumb already spans 100..140, so 130 falls on it and 15 stays.
        frameAt(190, 130, false);
    }
    for (int i = 0; i < 2; ++i) { // above the thumb (it stands at 100 now): 5, then 0
        EXPECT_TRUE(frameAt(190, 5, true));
        firsts.push_back(first);
        frameAt(190, 5, false);
    }
    EXPECT_EQ(firsts, (std::vector<int32_t>{10, 15, 15, 5, 0}));
    // Holding the button pages once; a press outside the track pages never.
    frameAt(190, 130, true);
    EXPECT_FALSE(frameAt(190, 130, true));
    EXPECT_EQ(first, 10);
    // x 100 lies left of the track, which starts at 180, although y 130 is within its height.
    frameAt(100, 130, false);
    EXPECT_FALSE(frameAt(100, 130, true));
    EXPECT_EQ(first, 10);
    EXPECT_FLOAT_EQ(thumbOffset(), 10 * 100.0f / 15);
}

TEST_F(VScrollerTest, DraggingTheThumbFollowsTheMouse)
{
    frameAt(190, 10, false);
    frameAt(190, 10, true); // grabbed 10 pixels below its top
    EXPECT_TRUE(scroller->dragging);
    EXPECT_EQ(first, 0);
    // The thumb keeps its distance from the mouse: 60 - 10 = 50 pixels of offset.
    EXPECT_TRUE(frameAt(190, 60, true)); // 60 / (100 / 15) = 9
    EXPECT_EQ(first, 9);
    EXPECT_FLOAT_EQ(thumbOffset(), 50);
    // The drag goes on although the mouse has left the track. The offset 400 - 10 = 390 is cut to
    // the travel of 100.
    frameAt(190, 400, true); // far below: the last first line, the thumb at the track's end
    EXPECT_EQ(first, 15);
    EXPECT_FLOAT_EQ(thumbOffset(), 100);
    frameAt(190, 400, false);
    EXPECT_FALSE(scroller->dragging);
    EXPECT_EQ(first, 15);
}

// With as many visible lines as there are in total there is nothing to scroll, so even a press at
// 130, which would otherwise page down, does nothing.
TEST_F(VScrollerTest, EveryLineVisibleHidesAndDisablesTheThumb)
{
    total = 10;
    first = 0;
    EXPECT_FALSE(frameAt(190, 130, true));
    EXPECT_FALSE(frameAt(190, 130, false));
    EXPECT_FALSE(scroller->thumb->isVisible());
    EXPECT_FALSE(scroller->thumb->isEnabled());
    EXPECT_EQ(scroller->thumb->getTransform(), CMatrix());
    EXPECT_EQ(first, 0);
}

// With no travel, a drag has no distance to divide the 15 hidden lines over. The thumb can still
// be grabbed, but first line and offset must stay 0 wherever the mouse goes.
TEST_F(VScrollerTest, AThumbAsTallAsItsTrackIsDraggedWithoutMoving)
{
    page = addPage(root.get(), "flat");
    makeScene(40); // travel 0
    EXPECT_FLOAT_EQ(scroller->travel, 0);
    frameAt(190, 10, false);
    frameAt(190, 10, true);
    EXPECT_TRUE(scroller->dragging);
    for (float y : {20.0f, 30.0f, 300.0f}) {
        EXPECT_FALSE(frameAt(190, y, true));
        EXPECT_EQ(first, 0);
        EXPECT_FLOAT_EQ(thumbOffset(), 0);
    }
    frameAt(190, 30, false);
    EXPECT_EQ(first, 0);
}

} // namespace
} // namespace Tk3D::UI
