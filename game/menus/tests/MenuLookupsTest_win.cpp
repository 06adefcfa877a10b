/*
 * Checks that page and control lookups ignore the case of the names they are given, and that a
 * failed lookup throws a UI::exception quoting the missing name.
 */
#include <gtest/gtest.h>

#include "engine/ui/tests/UITestKit.h"
#include "game/menus/MenuLookups_win.h"
#include "tests/support/ErrorText.h"

namespace Tk3D {
namespace {

class MenuLookupsTest : public UI::Testing::UITest {};

TEST_F(MenuLookupsTest, FindsPagesAndControlsWhateverTheirCaseAndNamesWhatIsMissing)
{
    JPtr<UI::JUIObject> page = addPage(root.get(), "page_loadgame");
    JPtr<UI::JButton> play = makeJ<UI::JButton>();
    play->setName("play");
    page->addChild(play.get());
    UI::registerControl(page.get(), play.get());

    EXPECT_EQ(lookupPage("PAGE_LoadGame"), page);
    JPtr<UI::JButton> found;
    getPageControl("Page_LOADGAME", "PLAY", found);
    EXPECT_EQ(found, play);

    EXPECT_EQ(Testing::errorOf<UI::exception>([] { lookupPage("page_savegame"); }),
              "No such uiobject - \"page_savegame\"");
    // The page named here exists, so the error comes from the control lookup and not from the page
    // lookup that precedes it.
    EXPECT_EQ(Testing::errorOf<UI::exception>([] {
                  JPtr<UI::JButton> b;
                  getPageControl("page_loadgame", "delete", b);
              }),
              "No such control - \"delete\"");
}

} // namespace
} // namespace Tk3D
