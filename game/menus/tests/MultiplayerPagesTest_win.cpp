#include <gtest/gtest.h>

#include "engine/text/TextTable.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/tests/UITestKit.h"
#include "game/menus/MultiplayerPages_win.h"
#include "game/net/Session_win.h"
#include "game/pool/World.h"
#include "game/pool/tests/FakePeer.h"

namespace Tk3D {
namespace {

class MultiplayerPagesTest : public UI::Testing::UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        JPtr<UI::JUIObject> set = addPage(root.get(), "page_multiplayer_set");
        addControl<UI::JInputLine>(set.get(), "name");
        addPage(root.get(), "page_multiplayer_host");
        addControl<UI::JButton>(addPage(root.get(), "page_multiplayer_join").get(), "refresh");
        addControl<UI::JButton>(addPage(root.get(), "popup_net_wait").get(), "leave");
        world = makeJ<JWorld>();
    }
    void TearDown() override
    {
        sessionState().sessionNameInput.reset();
        globalTextTable() = JTextTable();
        world = nullptr;
        JWorld::releaseInstance();
        UITest::TearDown();
    }
    template <class T>
    void addControl(UI::JUIObject* page, const std::string& name)
    {
        JPtr<T> control = makeJ<T>();
        control->setName(name);
        page->addChild(control.get());
        UI::registerControl(page, control.get());
    }
    std::string sessionName() const { return sessionState().sessionNameInput->text->getValue(); }

    JPtr<JWorld> world;
};

TEST_F(MultiplayerPagesTest, TheDefaultSessionNameIsTheLocalisedFormatWithAFourDigitNumber)
{
    CStructuredDataText strings;
    const std::string text = "net_sessname_default \"Table %d\"\n";
    strings.open(text.data(), text.size());
    loadTextTable(globalTextTable(), strings);
    world->bindMultiplayerPages();
    const std::string name = sessionName();
    ASSERT_EQ(name.rfind("Table ", 0), 0u) << name;
    const int number = std::stoi(name.substr(6));
    EXPECT_GE(number, 1000);
    EXPECT_LE(number, 9999);
    EXPECT_EQ(defaultSessionName(4711), "Table 4711");
}

TEST_F(MultiplayerPagesTest, AFormatThatTakesNoIntegerIsShownAsItStands)
{
    CStructuredDataText strings;
    const std::string text = "net_sessname_default \"Table %s%n\"\n";
    strings.open(text.data(), text.size());
    loadTextTable(globalTextTable(), strings);
    world->bindMultiplayerPages();
    EXPECT_EQ(sessionName(), "Table %s%n");
}

TEST_F(MultiplayerPagesTest, TheSetUpPageAndTheWaitingPopupsLeaveCloseTheSession)
{
    world->bindMultiplayerPages();
    auto peer = std::make_shared<Testing::CFakePeer>();
    for (const char* page : {"page_multiplayer_set", "popup_net_wait"}) {
        world->peer = peer;
        world->sessionHost = false;
        JPtr<UI::JUIObject> p;
        UI::getUIObject(page, p);
        if (std::string(page) == "popup_net_wait") {
            JPtr<UI::JButton> leave;
            p->getNamedControl("leave", leave);
            leave->onClick.raise(leave.get());
        } else {
            p->fireOnShow(p.get());
        }
        EXPECT_FALSE(world->peer) << page;
        EXPECT_TRUE(world->sessionHost) << page;
    }
}

} // namespace
} // namespace Tk3D
