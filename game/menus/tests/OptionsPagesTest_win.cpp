// The options page and the key page read from a UI description over test PSD images, bound to a
// world, shown and applied on the device: the selectors as the settings and the adapter give them,
// "apply" storing them, and a key rebinding through the capture path.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/Application_win.h"
#include "engine/device/Device_win.h"
#include "engine/text/TextTable.h"
#include "engine/ui/PrevNextLine_win.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/tests/UIPageFixture_win.h"
#include "game/input/ActionMap_win.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/OptionValues.h"
#include "game/menus/tests/OptionsTestPages_win.h"
#include "game/pool/World.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D::UI::Testing {
namespace {

class OptionsPagesTest : public UIPageTest {
protected:
    void SetUp() override
    {
        UIPageTest::SetUp();
        writeOptionsPages(m_files);
        JUIRoot::load("options.ui", "ui");
        world = makeJ<JWorld>();
        world->device = {new CWorldDevice, {[](CWorldDevice* d) { delete d; }}};
        world->bindOptionsPages();
        setRootScene(JUIRoot::getRoot().get());
        savedSettings = application().settings;
        savedDegradation = textureSettings().resDegradation;
    }
    void TearDown() override
    {
        application().settings = savedSettings;
        textureSettings().resDegradation = savedDegradation;
        releaseInput();
        actionMapState() = CActionMapState();
        world->keyPage.reset();
        world->device.reset();
        world = nullptr;
        JWorld::releaseInstance();
        UIPageTest::TearDown();
    }
    CWorldDevice& d() { return *world->device; }
    static JUIObject* page(const std::string& name) { return lookupPage(name).get(); }

    JPtr<JWorld> world;
    AppSettings savedSettings;
    int32_t savedDegradation = 0;
};

TEST_F(OptionsPagesTest, TheSelectorsShowTheSettingsAndTheAdaptersModes)
{
    // The fixed lists, localised where they are keys.
    EXPECT_EQ(d().detailSelector->items, (std::vector<std::string>{"opt_low", "opt_medium", "opt_high"}));
    EXPECT_EQ(d().sensitivitySelector->items.size(), 20u);
    EXPECT_EQ(d().sensitivitySelector->items.front(), "5");
    EXPECT_EQ(d().volumeSelector->items.size(), 21u);
    EXPECT_EQ(d().musicVolumeSelector->items.back(), "100");

    AppSettings& app = application().settings;
    app.hwAccel = true;
    app.samplesPerSec = 48000;
    app.vsyncType = 2;
    textureSettings().resDegradation = 1;
    world->sensitivity = 0.5f;
    world->musicVolume = 0.25f;
    world->invertY = true;

    // The current full-screen mode is one the adapter lists (any other would be applied).
    page("page_options_set")->fireOnShow(page("page_options_set"));
    ASSERT_FALSE(world->displayModes.empty());
    app.width = world->displayModes.back().width;
    app.height = world->displayModes.back().height;
    app.bitsPerPixel = world->displayModes.back().bits;
    page("page_options_set")->fireOnShow(page("page_options_set"));
    EXPECT_EQ(d().modeSelector->selected, int32_t(world->displayModes.size()) - 1);
    EXPECT_FALSE(d().applyButton->isEnabled());
    // The modes the adapter lists, each as "<w> x <h> x <bits>", with a record per item.
    ASSERT_FALSE(world->displayModes.empty());
    ASSERT_EQ(d().modeSelector->items.size(), world->displayModes.size());
    const CDisplayModeRecord& first = world->displayModes.front();
    EXPECT_EQ(d().modeSelector->items.front(),
              std::to_string(first.width) + " x " + std::to_string(first.height) + " x " + std::to_string(first.bits));
    EXPECT_EQ(d().antialiasSelector->items.front(), "opt_off");
    EXPECT_EQ(d().postSelector->items.front(), "opt_off");
    EXPECT_EQ(d().detailSelector->selected, 1);
    EXPECT_EQ(d().vsyncSelector->selected, 2);
    EXPECT_EQ(d().sensitivitySelector->selected, 10);
    EXPECT_EQ(d().musicVolumeSelector->selected, 5);
    EXPECT_EQ(d().soundQualitySelector->selected, 2);
    EXPECT_EQ(d().hwSoundSelector->selected, 1);
    EXPECT_EQ(d().invertSelector->selected, 1);

    // A change enables "apply"; applying only the sensitivity stores it and re-creates nothing.
    frame(250, 2, false);
    EXPECT_FALSE(d().applyButton->isEnabled()) << "the selectors only show what was read";
    click(244, 10); // "sens" one step up
    EXPECT_TRUE(d().applyButton->isEnabled());
    IDirect3DDevice9* before = getDevice();
    d().applyButton->onClick.raise(d().applyButton.get());
    EXPECT_FALSE(d().applyButton->isEnabled());
    EXPECT_FLOAT_EQ(world->sensitivity, 11.0f / 19.0f);
    EXPECT_EQ(application().settings.samplesPerSec, 48000u);
    EXPECT_EQ(textureSettings().resDegradation, 1);
    EXPECT_EQ(getDevice(), before);
}

TEST_F(OptionsPagesTest, AnUnlistedModeShowsTheModeInUseAndApplyLeavesItAlone)
{
    AppSettings& app = application().settings;
    app.width = 123;
    app.height = 45;
    d().modeSelector->selected = 999;
    page("page_options_set")->fireOnShow(page("page_options_set"));
    // Not listed: the chooser shows the size drawn now, not the first mode of the list.
    ASSERT_EQ(d().modeSelector->selected, 0);
    EXPECT_EQ(d().modeSelector->items.at(0), displayModeText(world->displayModes.at(0)));
    EXPECT_EQ(world->displayModes.at(0).width, kWidth);
    EXPECT_EQ(world->displayModes.at(0).height, kHeight);
    d().applyButton->onClick.raise(d().applyButton.get());
    EXPECT_EQ(app.width, 123u);
    EXPECT_EQ(app.height, 45u);
}

TEST_F(OptionsPagesTest, TheKeyPageRebindsTheSelectedRowThroughACapture)
{
    createInput(dev.window());
    JUIObject* keys = page("page_options_key");
    keys->fireOnShow(keys);
    UI::JScrollTable& table = *d().keyTable;
    ASSERT_EQ(table.rowCount(), 14);
    const std::string row4 = table.cellText(4, 1);
    EXPECT_NE(row4, "");
    for (int32_t row = 0; row < 14; ++row) {
        EXPECT_EQ(table.cellText(row, 0), getActionName(row));
        EXPECT_EQ(table.cellText(row, 1), getActionControlName(row));
    }
    EXPECT_EQ(table.selectedRow, -1);

    // Row 3 selected: every row greyed, the row asks for the new control, the devices capture.
    table.setSelectedRow(3);
    table.onChangeSelected.raise(&table);
    EXPECT_EQ(table.cellText(3, 1), getText("mapkey"));
    for (int32_t row = 0; row < 14; ++row)
        EXPECT_FALSE(table.rowActive[size_t(row)]) << row;
    EXPECT_FALSE(isActionMapMode());
    EXPECT_TRUE(isInputCaptured());
    EXPECT_EQ(world->keyTableRow, 3);

    // A second selection during the capture starts nothing.
    table.setSelectedRow(4);
    table.onChangeSelected.raise(&table);
    EXPECT_EQ(world->keyTableRow, 3);
    EXPECT_EQ(table.cellText(4, 1), row4);
    table.setSelectedRow(3);

    // The key of action 5 pressed: it moves to row 3, row 5 is emptied, and the page is idle.
    int keyboard = -1;
    for (size_t i = 0; i < inputDevices().size(); ++i)
        if (LOBYTE(inputDevices()[i].instance.dwDevType) == DI8DEVTYPE_KEYBOARD)
            keyboard = int(i);
    ASSERT_GE(keyboard, 0);
    const CCaptureItem items[] = {{DIK_D, 0x80}};
    actionMapState().actions[5].device = toCGuid(inputDevices()[size_t(keyboard)].instance.guidInstance);
    actionMapState().actions[5].objectId = DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(DIK_D);
    const CCaptureResult result = captureDeviceItems(keyboard, 3, items);
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.unbound, 5);
    world->clearKeyCell(result.unbound);
    world->onKeyCaptured();
    EXPECT_EQ(table.cellText(5, 1), "");
    const std::string bound = table.cellText(3, 1);
    EXPECT_EQ(bound, getActionControlName(3));
    EXPECT_NE(bound.find(" ("), std::string::npos) << bound; // "<key> (<keyboard>)"
    EXPECT_EQ(table.selectedRow, -1);
    EXPECT_TRUE(isActionMapMode());
    EXPECT_FALSE(isInputCaptured());
    for (int32_t row = 0; row < 14; ++row)
        EXPECT_TRUE(table.rowActive[size_t(row)]) << row;
    EXPECT_EQ(world->keyTableRow, -1);

    // The settings' Controls section now holds the player's two changes: row 3's new control and
    // row 5 without one.
    std::string controls;
    writeControls(controls, actionMapState(), "");
    EXPECT_EQ(std::count(controls.begin(), controls.end(), '\n'), 2) << controls;
    EXPECT_NE(controls.find("{00000000-0000-0000-0000-000000000000}"), std::string::npos) << controls;
}

TEST_F(OptionsPagesTest, EscapeKeepsTheOldBindingAndACaptureWithoutASelectionStaysInCaptureMode)
{
    createInput(dev.window());
    JUIObject* keys = page("page_options_key");
    keys->fireOnShow(keys);
    UI::JScrollTable& table = *d().keyTable;
    const std::string before = table.cellText(2, 1);
    table.setSelectedRow(2);
    table.onChangeSelected.raise(&table);
    // Escape ends the capture without a binding: the row shows its control again.
    world->onKeyCaptured();
    EXPECT_EQ(table.cellText(2, 1), before);
    EXPECT_TRUE(isActionMapMode());

    // A capture that ends while no row is selected gives the input back and leaves the devices
    // in capture mode until the game takes the input for play.
    table.setSelectedRow(2);
    table.onChangeSelected.raise(&table);
    table.setSelectedRow(-1);
    world->onKeyCaptured();
    EXPECT_FALSE(isInputCaptured());
    EXPECT_FALSE(isActionMapMode());
}

} // namespace
} // namespace Tk3D::UI::Testing
