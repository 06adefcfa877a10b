// A menu page built from a PSD file, run by the engine's frame on the real device: the button's
// looks read back as pixels, a click, a modal page in front of it, a shortcut, localised texts
// and the quit message.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "engine/app/PointerInput.h"
#include "engine/app/TypedCharacters.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/psd/PSDScene_win.h"
#include "engine/psd/tests/PSDWriter.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/sheets/PictureSheet_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/sheets/tests/SheetDevice_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/GdiTextMeasurer_win.h"
#include "engine/ui/Localize_win.h"
#include "engine/ui/PrevNextLine_win.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/ScrollBar.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/VScroller.h"
#include "engine/ui/tests/UIPageFixture_win.h"

namespace Tk3D::UI {
namespace {

using namespace Tk3D::UI::Testing;

// The menu: a background, the button "play" (a path with normal, over and press pictures) and a
// caption whose text is a key of the localised texts.
std::vector<uint8_t> menuFile()
{
    CPSDTestFile file(kWidth, kHeight);
    file.paths.push_back({"play", polygonPath({{20, 20}, {100, 20}, {100, 60}, {20, 60}}, kWidth, kHeight)});
    auto argb = [](uint32_t rgb) {
        return std::array<uint8_t, 4>{255, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    };
    file.layers.push_back(solidLayer("back", 0, 0, kWidth, kHeight, argb(kBack)));
    file.layers.push_back(solidLayer("play", 20, 20, 80, 40, argb(kNormal)));
    file.layers.push_back(solidLayer("play_over", 20, 20, 80, 40, argb(kOver)));
    file.layers.push_back(solidLayer("play_press", 20, 20, 80, 40, argb(kPress)));
    file.layers.push_back(whiteTextLayer("caption", "menu_caption", 20, 100, 20, 80, 100, 24));
    // A text in two styles: its text holds a style switch between "menu_" and "hint".
    CTySTestText hint;
    hint.transform = {1, 0, 0, 1, 150, 100};
    hint.styles = {CTySTestStyle(0, 0, 20), CTySTestStyle(1, 0, 14)};
    CTySTestLine line;
    for (char c : std::string("menu_"))
        line.characters.push_back({uint16_t(c), 0});
    for (char c : std::string("hint"))
        line.characters.push_back({uint16_t(c), 1});
    hint.lines = {line};
    CPSDTestLayer hintLayer = solidLayer("hint", 150, 80, 100, 24, {0, 0, 0, 0});
    hintLayer.blocks = {{"tySh", oldTextBlock(hint)}};
    file.layers.push_back(hintLayer);
    return file.write();
}

// The dialog: a panel over the right half, with the button "ok" (no pictures of its own).
std::vector<uint8_t> dialogFile()
{
    CPSDTestFile file(kWidth, kHeight);
    file.paths.push_back({"ok", polygonPath({{150, 30}, {240, 30}, {240, 90}, {150, 90}}, kWidth, kHeight)});
    file.layers.push_back(
        solidLayer("panel", 140, 20, 110, 80, {255, uint8_t(kPanel >> 16), uint8_t(kPanel >> 8), uint8_t(kPanel)}));
    return file.write();
}

// The controls page: the scroll bar "vol" (its base button at 10..30, values 30 pixels apart, a
// light under the value), the chooser "lang" (previous and next buttons around its text line) and
// the radio group of "small" and "large" with their markers.
constexpr uint32_t kLight = 0x30E030, kMarker = 0xE0E030;
std::vector<uint8_t> controlsFile()
{
    CPSDTestFile file(kWidth, kHeight);
    auto square = [](float x, float y, float size) {
        return polygonPath({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}, kWidth, kHeight);
    };
    auto argb = [](uint32_t rgb) {
        return std::array<uint8_t, 4>{255, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    };
    file.paths.push_back({"vol", square(10, 10, 20)});
    file.paths.push_back({"lang_prev", square(10, 70, 20)});
    file.paths.push_back({"lang_next", square(220, 70, 20)});
    file.paths.push_back({"small", square(160, 10, 20)});
    file.paths.push_back({"large", square(190, 10, 20)});
    file.layers.push_back(solidLayer("back", 0, 0, kWidth, kHeight, argb(kBack)));
    file.layers.push_back(solidLayer("vol", 10, 10, 20, 20, argb(kNormal)));
    file.layers.push_back(solidLayer("vol_light", 10, 34, 20, 6, argb(kLight)));
    file.layers.push_back(solidLayer("lang_prev", 10, 70, 20, 20, argb(kNormal)));
    file.layers.push_back(solidLayer("lang_next", 220, 70, 20, 20, argb(kNormal)));
    file.layers.push_back(solidLayer("small", 160, 10, 20, 20, argb(kNormal)));
    file.layers.push_back(solidLayer("large", 190, 10, 20, 20, argb(kNormal)));
    file.layers.push_back(solidLayer("small_select", 160, 34, 20, 6, argb(kMarker)));
    file.layers.push_back(solidLayer("large_select", 200, 34, 20, 6, argb(kMarker)));
    file.layers.push_back(whiteTextLayer("lang", "lang", 60, 88, 16, 70, 140, 24));
    return file.write();
}

// The table "t": two text columns (names cut at 100 pixels, scores) in rows 10 pixels apart, the
// row-0 line button, the up and down buttons and the scroller's thumb on its track.
constexpr int kRowStep = 10, kRowTop = 10;
std::vector<uint8_t> tableFile()
{
    CPSDTestFile file(kWidth, kHeight);
    auto rect = [](float x, float y, float w, float h) {
        return polygonPath({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, kWidth, kHeight);
    };
    file.paths.push_back({"t_line_0", rect(4, kRowTop, 200, kRowStep)});
    file.paths.push_back({"t_up", rect(210, 10, 14, 14)});
    file.paths.push_back({"t_down", rect(210, 96, 14, 14)});
    file.paths.push_back({"t_scroll_line", rect(236, 10, 14, 100)});
    file.paths.push_back({"t_scroll", rect(236, 10, 14, 20)});
    file.layers.push_back(solidLayer("back", 0, 0, kWidth, kHeight, {255, 0x20, 0x20, 0x20}));
    file.layers.push_back(whiteTextLayer("t_name", "t_name", 6, kRowTop + 8, 10, kRowTop, 100, kRowStep));
    file.layers.push_back(whiteTextLayer("t_score", "t_score", 150, kRowTop + 8, 10, kRowTop, 100, kRowStep));
    return file.write();
}

TEST_F(UIPageTest, AMenuOnTheDevice)
{
    CStructuredDataText none;
    none.open("", 0);
    JPtr<JUIRoot> root = JUIRoot::create(none);
    JPtr<JUIObject> menu = addPsdPage(root.get(), "menu", "menu.psd", menuFile());
    JPtr<JUIObject> dialog = addPsdPage(root.get(), "dialog", "dialog.psd", dialogFile());
    dialog->setVisible(false);
    dialog->setActive(false);
    JPtr<JButton> play, ok;
    menu->getNamedControl("play", play);
    dialog->getNamedControl("OK", ok);
    menu->shortcuts[int8_t('p')] = play.get();
    dialog->shortcuts[int8_t('\r')] = ok.get();
    auto back = makeJ<JSimpleAction>();
    dialog->actions.push_back(back);
    ok->onClick.hook(back.get(), &JSimpleAction::modalReturn);
    CClickCounter clicks;
    play->onClick.hook(&clicks, &CClickCounter::click);

    JPtr<JTextSheet> caption;
    menu->getNamedControl("caption", caption);
    JPtr<JTextSheet> hint;
    menu->getNamedControl("hint", hint);
    ASSERT_NE(hint->textImage()->text.find('\x0e'), std::string::npos);
    localizeTexts(menu.get(), {{"MENU_caption", "Play a game"}, {"menu_hint", "Hint"}, {"other", "x"}});
    EXPECT_EQ(caption->textImage()->text, "Play a game");
    EXPECT_EQ(hint->textImage()->text, "Hint");
    setRootScene(root.get());
    root = nullptr; // the engine's root and the UI own it now

    frame(200, 10, false);
    saveShot("ui_menu_idle");
    expectColour(at(60, 40), kNormal, 3, "idle");
    expectColour(at(200, 40), kBack, 3, "background");
    int ink = 0; // the localised caption's white ink
    for (int y = 80; y < 110; ++y)
        for (int x = 20; x < 200; ++x)
            ink += redOf(at(x, y)) > 200 && greenOf(at(x, y)) > 200 && blueOf(at(x, y)) > 200;
    EXPECT_GT(ink, 40);

    frame(60, 40, false);
    saveShot("ui_menu_over");
    expectColour(at(60, 40), kOver, 3, "hovered");
    frame(60, 40, true);
    saveShot("ui_menu_press");
    expectColour(at(60, 40), kPress, 3, "pressed");
    EXPECT_EQ(clicks.count, 0);
    frame(60, 40, false);
    expectColour(at(60, 40), kOver, 3, "released");
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(clicks.last, play.get());

    // The modal dialog takes the input: the button behind it shows neither hover nor press.
    JUIObject::showModal("dialog");
    frame(60, 40, false);
    saveShot("ui_menu_modal");
    frame(60, 40, true);
    frame(60, 40, false, "p");
    expectColour(at(60, 40), kNormal, 3, "behind the dialog, pressed");
    EXPECT_EQ(clicks.count, 1);

    // Enter clicks the dialog's button, whose action closes the dialog; then the shortcut works.
    frame(60, 40, false, "\r");
    EXPECT_TRUE(uiState().modalStack.empty());
    EXPECT_FALSE(dialog->isVisible());
    frame(200, 10, false, "p");
    EXPECT_EQ(clicks.count, 2);
    EXPECT_EQ(clicks.last, menu.get());
    expectColour(at(200, 60), kBack, 3, "dialog gone");

    // With no modal page open, a return posts the quit message.
    installQuitMessage();
    JUIObject::modalReturn();
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
}

// The picture sheets under a node.
void collectSheets(JNode* node, std::vector<JPictureSheet*>& out)
{
    if (auto* sheet = dynamic_cast<JPictureSheet*>(node))
        out.push_back(sheet);
    if (auto* group = dynamic_cast<JGroup*>(node))
        for (std::size_t i = 0; i < group->getNumChildren(); ++i)
            collectSheets(group->getChild(i), out);
}

// How many of the node's pictures have their textures.
int picturesWithTextures(JNode* node)
{
    std::vector<JPictureSheet*> sheets;
    collectSheets(node, sheets);
    int made = 0;
    for (JPictureSheet* sheet : sheets) {
        const JPtr<JPictureSheetImage> image = sheet->getImage();
        made += image && image->vertexBuffer() && !image->tiles().empty();
    }
    return made;
}

// The pages of a submenu that are not shown make their textures when first shown, and then draw
// exactly as they do when shown from the start.
TEST_F(UIPageTest, AHiddenPageMakesItsPicturesWhenFirstShownAndDrawsAsIfShownFirst)
{
    std::vector<uint32_t> shownLater;
    for (const int32_t first : {0, 1}) {
        CStructuredDataText none;
        none.open("", 0);
        JPtr<JUIRoot> root = JUIRoot::create(none);
        JPtr<JSubMenu> pages = makeJ<JSubMenu>();
        pages->setName("pages");
        root->addChild(pages.get());
        registerControl(root.get(), pages.get());
        const std::string run = std::to_string(first); // files of their own: the cache holds the first
        JPtr<JUIObject> menu = addPsdPage(pages.get(), "menu", "menu" + run + ".psd", menuFile());
        JPtr<JUIObject> controls = addPsdPage(pages.get(), "controls", "controls" + run + ".psd", controlsFile());
        JPtr<JUIObject> dialog = addPsdPage(root.get(), "dialog", "dialog" + run + ".psd", dialogFile());
        dialog->setVisible(false);
        dialog->setActive(false);
        pages->currentPage = first;
        setRootScene(root.get());
        frame(128, 120, false);
        if (first == 0) {
            EXPECT_GT(picturesWithTextures(menu.get()), 0);
            EXPECT_EQ(picturesWithTextures(controls.get()), 0) << "a page not shown makes nothing";
            EXPECT_EQ(picturesWithTextures(dialog.get()), 0) << "nor one shown modally later";
            JUIObject::goMenu("controls");
            frame(128, 120, false);
            JUIObject::showModal("dialog");
            frame(128, 120, false);
            EXPECT_EQ(picturesWithTextures(dialog.get()), 1);
            expectColour(at(200, 60), kPanel, 3, "the dialog when first shown");
            JUIObject::modalReturn();
            frame(128, 120, false);
            shownLater = pixels;
        } else {
            frame(128, 120, false);
            saveShot("ui_page_shown_first");
            EXPECT_EQ(pixels, shownLater) << "the controls page drawn as when it was shown first";
        }
        std::vector<JPictureSheet*> sheets;
        collectSheets(controls.get(), sheets);
        EXPECT_EQ(picturesWithTextures(controls.get()), int(sheets.size()));
        setRootScene(nullptr);
        JUIRoot::reset(true);
    }
}

TEST_F(UIPageTest, ScrollBarChooserAndRadioGroupDrivenByTheMouse)
{
    CStructuredDataText none;
    none.open("", 0);
    JPtr<JUIRoot> root = JUIRoot::create(none);
    JPtr<JUIObject> page = addPsdPage(root.get(), "controls", "controls.psd", controlsFile());

    JPtr<JScrollBar> bar = makeJ<JScrollBar>();
    bar->setName("vol");
    const std::string barKeys = "barStep 30 0 valueSize 5";
    CStructuredDataText barText;
    barText.open(barKeys.data(), barKeys.size());
    bar->read(barText, *page);
    page->addChild(bar.get());
    CClickCounter barChanges;
    bar->onChangeValue.hook(&barChanges, &CClickCounter::click);

    JPtr<JPrevNextLine> chooser = makeJ<JPrevNextLine>("lang", *page);
    chooser->items = {"English", "Deutsch", "Francais"};
    page->addChild(chooser.get());
    CClickCounter chooserChanges;
    chooser->onChangeSelected.hook(&chooserChanges, &CClickCounter::click);

    JPtr<JRadioGroup> group = makeJ<JRadioGroup>();
    const std::string names = "{ small large }";
    CStructuredDataText groupText;
    groupText.open(names.data(), names.size());
    groupText.beginSection();
    group->read(groupText, *page);
    page->addChild(group.get());
    group->setSelected(0, false);

    setRootScene(root.get());
    root = nullptr;

    // The scroll bar: pressed on its base button and dragged across the row, then released
    // outside it; the light follows the value.
    frame(128, 120, false);
    expectColour(at(20, 37), kLight, 3, "light at 0");
    std::vector<int> values;
    for (int x : {20, 50, 80, 110, 140}) {
        frame(x, 20, true);
        values.push_back(readIntValue(*bar->value));
    }
    EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(barChanges.count, 4);
    frame(110, 110, true); // off the row, still held
    frame(110, 110, false);
    EXPECT_EQ(readIntValue(*bar->value), 4);
    saveShot("ui_controls_scrollbar");
    expectColour(at(140, 37), kLight, 3, "light at 4");
    expectColour(at(20, 37), kBack, 3, "light gone from 0");
    expectColour(at(20, 20), kNormal, 3, "the base button's picture stays");

    // The chooser: next, next, next (disabled at the end), previous.
    EXPECT_EQ(chooser->textLine->textImage()->text, "English");
    EXPECT_FALSE(chooser->previousButton->isEnabled());
    click(230, 80);
    EXPECT_EQ(chooser->selected, 1);
    EXPECT_EQ(chooser->textLine->textImage()->text, "Deutsch");
    click(230, 80);
    EXPECT_EQ(chooser->selected, 2);
    EXPECT_FALSE(chooser->nextButton->isEnabled());
    click(230, 80);
    EXPECT_EQ(chooser->selected, 2);
    EXPECT_EQ(chooserChanges.count, 2);
    saveShot("ui_controls_chooser");
    click(20, 80);
    EXPECT_EQ(chooser->selected, 1);
    EXPECT_TRUE(chooser->nextButton->isEnabled());
    EXPECT_EQ(chooserChanges.count, 3);

    // The radio group: the marker follows the click.
    frame(128, 120, false);
    expectColour(at(170, 37), kMarker, 3, "small selected");
    expectColour(at(200, 37), kBack, 3, "large not selected");
    click(200, 20);
    EXPECT_EQ(group->selected, 1);
    frame(128, 120, false);
    saveShot("ui_controls_radio");
    expectColour(at(170, 37), kBack, 3, "small no longer selected");
    expectColour(at(200, 37), kMarker, 3, "large selected");
    expectColour(at(170, 20), kNormal, 3, "small button");
    expectColour(at(200, 20), kNormal, 3, "large button");

    // An empty chooser hides its line and stands at -1.
    chooser->items.clear();
    frame(128, 120, false);
    EXPECT_EQ(chooser->selected, -1);
    EXPECT_FALSE(chooser->textLine->isVisible());
}

// A table set up as the UI description sets one up: 25 rows, 10 visible.
TEST_F(UIPageTest, ScrollTableScrollsSelectsAndDrawsItsVisibleRows)
{
    CStructuredDataText none;
    none.open("", 0);
    JPtr<JUIRoot> root = JUIRoot::create(none);
    JPtr<JUIObject> page = addPsdPage(root.get(), "scores", "table.psd", tableFile());

    JPtr<JScrollTable> table = makeJ<JScrollTable>();
    table->setName("t");
    table->columns = 2;
    table->visibleRows = 10;
    table->rowStep[0] = 0;
    table->rowStep[1] = float(kRowStep);
    table->columnWidths = {100, 0};
    table->colouredColumns = {true, false};
    table->normalColours = {0xFFFFFFFF, 0xFFFFFFFF};
    table->selectedColours = {0xFFFF2020, 0xFFFFFFFF};
    page->getNamedControl("t_up", table->upButton);
    page->getNamedControl("t_down", table->downButton);
    // The rows container takes the first row's cells' place in the scene, which draws them.
    JPtr<JGroup> rows = makeJ<JGroup>();
    for (const char* name : {"layers\\t_name", "layers\\t_score"}) {
        JPtr<JTextSheet> cell;
        page->getNamedControl(name, cell);
        auto* parent = dynamic_cast<JGroup*>(cell->getParent());
        ASSERT_TRUE(parent);
        parent->removeChild(cell.get());
        if (!rows->getParent())
            parent->addChild(rows.get());
        rows->addChild(cell.get());
        table->cells.push_back(cell.get());
    }
    table->rowsContainer = rows.get();
    JPtr<JButton> line0;
    page->getNamedControl("t_line_0", line0);
    table->lineButtons.push_back(line0);
    for (int r = 1; r < 10; ++r)
        table->lineButtons.push_back(
            attachMovedCopy(line0.get(), CMatrix::translation(0, float(r * kRowStep), 0), table.get()));
    table->scroller = makeJ<JVScroller>();
    screenSize() = {kWidth, kHeight};
    ASSERT_TRUE(table->scroller->init(*page, "t"));
    table->clear();
    page->addChild(table.get());
    CClickCounter changes, reclicks;
    table->onChangeSelected.hook(&changes, &CClickCounter::click);
    table->onClickSelected.hook(&reclicks, &CClickCounter::click);

    // The cut with GDI: a long name shows only what fits in 100 pixels; the text stays whole.
    const std::string longName(30, 'W');
    for (int r = 0; r < 25; ++r) {
        ASSERT_TRUE(table->setCellText(r, 0, r == 3 ? longName : "Player " + std::to_string(r)));
        ASSERT_TRUE(table->setCellText(r, 1, std::to_string(100 - r)));
    }
    EXPECT_EQ(table->cellText(3, 0), longName);
    const std::string shown = table->cell(3, 0)->textImage()->text;
    EXPECT_LT(shown.size(), longName.size());
    EXPECT_GT(shown.size(), 3u);
    std::vector<int32_t> widths = gdiTextMeasurer().characterWidths(*table->cell(3, 0)->textImage(), longName);
    int32_t sum = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        sum += widths[i];
    EXPECT_LE(sum, 100);
    EXPECT_GT(sum + widths[shown.size()], 100);

    // Refused writes leave the table as it was.
    const std::vector<std::string> before = table->texts;
    EXPECT_FALSE(table->setCellText(-1, 0, "x"));
    EXPECT_FALSE(table->setCellText(0, 2, "x"));
    EXPECT_FALSE(table->setCellText(0, -1, "x"));
    EXPECT_FALSE(table->setRowActive(-3, true));
    EXPECT_EQ(table->texts, before);
    EXPECT_EQ(table->rowActive.size(), 25u);

    setRootScene(root.get());
    root = nullptr;
    auto rowY = [](int visibleRow) { return kRowTop + visibleRow * kRowStep + kRowStep / 2; };

    frame(128, 120, false);
    EXPECT_FALSE(table->upButton->isEnabled());
    EXPECT_TRUE(table->downButton->isEnabled());
    // Arrows: down twice, up once.
    click(217, 103);
    click(217, 103);
    click(217, 17);
    EXPECT_EQ(table->firstRow, 1);
    // The wheel over the rows: two notches towards the user.
    frame(50, rowY(2), false); // the copies of the row button learn the hover in their update
    frame(50, rowY(2), false, "", -2);
    EXPECT_EQ(table->firstRow, 3);
    // Paging on the track below the thumb, then the thumb dragged to the end.
    click(243, 105);
    EXPECT_EQ(table->firstRow, 13);
    click(243, 105);
    EXPECT_EQ(table->firstRow, 15);
    EXPECT_FALSE(table->downButton->isEnabled());
    click(243, 12);
    EXPECT_EQ(table->firstRow, 5);
    const int thumbTop = 10 + int(std::lround(5 * 80.0 / 15));
    frame(243, thumbTop + 2, false);
    frame(243, thumbTop + 2, true);
    frame(243, 10 + 2, true);
    frame(243, 10 + 2, false);
    EXPECT_EQ(table->firstRow, 0);

    // Selecting by clicks: the row under the mouse, then the same row again.
    changes = {};
    click(50, rowY(4));
    EXPECT_EQ(table->selectedRow, 4);
    EXPECT_EQ(changes.count, 1);
    click(50, rowY(4));
    click(50, rowY(4));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(reclicks.count, 2);
    frame(128, 120, false);
    saveShot("ui_table_selected");
    int red = 0, white = 0;
    for (int y = kRowTop; y < kRowTop + 10 * kRowStep; ++y)
        for (int x = 6; x < 106; ++x) {
            const uint32_t c = at(x, y);
            const bool isRed = redOf(c) > 180 && greenOf(c) < 90 && blueOf(c) < 90;
            const bool isWhite = redOf(c) > 180 && greenOf(c) > 180 && blueOf(c) > 180;
            const bool inSelected = y >= kRowTop + 4 * kRowStep && y < kRowTop + 5 * kRowStep;
            red += isRed && inSelected;
            white += isWhite;
            EXPECT_FALSE(isRed && !inSelected) << x << "," << y;
        }
    EXPECT_GT(red, 10);
    EXPECT_GT(white, 100);
    // Rows past the window are not drawn.
    EXPECT_FALSE(table->cell(10, 0)->isVisible());
    EXPECT_TRUE(table->cell(9, 0)->isVisible());

    // A click released in a frame that also scrolls with the wheel is ignored.
    frame(50, rowY(7), true);
    frame(50, rowY(7), false, "", -1);
    EXPECT_EQ(table->firstRow, 1);
    EXPECT_EQ(table->selectedRow, 4);
    EXPECT_EQ(reclicks.count, 2);
    frame(50, rowY(7), false, "", 1);
    EXPECT_EQ(table->firstRow, 0);

    // An inactive row cannot be selected and shows the inactive colour.
    ASSERT_TRUE(table->setRowActive(6, false));
    table->refresh();
    EXPECT_EQ(table->cell(6, 0)->textImage()->color, JScrollTable::kInactiveColour);
    click(50, rowY(6));
    EXPECT_EQ(table->selectedRow, 4);

    // Rows removed by the game: the window moves back; clear reports -1 once.
    table->setSelectedRow(-1);
    frame(128, 120, false);
    changes = {};
    table->clear();
    for (int r = 0; r < 25; ++r)
        table->setCellText(r, 0, "Row");
    table->firstRow = 20;
    table->refresh();
    EXPECT_EQ(table->firstRow, 15);
    table->setSelectedRow(16);
    frame(128, 120, false);
    EXPECT_EQ(changes.count, 1);
    table->clear();
    frame(128, 120, false);
    frame(128, 120, false);
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(table->selectedRow, -1);
    EXPECT_FALSE(table->cell(0, 0)->isVisible());
}

} // namespace
} // namespace Tk3D::UI
