// Radio groups: read from a section of button names, switched by clicks and by the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/RadioGroup.h"
#include "engine/ui/tests/UITestKit.h"
#include "tests/support/ErrorText.h"

namespace Tk3D::UI {
namespace {

using namespace Testing;
using Tk3D::Testing::errorOf;

// Buttons "a", "b", "c" side by side; "a" and "b" have markers, "c" has none; "ghost" is no button.
constexpr float kItemX[] = {-0.6f, 0, 0.6f};

// Each test starts with a new group that has already read four items, so indices 0 to 3 stand for
// a, b, c and ghost. The recorder is hooked as the last step of SetUp, so its count holds only
// events raised by the test itself.
class RadioGroupTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        page = addPage(root.get(), "settings");
        addSceneToPage(page.get(), testScene({{"a", -0.8f, -0.2f, -0.4f, 0.2f},
                                              {"b", -0.2f, -0.2f, 0.2f, 0.2f},
                                              {"c", 0.4f, -0.2f, 0.8f, 0.2f}},
                                             {"a_select", "b_select"})
                                       .get());
        group = makeJ<JRadioGroup>();
        group->setName("choice");
        readGroup("{ a b c ghost }");
        page->addChild(group.get());
        group->onChangeSelected.hook(&changes, &CEventRecorder::handle);
    }
    // The text brings its own braces, which beginSection and endSection take up around read(). It
    // can be called again on the same group. If read() throws, endSection is not reached, which
    // does no harm because the stream is local to the call.
    void readGroup(const std::string& text)
    {
        CStructuredDataText in;
        openText(in, text);
        in.beginSection();
        group->read(in, *page);
        in.endSection();
    }
    // A click takes two frames at one point, pressed and then released. The item indexes kItemX,
    // so it must be 0 to 2; ghost has no place on the page.
    void click(int item)
    {
        frame(kItemX[item], 0, true);
        frame(kItemX[item], 0, false);
    }
    // Gives one character per item, in item order: '-' without a marker, 'X' for a visible one and
    // 'o' for a hidden one. With b selected the result is "oX--".
    std::string markers() const
    {
        std::string shown;
        for (const JRadioGroup::CItem& item : group->items)
            shown += !item.marker ? '-' : item.marker->isVisible() ? 'X' : 'o';
        return shown;
    }

    JPtr<JUIObject> page;
    JPtr<JRadioGroup> group;
    CEventRecorder changes;
};

TEST_F(RadioGroupTest, ReadsItemsWithTheirButtonsAndHiddenMarkers)
{
    ASSERT_EQ(group->items.size(), 4u);
    EXPECT_EQ(group->items[0].button->name(), "a");
    // An unknown name still takes up an index, with a null button, so positions keep matching the
    // description.
    EXPECT_FALSE(group->items[3].button);
    EXPECT_EQ(markers(), "oo--");
    EXPECT_EQ(group->selected, -1);
    readGroup("{ c }"); // the list is emptied first
    EXPECT_EQ(group->items.size(), 1u);
    // The inner brace is the fifth character, and the error reports the position just past it,
    // column 6.
    EXPECT_EQ(errorOf<CStructuredDataText::exception>([&] { readGroup("{ a { b } }"); }),
              "File \"<memory>\", line 1, column 6 - Opening section while data is expected");
}

TEST_F(RadioGroupTest, ClicksSwitchTheSelectionAndClickingTheSelectedItemDoesNothing)
{
    click(1);
    EXPECT_EQ(group->selected, 1);
    EXPECT_EQ(markers(), "oX--");
    EXPECT_EQ(changes.count(), 1);
    click(1);
    EXPECT_EQ(changes.count(), 1);
    click(0);
    EXPECT_EQ(group->selected, 0);
    EXPECT_EQ(group->previousSelection, 1);
    EXPECT_EQ(markers(), "Xo--");
    click(2); // an item without marker
    EXPECT_EQ(group->selected, 2);
    EXPECT_EQ(markers(), "oo--");
    // Four clicks gave three changes, since the second click on b raised nothing.
    EXPECT_EQ(changes.count(), 3);
    ASSERT_EQ(changes.args.size(), 3u);
    EXPECT_EQ(changes.args[0], group.get());
}

TEST_F(RadioGroupTest, TheGameSelectsOnlyNoneOrAnItem)
{
    group->setSelected(1, false);
    EXPECT_EQ(markers(), "oX--");
    // 4 is the first index past the items and -2 the first below -1, which means no selection.
    // Refused values must leave selection, markers and event count alone, even when an event is
    // asked for.
    for (int32_t bad : {4, 99, -2, -1000})
        group->setSelected(bad, true);
    EXPECT_EQ(group->selected, 1);
    EXPECT_EQ(markers(), "oX--");
    // This also covers the first call, which moved the selection with false as its second argument
    // and so raised no event.
    EXPECT_EQ(changes.count(), 0);
    group->setSelected(1, true); // already selected
    EXPECT_EQ(changes.count(), 0);
    group->setSelected(0, true);
    EXPECT_EQ(changes.count(), 1);
    group->setSelected(-1, false);
    EXPECT_EQ(group->selected, -1);
    EXPECT_EQ(markers(), "oo--");
}

TEST_F(RadioGroupTest, EnabledItemsAndSelectFirstEnabled)
{
    group->items[0].button->setEnabled(false);
    // Index 0 is the disabled button, 3 is ghost without a button, and -1 and 4 lie just outside
    // the list.
    struct Case {
        int32_t index;
        bool enabled;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {3, false}, {4, false}};
    for (const Case& c : cases)
        EXPECT_EQ(group->isItemEnabled(c.index), c.enabled) << c.index;
    group->selectFirstEnabled(true);
    EXPECT_EQ(group->selected, 1);
    EXPECT_EQ(changes.count(), 1);
    // The loop stops before item 3, whose button is null and must not be dereferenced.
    for (int i = 0; i < 3; ++i)
        group->items[std::size_t(i)].button->setEnabled(false);
    group->selectFirstEnabled(true); // none enabled: the selection stays
    EXPECT_EQ(group->selected, 1);
    EXPECT_EQ(changes.count(), 1);
}

} // namespace
} // namespace Tk3D::UI
