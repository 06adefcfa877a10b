// The start menu, the in-game menu and the quit flow.
#include "game/menus/MenuHandlers_win.h"

#include "engine/ui/Button.h"
#include "engine/ui/UIRoot.h"
#include "game/menus/MultiplayerPages_win.h"
#include "game/net/NetMsg.h"
#include "game/pool/World.h"
#include "game/world/MenuRules.h"
#include "game/world/Settings_win.h"

namespace Tk3D {

namespace {

// The settings written, then the program asked to end with exit code 0.
void endProgram(const JWorld& world)
{
    settingsWriter()(world);
    if (auto post = UI::uiState().postQuit)
        post(0);
}

void applyQuitEffect(JWorld& world, QuitEffect effect)
{
    switch (effect) {
    case QuitEffect::EndProgram:
        endProgram(world);
        break;
    case QuitEffect::AskToQuit:
        UI::JUIObject::goMenu("page_ingame_menu");
        UI::JUIObject::showModal("popup_query_quit");
        break;
    case QuitEffect::BackToStartMenu:
        world.returnToStartMenu();
        break;
    }
}

} // namespace

SettingsWriter& settingsWriter()
{
    static SettingsWriter writer = &writeSettings;
    return writer;
}

void JWorld::onResumeGame(JNode*)
{
    setPaused(0);
}

void JWorld::onQuit(JNode*)
{
    applyQuitEffect(*this, quitEffect(paused));
}

void JWorld::onIngameQuit(JNode*)
{
    applyQuitEffect(*this, ingameQuitEffect(paused, resumeButton && resumeButton->isEnabled()));
}

void JWorld::returnToStartMenu()
{
    paused = false;
    // The session is left, not closed: the queue, the device address and the pages' binding stay
    // for the next network game.
    JNMsg::leaveSession(*this);
    hidePartnerLeftNote();
    setState(kStateStartMenus);
    UI::JUIObject::goMenu("page_startmenu_empty");
    if (resumeButton)
        resumeButton->setEnabled(true);
}

void JWorld::showIngameMenu()
{
    if (resumeButton)
        resumeButton->setEnabled(false);
    setPaused(1);
}

} // namespace Tk3D
