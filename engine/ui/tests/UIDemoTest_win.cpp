// A menu read from its UI description ("menus/demo.ui" in the test data, with its localisation
// file): pages made from PSD images, a submenu of two pages, a modal dialog with an input line,
// shortcuts, click and show actions, a score table with column groups and a text box, run by the
// engine's frames on the device and read back as pixels.
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "engine/resource/tests/HostPath_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/TextScrollBox_win.h"
#include "engine/ui/UIDescription.h"
#include "engine/ui/tests/UIPageFixture_win.h"
#include "tests/support/ErrorText.h"

// In the namespace of the page fixture, whose names come first here: other sources of the
// program may have their own of the same names.
namespace Tk3D::UI::Testing {
namespace {

constexpr uint32_t kSetupBack = 0x203040, kSetupButton = 0x806020, kOk = 0x30A030, kCancel = 0xA03030;

std::array<uint8_t, 4> demoColour(uint32_t rgb)
{
    return {255, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
}

// A button of a PSD image: its path and its normal, hovered and pressed pictures.
void addDemoButton(CPSDTestFile& file, const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h,
                   uint32_t rgb)
{
    const auto fx = float(x), fy = float(y), fw = float(w), fh = float(h);
    file.paths.push_back(
        {name, polygonPath({{fx, fy}, {fx + fw, fy}, {fx + fw, fy + fh}, {fx, fy + fh}}, kWidth, kHeight)});
    file.layers.push_back(solidLayer(name, x, y, w, h, demoColour(rgb)));
    file.layers.push_back(solidLayer(name + "_over", x, y, w, h, demoColour(kOver)));
    file.layers.push_back(solidLayer(name + "_press", x, y, w, h, demoColour(kPress)));
}

// The start page: "play", "setup" and a caption whose text the localisation file replaces.
std::vector<uint8_t> demoStartImage()
{
    CPSDTestFile file(kWidth, kHeight);
    file.layers.push_back(solidLayer("back", 0, 0, kWidth, kHeight, demoColour(kBack)));
    addDemoButton(file, "play", 20, 20, 80, 40, kNormal);
    addDemoButton(file, "setup", 140, 20, 80, 40, kSetupButton);
    file.layers.push_back(whiteTextLayer("caption", "menu_caption", 20, 100, 20, 80, 200, 24));
    return file.write();
}

// The setup page: its own background, the button "leave" in the lower right corner, the score
// table "scores" (rows 12 pixels apart from y 10: a name column and a group of two point columns
// 40 pixels apart, row 1 in the selected rows' colour) and the text box "notes" below it.
constexpr int32_t kTableTop = 10, kRowStep = 12, kNotesTop = 70;
constexpr uint32_t kSelectedText = 0xFF4040;
std::vector<uint8_t> demoSetupImage()
{
    CPSDTestFile file(kWidth, kHeight);
    file.layers.push_back(solidLayer("back_picture", 0, 0, kWidth, kHeight, demoColour(kSetupBack)));
    addDemoButton(file, "leave", 230, 100, 22, 22, kNormal);
    const auto rowPath = [](const std::string& name, float x, float y, float w, float h) {
        return CPSDTestPath(name, polygonPath({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, kWidth, kHeight));
    };
    file.paths.push_back(rowPath("scores_line_0", 10, kTableTop, 180, kRowStep));
    for (int32_t row = 0; row < 2; ++row) {
        const int32_t top = kTableTop + row * kRowStep;
        const uint32_t colour = row == 0 ? 0xFFFFFF : kSelectedText;
        const std::string prefix = "scores_" + std::to_string(row) + "_";
        file.layers.push_back(textLayer(prefix + "0", prefix + "0", 12, top + 10, 10, top, 90, kRowStep, colour));
        file.layers.push_back(textLayer(prefix + "1", prefix + "1", 110, top + 10, 10, top, 36, kRowStep, colour));
    }
    addDemoButton(file, "scores_up", 200, 10, 14, 14, kNormal);
    addDemoButton(file, "scores_down", 200, 44, 14, 14, kNormal);
    file.paths.push_back(rowPath("notes_area", 10, kNotesTop, 180, 40));
    file.layers.push_back(textLayer("notes", "notes", 12, kNotesTop + 10, 10, kNotesTop, 176, 12));
    addDemoButton(file, "notes_up", 200, kNotesTop, 14, 14, kNormal);
    addDemoButton(file, "notes_down", 200, kNotesTop + 26, 14, 14, kNormal);
    return file.write();
}

// The name dialog: a panel with the text line "player" and the buttons "ok" and "cancel".
std::vector<uint8_t> demoNameImage()
{
    CPSDTestFile file(kWidth, kHeight);
    file.layers.push_back(solidLayer("panel", 30, 14, 196, 100, demoColour(kPanel)));
    file.layers.push_back(textLayer("player", "player", 40, 50, 16, 34, 170, 20, 0x000000));
    addDemoButton(file, "ok", 40, 70, 70, 30, kOk);
    addDemoButton(file, "cancel", 146, 70, 70, 30, kCancel);
    return file.write();
}

class UIDemoTest : public UIPageTest {
protected:
    void SetUp() override
    {
        UIPageTest::SetUp();
        m_files.write("menus/start.psd", demoStartImage());
        m_files.write("menus/setup.psd", demoSetupImage());
        m_files.write("menus/name.psd", demoNameImage());
        ASSERT_EQ(mountResources(hostPathForWine(TK_TEST_DATA_DIR).c_str()), 1);
    }
    void TearDown() override
    {
        localizationTable().clear();
        UIPageTest::TearDown();
    }

    static JUIObject* page(const std::string& name)
    {
        JPtr<JUIObject> p;
        getUIObject(name, p);
        return p.get();
    }
    // Whether the page and every page above it are shown.
    static bool shown(const JUIObject* p)
    {
        for (const JNode* n = p; n; n = n->getParent())
            if (!n->isVisible())
                return false;
        return true;
    }
    int whiteInk(int x0, int y0, int x1, int y1) const
    {
        int ink = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                ink += redOf(at(x, y)) > 200 && greenOf(at(x, y)) > 200 && blueOf(at(x, y)) > 200;
        return ink;
    }
    int blackInk(int x0, int y0, int x1, int y1) const
    {
        int ink = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                ink += redOf(at(x, y)) < 60 && greenOf(at(x, y)) < 60 && blueOf(at(x, y)) < 60;
        return ink;
    }
};

TEST_F(UIDemoTest, AMenuReadFromItsDescriptionIsDrivenThroughItsPages)
{
    JPtr<JUIRoot> root = JUIRoot::load("demo.ui", "menus");
    EXPECT_EQ(JUIRoot::getRoot(), root);
    EXPECT_EQ(page(""), root.get());
    auto* menu = dynamic_cast<JSubMenu*>(page("menu"));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->getNumChildren(), 2u);
    EXPECT_EQ(menu->getChild(0), page("start"));
    EXPECT_EQ(menu->getChild(1), page("setup"));
    JUIObject* dialog = page("name");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(root->getNumChildren(), 2u); // the skipped "music" section made nothing
    // The caption of the start image is localised; the cached image keeps its text.
    JPtr<JTextSheet> caption;
    page("start")->getNamedControl("caption", caption);
    EXPECT_EQ(caption->textImage()->text, "Neues Spiel");
    JPtr<JTextSheet> cachedCaption;
    openScene("menus/start.psd")->getNamedNodeAs("Layers\\caption", cachedCaption);
    ASSERT_TRUE(cachedCaption);
    EXPECT_EQ(cachedCaption->textImage()->text, "menu_caption");

    // The game's own handler on the dialog's "ok" runs with the description's actions.
    JPtr<JButton> ok;
    dialog->getNamedControl("ok", ok);
    CClickCounter oks;
    ok->onClick.hook(&oks, &CClickCounter::click);

    setRootScene(root.get());
    root = nullptr; // the engine's root and the UI own it now

    frame(128, 125, false);
    saveShot("ui_demo_start");
    expectColour(at(60, 40), kNormal, 3, "play");
    expectColour(at(180, 40), kSetupButton, 3, "setup");
    expectColour(at(120, 70), kBack, 3, "start background");
    EXPECT_GT(whiteInk(20, 80, 220, 104), 40) << "the localised caption";

    // "setup" by its shortcut, back by its button "leave".
    frame(128, 125, false, "s");
    frame(128, 125, false);
    saveShot("ui_demo_setup");
    expectColour(at(120, 70), kSetupBack, 3, "setup background");
    EXPECT_TRUE(shown(page("setup")));
    EXPECT_FALSE(shown(page("start")));
    frame(240, 110, false);
    expectColour(at(240, 110), kOver, 3, "leave hovered");
    click(240, 110);
    frame(128, 125, false);
    expectColour(at(120, 70), kBack, 3, "start again");

    // "play" opens the dialog; its show turns the menu behind it to the setup page.
    click(60, 40);
    frame(128, 125, false);
    saveShot("ui_demo_dialog");
    ASSERT_EQ(uiState().modalStack.size(), 1u);
    EXPECT_EQ(uiState().modalStack.back(), dialog);
    expectColour(at(35, 20), kPanel, 3, "dialog panel");
    expectColour(at(75, 85), kOk, 3, "ok");
    expectColour(at(5, 5), kSetupBack, 3, "setup behind the dialog");
    // The page behind takes no input: its "leave" stays idle and does nothing.
    click(240, 110);
    frame(240, 110, false);
    expectColour(at(240, 110), kNormal, 3, "leave behind the dialog");
    EXPECT_TRUE(shown(page("setup")));

    // "cancel": the return, then back to the start page (the entry's actions run last first).
    click(180, 85);
    frame(128, 125, false);
    EXPECT_TRUE(uiState().modalStack.empty());
    EXPECT_FALSE(dialog->isVisible());
    expectColour(at(120, 70), kBack, 3, "start after cancel");
    expectColour(at(215, 110), kBack, 3, "dialog gone");
    EXPECT_EQ(oks.count, 0);

    // "p" opens the dialog again, and the field takes the "p" too: every input line that is
    // updated takes the frame's characters. Backspace, a name, and Enter clicks "ok".
    JPtr<JInputLine> player;
    dialog->getNamedControl("player", player);
    frame(128, 125, false, "p");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(player->text->getValue(), "p");
    frame(128, 125, false, "\b");
    EXPECT_EQ(player->text->getValue(), "");
    EXPECT_FALSE(ok->isEnabled());
    frame(128, 125, false, "\r"); // nothing to confirm yet
    EXPECT_TRUE(dialog->isVisible());
    frame(128, 125, false, "Al");
    EXPECT_TRUE(ok->isEnabled());
    saveShot("ui_demo_name");
    EXPECT_GT(blackInk(40, 34, 210, 54), 20) << "the typed name";
    frame(128, 125, false, "\r");
    EXPECT_EQ(oks.count, 1);
    EXPECT_EQ(oks.last, player.get());
    EXPECT_EQ(player->text->getValue(), "Al");
    frame(128, 125, false);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(uiState().modalStack.empty());
    expectColour(at(120, 65), kSetupBack, 3, "setup after ok");
    expectColour(at(240, 110), kNormal, 3, "leave");

    // The score table: the game fills six rows, four are shown; a click selects a row, whose
    // texts take the selected colour of the image's second row.
    JPtr<JScrollTable> scores;
    page("setup")->getNamedControl("scores", scores);
    ASSERT_EQ(scores->columns, 3);
    ASSERT_EQ(scores->visibleRows, 4);
    EXPECT_EQ(scores->columnWidths, (std::vector<int32_t>{90, 180, 180})); // the line button's width
    CClickCounter selections;
    scores->onChangeSelected.hook(&selections, &CClickCounter::click);
    const char* names[] = {"Al", "Bo", "Cy", "Di", "Ed", "Fay"};
    for (int32_t row = 0; row < 6; ++row) {
        scores->setCellText(row, 0, names[row]);
        scores->setCellText(row, 1, std::to_string(10 * row));
        scores->setCellText(row, 2, std::to_string(row));
    }
    frame(128, 125, false);
    EXPECT_TRUE(scores->downButton->isEnabled());
    click(50, kTableTop + kRowStep + 6);
    frame(128, 125, false);
    saveShot("ui_demo_scores");
    EXPECT_EQ(scores->selectedRow, 1);
    EXPECT_EQ(selections.count, 1);
    auto selectedInk = [&](int32_t row) {
        int ink = 0;
        for (int y = kTableTop + row * kRowStep; y < kTableTop + (row + 1) * kRowStep; ++y)
            for (int x = 10; x < 190; ++x)
                ink += redOf(at(x, y)) > 180 && greenOf(at(x, y)) < 110 && blueOf(at(x, y)) < 110;
        return ink;
    };
    EXPECT_GT(selectedInk(1), 10) << "the selected row";
    EXPECT_EQ(selectedInk(0), 0) << "a row not selected";
    EXPECT_GT(whiteInk(10, kTableTop, 190, kTableTop + kRowStep), 10) << "the first row";
    EXPECT_GT(whiteInk(10, kTableTop + 3 * kRowStep, 190, kTableTop + 4 * kRowStep), 10) << "the fourth row";
    EXPECT_EQ(whiteInk(10, kTableTop + 4 * kRowStep, 190, kNotesTop), 0) << "no fifth row";
    // The down arrow moves the window by a row.
    click(207, 51);
    EXPECT_EQ(scores->firstRow, 1);

    // The text box: a text longer than the box, broken into lines; the wheel over the box and
    // its down button scroll it.
    JPtr<JTextScrollBox> notes;
    page("setup")->getNamedControl("notes", notes);
    EXPECT_EQ(notes->width, 180);
    ASSERT_GT(notes->visibleLines, 0);
    notes->setText("Pocket the balls in order, lowest first. The nine wins the game, whenever it drops. "
                   "A foul gives the other player the cue ball in hand anywhere on the table. Three fouls "
                   "in a row lose the rack. Push out after the break if the shot looks too hard.");
    const auto lineCount = int32_t(notes->lines.size());
    ASSERT_GT(lineCount, notes->visibleLines);
    frame(100, kNotesTop + 20, false);
    EXPECT_EQ(notes->firstLine, 0);
    EXPECT_GT(whiteInk(10, kNotesTop, 190, kNotesTop + 40), 20) << "the first lines";
    frame(100, kNotesTop + 20, false, "", -1);
    EXPECT_EQ(notes->firstLine, 1);
    frame(100, kNotesTop + 20, false, "", 1);
    EXPECT_EQ(notes->firstLine, 0);
    click(207, kNotesTop + 33);
    EXPECT_EQ(notes->firstLine, 1);
    saveShot("ui_demo_notes");
}

TEST_F(UIDemoTest, DescriptionErrorsNameTheirFile)
{
    m_files.write("menus/broken.ui", std::string("uiobject p {\n  psd nothing.psd\n}"));
    m_files.write("menus/bad.ui", std::string("uiobject p {\n  { }\n}"));
    EXPECT_EQ(errorOf<std::runtime_error>([] { JUIRoot::load("absent.ui", "menus"); }),
              "Can not open resource file \"menus/absent.ui\"");
    EXPECT_EQ(errorOf<std::runtime_error>([] { JUIRoot::load("broken.ui", "menus"); }),
              "Can not open resource file \"menus/nothing.psd\"");
    const std::string error = errorOf<CStructuredDataText::exception>([] { JUIRoot::load("bad.ui", "menus"); });
    EXPECT_NE(error.find("bad.ui\", line 2, column 4 - Opening section while data is expected"), std::string::npos)
        << error;
    EXPECT_FALSE(uiDescriptionState().descriptionSource);

    // The controls' own readers report with the description's file and position.
    m_files.write("menus/table.ui", std::string("psd setup.psd\nscrollTable scores { columns 0 visibleRows 1 }"));
    m_files.write("menus/blink.ui", std::string("psd name.psd\ninputLine player { cursorBlinkPeriod 0 maxLength 3 }"));
    for (const char* file : {"table.ui", "blink.ui"}) {
        const std::string text = errorOf<CStructuredDataText::exception>([&] { JUIRoot::load(file, "menus"); });
        EXPECT_NE(text.find(std::string(file) + "\", line 2, column "), std::string::npos) << text;
    }
}

} // namespace
} // namespace Tk3D::UI::Testing
