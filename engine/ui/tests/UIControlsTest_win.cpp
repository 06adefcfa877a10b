// Input lines, text scroll boxes and scroll tables read from their descriptions over pages made
// from test PSD files, then driven frame by frame on the device with typed characters, the mouse
// and the wheel.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/ui/Button.h"
#include "engine/ui/GdiTextMeasurer_win.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/LineEdit.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/TextScrollBox_win.h"
#include "engine/ui/VScroller.h"
#include "engine/ui/tests/UIPageFixture_win.h"
#include "tests/support/MatrixNear.h"

namespace Tk3D::UI {
namespace {

using namespace Tk3D::UI::Testing;

// Splits 0xRRGGBB into bytes with 255 in front: 0xFF2020 becomes {255, 0xFF, 0x20, 0x20}. Bits
// above the lowest 24 are dropped by the casts.
std::array<uint8_t, 4> opaque(uint32_t rgb)
{
    return {255, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
}

// Gives the four corners in page pixels, from the top left by way of the top right. The page size
// goes along with them, so the path fits only files made with kWidth and kHeight, as both builders
// below are.
std::vector<uint8_t> rectPath(float x, float y, float w, float h)
{
    return polygonPath({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, kWidth, kHeight);
}

// The form page: the field "name" with "ok" and "cancel", and the text boxes "box" (with arrows
// and an area 60 pixels high) and "bare" (neither "size" nor area).
std::vector<uint8_t> formFile()
{
    CPSDTestFile file(kWidth, kHeight);
    // These two names carry no control name in front, unlike the "box_" paths, which belong to the
    // control called "box".
    file.paths.push_back({"ok", rectPath(150, 4, 40, 16)});
    file.paths.push_back({"cancel", rectPath(200, 4, 40, 16)});
    file.paths.push_back({"box_up", rectPath(140, 40, 14, 14)});
    file.paths.push_back({"box_down", rectPath(140, 90, 14, 14)});
    file.paths.push_back({"box_area", rectPath(10, 40, 120.4f, 60)});
    // With an area present, reading "tiny" gets as far as its line spacing; without one it would
    // fail for the missing size, as "bare" does.
    file.paths.push_back({"tiny_area", rectPath(160, 106, 40, 20)});
    file.layers.push_back(solidLayer("back", 0, 0, kWidth, kHeight, opaque(kBack)));
    file.layers.push_back(whiteTextLayer("name", "name", 10, 18, 14, 2, 120, 20));
    file.layers.push_back(whiteTextLayer("box", "box", 10, 54, 16, 40, 120, 20));
    file.layers.push_back(whiteTextLayer("bare", "bare", 10, 120, 16, 106, 120, 20));
    file.layers.push_back(whiteTextLayer("tiny", "tiny", 160, 120, 0.3f, 106, 40, 20)); // lines 0 pixels apart
    return file.write();
}

// The table page: the table "t" (a line button 200.4 pixels wide, arrows, a scroller; a text, a
// picture and a text column, its row 1 in red), "g" for column groups (no buttons), "c" in cell
// mode without the button of column 1, and "x", whose row 1 holds a text over a row-0 picture.
constexpr uint32_t kRed = 0xFF2020, kIcon = 0x40A0F0;
std::vector<uint8_t> tablesFile()
{
    CPSDTestFile file(kWidth, kHeight);
    file.paths.push_back({"t_line_0", rectPath(4, 10, 200.4f, 10)});
    file.paths.push_back({"t_up", rectPath(236, 0, 14, 10)});
    file.paths.push_back({"t_down", rectPath(236, 118, 14, 10)});
    file.paths.push_back({"t_scroll_line", rectPath(238, 12, 10, 100)});
    file.paths.push_back({"t_scroll", rectPath(238, 12, 10, 20)});
    file.paths.push_back({"c_cell_0_0", rectPath(0, 0, 10, 10)});
    file.layers.push_back(solidLayer("back", 0, 0, kWidth, kHeight, opaque(kBack)));
    // Layer names hold table, row and column. Row 1 lies 25 pixels below row 0, with the text at
    // 43 instead of 18 and the picture at 37 instead of 12, which matches the rowOffset 25 the
    // test reads.
    file.layers.push_back(whiteTextLayer("t_0_0", "a", 6, 18, 10, 10, 60, 10));
    file.layers.push_back(solidLayer("t_0_1", 120, 12, 6, 6, opaque(kIcon)));
    file.layers.push_back(whiteTextLayer("t_0_2", "c", 150, 18, 10, 10, 40, 10));
    file.layers.push_back(textLayer("t_1_0", "a", 6, 43, 10, 35, 60, 10, kRed));
    file.layers.push_back(solidLayer("t_1_1", 120, 37, 6, 6, opaque(kIcon)));
    file.layers.push_back(textLayer("t_1_2", "c", 150, 43, 10, 35, 40, 10, kRed));
    // "g" has layers only for columns 0 and 2, the first columns of its two groups. The other
    // columns must come from copies, so a description without groups fails on column 1.
    for (const char* name : {"g_0_0", "g_0_2", "g_1_0", "g_1_2", "c_0_0", "c_0_1", "c_1_0", "c_1_1", "x_1_0"})
        file.layers.push_back(whiteTextLayer(name, "g", 10, 100, 10, 90, 30, 10));
    file.layers.push_back(solidLayer("x_0_0", 0, 0, 4, 4, opaque(kIcon)));
    return file.write();
}

// Returns the stream so that the call can stand inside the argument list of read(). A temporary
// text then lives until that whole statement, reading included, has ended.
CStructuredDataText& description(CStructuredDataText& in, const std::string& text)
{
    in.open(text.data(), text.size());
    return in;
}

// Returns the message of the exception, or "no error" when the read succeeds. None of the expected
// messages occurs in that text, so an unexpected success fails the comparison. Each call makes its
// own control, so a half-read one cannot affect the next case.
template <class Control>
std::string readError(const JUIObject& page, const std::string& name, const std::string& text)
{
    JPtr<Control> control = makeJ<Control>();
    control->setName(name);
    CStructuredDataText in;
    try {
        control->read(description(in, text), page);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// The cast yields null both for a missing image and for one of another type, and both give "<no
// image>". The sheet itself must not be null.
std::string shownText(JTextSheet* sheet)
{
    auto* image = dynamic_cast<JTextSheetImage*>(sheet->getImage().get());
    return image ? image->text : "<no image>";
}

// Tests add a page to the root, read controls against it, add them to the page and call run()
// before the first frame. Tests that only check what read() produced skip run() and draw nothing.
class UIControlsTest : public UIPageTest {
protected:
    void SetUp() override
    {
        UIPageTest::SetUp();
        CStructuredDataText none;
        none.open("", 0);
        root = JUIRoot::create(none);
        // The screen gets the size of the PSD pages, so mouse points are page pixels: (147, 97) is
        // the centre of "box_down", 140 + 7 and 90 + 7.
        screenSize() = {kWidth, kHeight};
    }
    void TearDown() override
    {
        // The root goes before the base class tears down, in the reverse order of SetUp. The pages
        // and controls held by a test are local to its body and have been released by then.
        root = nullptr;
        UIPageTest::TearDown();
    }
    void run() { setRootScene(root.get()); }

    JPtr<JUIRoot> root;
};

TEST_F(UIControlsTest, InputLineTypesBlinksAndClicksOkAndCancel)
{
    JPtr<JUIObject> page = addPsdPage(root.get(), "form", "form.psd", formFile());
    JPtr<JInputLine> line = makeJ<JInputLine>();
    line->setName("name");
    CStructuredDataText in;
    line->read(description(in, "cursorBlinkPeriod 100 maxLength 3"), *page);
    EXPECT_EQ(line->cursorBlinkPeriod, 100);
    EXPECT_EQ(line->maxLength, 3);
    // Stops the test here if a part was not found, because the hooks below dereference both
    // buttons.
    ASSERT_TRUE(line->textSheet && line->okButton && line->cancelButton);
    page->addChild(line.get());
    CClickCounter changes, oks, cancels;
    line->onChangeText.hook(&changes, &CClickCounter::click);
    line->okButton->onClick.hook(&oks, &CClickCounter::click);
    line->cancelButton->onClick.hook(&cancels, &CClickCounter::click);
    run();

    // The pointer rests in the bottom left corner, outside every path of the page, so only the
    // typed characters act on the line.
    frame(0, 127, false);
    EXPECT_FALSE(line->okButton->isEnabled()); // nothing typed yet
    frame(0, 127, false, " ");                 // a leading space is refused
    EXPECT_EQ(changes.count, 0);
    // Only a leading space is refused; after the "a" a space is accepted. Each accepted character
    // raises its own change, hence 2.
    frame(0, 127, false, "a ");
    EXPECT_EQ(line->text->getValue(), "a ");
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(changes.last, line.get());
    EXPECT_TRUE(line->okButton->isEnabled());
    // With "a " in the line and maxLength 3, the "b" fits and the "c" is dropped without raising a
    // change, so the count grows by one only.
    frame(0, 127, false, "bc"); // room for one more
    EXPECT_EQ(line->text->getValue(), "a b");
    EXPECT_EQ(changes.count, 3);

    // The shown text blinks: "|" in the second half of each 200 ms cycle.
    bool on = false, off = false;
    // The frames must reach both halves of the cycle. The two flags record which were seen, so a
    // cursor stuck on or off fails even if some frames match.
    for (int i = 0; i < 16; ++i) {
        frame(0, 127, false);
        const std::string shown = shownText(line->textSheet);
        EXPECT_EQ(shown, lineWithCursor("a b", frameClock().time, 100));
        (shown == "a b|" ? on : off) = true;
    }
    EXPECT_TRUE(on && off);

    // Spaces only, set by the game: ok stays disabled and Enter does nothing.
    writeStringValue(*line->text, "   ");
    frame(0, 127, false, "\r");
    EXPECT_FALSE(line->okButton->isEnabled());
    EXPECT_EQ(oks.count, 0);
    writeStringValue(*line->text, "ab");
    frame(0, 127, false, "\r");
    EXPECT_TRUE(line->okButton->isEnabled());
    EXPECT_EQ(oks.count, 1);
    // Enter raises the ok button's own click event, but passes the input line as the sender
    // instead of the button.
    EXPECT_EQ(oks.last, line.get());
    frame(0, 127, false, "\x1b");
    EXPECT_EQ(cancels.count, 1);
    // The count is taken anew here, so the check below does not depend on whether the values
    // written by the game raised changes too.
    const int before = changes.count;
    frame(0, 127, false, "\b\b\b\b"); // two characters to take, then nothing
    EXPECT_EQ(line->text->getValue(), "");
    EXPECT_EQ(changes.count, before + 2);
    EXPECT_FALSE(line->okButton->isEnabled());
}

TEST_F(UIControlsTest, InputLineDescriptionErrorsCarryThePosition)
{
    JPtr<JUIObject> page = addPsdPage(root.get(), "form", "form.psd", formFile());
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"cursorBlinkPeriod 0 maxLength 3", "line 1, column 30 - \"cursorBlinkPeriod\" must be above 0"},
        {"cursorBlinkPeriod -20\nmaxLength 3", "line 2, column 10 - \"cursorBlinkPeriod\" must be above 0"},
        {"cursorBlinkPeriod 100", "Expected \"maxLength\""},
        {"maxLength 3 textSheet nothing", "No such control - \"nothing\""},
    };
    for (const Case& c : cases) {
        const std::string error = readError<JInputLine>(*page, "name", c.text);
        // Only a part is searched for, since the whole message may have more text around it.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
    }
}

TEST_F(UIControlsTest, TextScrollBoxRepeatsHeldButtonsScrollsByWheelAndShowsItsWindow)
{
    JPtr<JUIObject> page = addPsdPage(root.get(), "form", "form.psd", formFile());
    JPtr<JTextScrollBox> box = makeJ<JTextScrollBox>();
    box->setName("box");
    CStructuredDataText in;
    // The description is empty, so width, line count and buttons all come from the layers and
    // paths named after the box.
    box->read(description(in, ""), *page);
    // The spacing depends on the font as GDI measures it, so the test asks the same measurer and
    // states its expectations in terms of the result.
    const int32_t spacing = gdiTextMeasurer().lineHeight(*box->templateLine->textImage());
    // At 14 pixels or more the 60-pixel area holds at most 4 lines. Ten lines then leave at least
    // 6 steps to scroll, so the single steps below never meet the clamp.
    ASSERT_GE(spacing, 14);
    EXPECT_FLOAT_EQ(box->lineHeight, float(spacing));
    EXPECT_EQ(box->width, 120); // 120.4 rounded
    // The integer division drops a line that would fit only in part: 60 / 14 gives 4.
    EXPECT_EQ(box->visibleLines, 60 / spacing);
    EXPECT_FALSE(box->templateLine->isVisible());
    EXPECT_FALSE(box->scroller); // no thumb on the page
    page->addChild(box.get());

    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "line " + std::to_string(i) + "\r";
    box->setText(text);
    // Every line ends in "\r", and the last one does not open an eleventh, empty line.
    ASSERT_EQ(box->lines.size(), 10u);
    ASSERT_EQ(box->lineNodes.size(), 10u);
    EXPECT_EQ(shownText(static_cast<JTextSheet*>(box->lineNodes[4])), "line 4");
    run();
    frame(0, 127, false);
    EXPECT_TRUE(box->upButton->isEnabled());
    EXPECT_TRUE(box->downButton->isEnabled());
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(box->lineNodes[i]->isVisible(), int32_t(i) < box->visibleLines) << i;
    // The first line is drawn inside the area.
    auto inkInArea = [&] {
        // Counts the pixels in the rectangle of "box_area", rows 40 to 99 and columns 10 to 129,
        // whose lowest byte is above 0xA0. The limit of 20 below is loose because the exact number
        // depends on how the font is drawn.
        int ink = 0;
        for (uint32_t y = 40; y < 100; ++y)
            for (uint32_t x = 10; x < 130; ++x)
                ink += (pixels[y * kWidth + x] & 0xFF) > 0xA0;
        return ink;
    };
    EXPECT_GT(inkInArea(), 20);
    saveShot("ui_text_box");

    // Held down: one line at once, then one more each time more than 300 ms have passed.
    frame(147, 97, true);
    EXPECT_EQ(box->firstLine, 1);
    EXPECT_TRUE(box->repeating);
    // Taken after the frame that pressed the button and made the first step, so the difference is
    // the time since that step.
    const uint32_t start = frameClock().time;
    // The limit of 1000 ms ends the wait if no repeat comes, and the next check then fails.
    while (box->firstLine == 1 && frameClock().time - start < 1000)
        frame(147, 97, true);
    EXPECT_EQ(box->firstLine, 2);
    EXPECT_GT(frameClock().time - start, 300u);
    // The step falls on the first frame past 300 ms, so it may come late by up to one frame, for
    // which 16 ms are allowed.
    EXPECT_LE(frameClock().time - start, 316u);
    frame(147, 97, false);
    EXPECT_FALSE(box->repeating);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(box->lineNodes[i]->isVisible(), int32_t(i) >= 2 && int32_t(i) < 2 + box->visibleLines) << i;
    // Scrolling moves the container, not the single lines: with firstLine 2 it lies two spacings
    // above the place of the template line.
    expectMatrixNear(box->linesContainer->getTransform(),
                     box->templateLine->getTransform() * CMatrix::translation(0, -2 * float(spacing), 0));

    // The wheel over the area, clamped to the last window.
    frame(50, 70, false, "", -1);
    EXPECT_EQ(box->firstLine, 3);
    frame(50, 70, false, "", -100);
    EXPECT_EQ(box->firstLine, 10 - box->visibleLines);
    frame(200, 70, false, "", 100); // not over the area
    EXPECT_EQ(box->firstLine, 10 - box->visibleLines);
    frame(50, 70, false, "", 100);
    EXPECT_EQ(box->firstLine, 0);

    // Fewer lines than the window: the buttons are disabled and the wheel does nothing.
    box->setText("short");
    frame(50, 70, false, "", -1);
    EXPECT_EQ(box->firstLine, 0);
    EXPECT_FALSE(box->upButton->isEnabled());
    EXPECT_FALSE(box->downButton->isEnabled());
}

TEST_F(UIControlsTest, TextScrollBoxSizeFromTheDescriptionOrNone)
{
    JPtr<JUIObject> page = addPsdPage(root.get(), "form", "form.psd", formFile());
    JPtr<JTextScrollBox> box = makeJ<JTextScrollBox>();
    box->setName("bare");
    CStructuredDataText in;
    // The two numbers are the width in pixels and the count of visible lines. They stand in for
    // the area that "bare" lacks.
    box->read(description(in, "size { 90 3 }"), *page);
    EXPECT_EQ(box->width, 90);
    EXPECT_EQ(box->visibleLines, 3);
    // The line height comes from the font in this case too.
    EXPECT_FLOAT_EQ(box->lineHeight, float(gdiTextMeasurer().lineHeight(*box->templateLine->textImage())));
    EXPECT_GT(box->lineHeight, 10);

    // This message is compared whole, down to the two spaces before the name, so a change of
    // wording has to be made here as well.
    EXPECT_EQ(readError<JTextScrollBox>(*page, "bare", ""),
              "Can't determine size of text area for  \"bare\" textscrollbox control");
    // A size is given here so that the missing layer is the only thing that can fail.
    EXPECT_NE(readError<JTextScrollBox>(*page, "none", "size 1 1").find("No such control - \"none\""),
              std::string::npos);
    // An area cannot be measured in lines that are less than a pixel apart.
    const std::string tiny = readError<JTextScrollBox>(*page, "tiny", "");
    // Nothing has been read from the empty description, so the position is still its start.
    EXPECT_NE(tiny.find("line 1, column 1 - The lines of \"tiny\" are less than a pixel apart"), std::string::npos)
        << tiny;
}

TEST_F(UIControlsTest, ScrollTableIsBuiltFromItsDescriptionAndSelectsRows)
{
    JPtr<JUIObject> page = addPsdPage(root.get(), "scores", "tables.psd", tablesFile());
    // Finds a layer of the page by its path, the same form that appears in the error for a missing
    // cell.
    auto layer = [&](const std::string& name) {
        JPtr<JPictureSheet> sheet;
        page->getNamedControl("Layers\\" + name, sheet);
        return sheet;
    };
    // The colours and the place of the icon are noted before read(), because the table takes these
    // very layers as its cells and may change them.
    const uint32_t white = dynamic_cast<JTextSheet*>(layer("t_0_0").get())->textImage()->color;
    const uint32_t red = dynamic_cast<JTextSheet*>(layer("t_1_0").get())->textImage()->color;
    // With equal colours the checks on normal and selected text further down would prove nothing.
    ASSERT_NE(white, red);
    const CMatrix icon0 = layer("t_0_1")->getTransform();
    JPtr<JTextSheet> row1Text(dynamic_cast<JTextSheet*>(layer("t_1_2").get()));

    JPtr<JScrollTable> table = makeJ<JScrollTable>();
    table->setName("t");
    CStructuredDataText in;
    // Column 2 gets its width from the description, while columns 0 and 1 fall back on the width
    // of the line button. The single rowOffset number is the vertical step.
    table->read(description(in, "columns 3 column 2 width 40 rowOffset 25 visibleRows 5"), *page);
    EXPECT_EQ(table->columns, 3);
    EXPECT_EQ(table->visibleRows, 5);
    EXPECT_EQ(table->columnWidths, (std::vector<int32_t>{200, 200, 40})); // 200.4 rounded
    EXPECT_FLOAT_EQ(table->rowStep[0], 0);
    EXPECT_FLOAT_EQ(table->rowStep[1], 25);
    EXPECT_TRUE(table->upButton && table->downButton && table->scroller);
    ASSERT_EQ(table->lineButtons.size(), 5u);
    EXPECT_TRUE(table->cellButtons.empty());
    for (const JPtr<JButton>& button : table->lineButtons)
        EXPECT_TRUE(button);
    // Five rows of three columns, stored row by row, so the cell of row r and column c is at r * 3
    // + c.
    ASSERT_EQ(table->cells.size(), 15u);
    for (std::size_t i = 0; i < table->cells.size(); ++i) {
        EXPECT_EQ(table->cells[i]->getParent(), table->rowsContainer) << i;
        // Text cells lose their sample text on reading. The cast skips the picture column, which
        // has no text to compare.
        if (auto* text = dynamic_cast<JTextSheet*>(table->cells[i])) {
            EXPECT_EQ(shownText(text), "") << i;
        }
    }
    // Row 1 keeps its own layers; rows 2 to 4 are copies of row 0 moved by whole row steps.
    EXPECT_EQ(table->cells[5], row1Text.get());
    // Each copy must be a sheet of its own, placed r steps of 25 pixels below its column's cell in
    // row 0: row 4 lies 100 pixels down.
    for (int32_t r = 2; r < 5; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            JPictureSheet* cell = table->cells[std::size_t(r * 3 + c)];
            EXPECT_NE(cell, table->cells[std::size_t(c)]);
            SCOPED_TRACE(std::to_string(r) + ", " + std::to_string(c));
            expectMatrixNear(cell->getTransform(),
                             table->cells[std::size_t(c)]->getTransform() * CMatrix::translation(0, 25 * float(r), 0));
        }
    // Colours from the sample row; the picture column is not coloured, its row-1 cell placed a row down.
    EXPECT_EQ(table->colouredColumns, (std::vector<bool>{true, false, true}));
    // Row 1 supplies the colours for the selected row and row 0 those for the others.
    EXPECT_EQ(table->selectedColours[0], red);
    EXPECT_EQ(table->normalColours[0], white);
    EXPECT_EQ(table->selectedColours[2], red);
    expectMatrixNear(table->cells[4]->getTransform(), icon0 * CMatrix::translation(0, 25, 0));
    EXPECT_EQ(table->rowCount(), 0); // cleared

    // Filled and driven: a click on the second visible row selects it.
    page->addChild(table.get());
    // The table starts with no rows, so setCellText has to add them as it goes. Eight rows are
    // more than the five visible ones.
    for (int r = 0; r < 8; ++r)
        ASSERT_TRUE(table->setCellText(r, 0, "Player " + std::to_string(r)));
    CClickCounter changes;
    table->onChangeSelected.hook(&changes, &CClickCounter::click);
    run();
    frame(0, 127, false);
    // The line button spans y 10 to 20, and one step of 25 puts row 1 at 35 to 45, so y 40 hits
    // its middle.
    click(50, 40);
    frame(0, 127, false);
    EXPECT_EQ(table->selectedRow, 1);
    EXPECT_EQ(changes.count, 1);
    saveShot("ui_table_read");
    EXPECT_EQ(shownText(table->cell(1, 0)), "Player 1");
    EXPECT_EQ(table->cell(1, 0)->textImage()->color, red);
}

TEST_F(UIControlsTest, ScrollTableColumnGroupsAndOneVisibleRow)
{
    JPtr<JUIObject> page = addPsdPage(root.get(), "scores", "tables.psd", tablesFile());
    JPtr<JPictureSheet> first;
    page->getNamedControl("Layers\\g_0_2", first);
    const CMatrix base = first->getTransform();
    JPtr<JScrollTable> groups = makeJ<JScrollTable>();
    groups->setName("g");
    CStructuredDataText in;
    // The first group is two columns 100 pixels apart. The second is a grid, 2 across and 3 down,
    // with steps of 50 and 20 pixels. Pairs of numbers may stand with or without braces.
    groups->read(description(in, "columns 9 { count 2 shift 100 0 count 2 3 shift { 50 20 } } rowOffset { 3 4 } "
                                 "visibleRows 2"),
                 *page);
    // The groups hold 2 + 2 * 3 = 8 columns, and that count replaces the 9 written in the
    // description.
    EXPECT_EQ(groups->columns, 8);
    EXPECT_EQ(groups->columnWidths, std::vector<int32_t>(9, -1)); // no line button; the widths keep their length
    EXPECT_FLOAT_EQ(groups->rowStep[0], 3);
    EXPECT_FLOAT_EQ(groups->rowStep[1], 4);
    ASSERT_EQ(groups->cells.size(), 16u);
    EXPECT_EQ(groups->cells[2], first.get());
    // Column 5 is the fourth cell of the second group, which starts at column 2. In a grid 2
    // across that is one step right and one down, so 50 and 20 pixels from the first cell.
    expectMatrixNear(groups->cells[5]->getTransform(), base * CMatrix::translation(50, 20, 0));
    EXPECT_TRUE(groups->lineButtons.empty() && groups->cellButtons.empty());
    EXPECT_FALSE(groups->scroller);

    // One visible row needs no row-1 layers; both colours are then row 0's.
    JPtr<JScrollTable> single = makeJ<JScrollTable>();
    single->setName("x");
    // The same table with two visible rows is refused, because its row 1 holds a text over a
    // picture. With one row that layer does not matter.
    single->read(description(in, "columns 1 visibleRows 1"), *page);
    ASSERT_EQ(single->cells.size(), 1u);
    EXPECT_FALSE(single->colouredColumns[0]); // a picture

    JPtr<JScrollTable> text = makeJ<JScrollTable>();
    text->setName("c");
    text->read(description(in, "columns 2 visibleRows 1"), *page);
    EXPECT_EQ(text->selectedColours, text->normalColours);
    // There is one slot for each cell of the single row, even though the page has a button for
    // column 0 alone.
    EXPECT_EQ(text->cellButtons.size(), 2u); // the first column's only
}

TEST_F(UIControlsTest, ScrollTableDescriptionsBreakingTheLimitsFailWithThePosition)
{
    JPtr<JUIObject> page = addPsdPage(root.get(), "scores", "tables.psd", tablesFile());
    // Positions again lie just past the word read last. "visibleRows" has 11 letters, which gives
    // column 12; in "column 3 width 5" the word "width" ends at column 14, which gives 15. Columns
    // count from 0, so with three of them both 3 and -1 are outside. Table "c" passes with one
    // visible row in the test above and fails only once a second row needs the button of column 1.
    struct Case {
        std::string name, text, message;
    } cases[] = {
        {"t", "visibleRows 2", "line 1, column 12 - Expected \"columns\", got \"visibleRows\""},
        {"t", "columns 0 visibleRows 1", "\"columns\" must be at least 1"},
        {"t", "columns 3 visibleRows 0", "\"visibleRows\" must be at least 1"},
        {"t", "columns 3\ncolumn 3 width 5 visibleRows 1", "line 2, column 15 - Column 3 lies outside"},
        {"t", "columns 3 column -1 width 5 visibleRows 1", "Column -1 lies outside"},
        {"g", "columns 2 { count 3 shift 1 0 } visibleRows 1", "The column groups hold 3 columns; the table has 2"},
        {"g", "columns 2 { } visibleRows 1", "The column groups hold 0 columns"},
        {"c", "columns 2 visibleRows 2", "column 1 has no cell button"},
        {"x", "columns 1 visibleRows 2", "Column 0 of \"x\" is a text in row 1 but not in row 0"},
        {"g", "columns 2 visibleRows 2", "No such control - \"Layers\\g_0_1\""},
        {"t", "columns 3 rowOffset visibleRows 2", "Float expected"},
    };
    for (const Case& c : cases) {
        const std::string error = readError<JScrollTable>(*page, c.name, c.text);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
    }
}

} // namespace
} // namespace Tk3D::UI
