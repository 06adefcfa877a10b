// JWorld::setupMenus: the user interface "all.ui" loaded and hung under the world, and every
// page's bindings, in this order: start menu, in-game menu, saved-game pages, game settings,
// player pages, multiplayer pages, target actions, subtitle line, confirmation pop-ups, the
// player pages' controls, options; then the start menu's empty page, the first game settings and
// the first room.
#include "game/menus/MenuSetup_win.h"

#include <algorithm>

#include "engine/psd/PSDPath.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/ui/Button.h"
#include "engine/ui/Localize_win.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/UIRoot.h"
#include "game/menus/MenuLookups_win.h"
#include "game/pool/Player.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D {

namespace {

// The start menu's "wait" (hidden until a room reload is pending) and its "quit".
void bindStartMenu(JWorld& world)
{
    getPageControl("startmenu_foreground", "wait", world.waitNode);
    world.waitNode->setVisible(false);
    JPtr<UI::JButton> quit;
    getPageControl("startmenu_background", "quit", quit);
    quit->onClick.hook(&world, &JWorld::onQuit);
}

void bindIngameMenu(JWorld& world)
{
    JPtr<UI::JUIObject> page = lookupPage("ingamemenu_background");
    page->getNamedControl("resumegame", world.resumeButton);
    world.resumeButton->onClick.hook(&world, &JWorld::onResumeGame);
    page->getNamedControl("savegame", world.saveGameButton);
    JPtr<UI::JButton> quit;
    page->getNamedControl("quit", quit);
    quit->onClick.hook(&world, &JWorld::onIngameQuit);
}

// The line of the player's special action: its page, its text and its previous/next arrows.
void bindTargetActions(JWorld& world)
{
    world.targetActions = lookupPage("targetActions");
    world.targetActions->getNamedControl("targetAction", worldDevice(world).targetActionText);
    world.targetActions->getNamedControl("targetAction_prevnext", world.targetActionPrevNext);
}

void bindQuitConfirmation(JWorld& world)
{
    JPtr<UI::JButton> yes;
    getPageControl("popup_query_quit", "yes", yes);
    yes->onClick.hook(&world, &JWorld::onQuit);
}

} // namespace

void bindSubtitleLine(JWorld& world, const JPtr<JScene>& scene)
{
    world.subtitleScene = scene;
    getSceneNode(*scene, "Layers\\subtitlelinetext", worldDevice(world).subtitleText);
    JPtr<JPSDPath> path;
    getSceneNode(*scene, "Pathes\\subtitleline", path);
    // One line up: from the path's lower edge to its upper one (the document's y grows downwards).
    const CMatrix toWorld = JNode::relativeTransform(path.get(), nullptr);
    const CVector3f lower = toWorld.transformCoord(CVector3f(0, path->bounds.max.y, 0));
    const CVector3f upper = toWorld.transformCoord(CVector3f(0, path->bounds.min.y, 0));
    const CVector3f step = upper - lower;
    world.subtitleStep = CMatrix::translation(step.x, step.y, step.z);
    // A line may reach the path's right edge: its width in the text's pixels from the text's start
    // (the two lie side by side in the document's pixels).
    CWorldDevice& device = worldDevice(world);
    if (device.subtitleText)
        device.subtitleWidth = std::max(1, int32_t(path->bounds.max.x - device.subtitleText->getTransform()(3, 0)));
}

void bindMenuPages(JWorld& world, const SubtitleSceneOpener& openSubtitles)
{
    bindStartMenu(world);
    bindIngameMenu(world);
    world.bindSavedGamePages();
    world.bindGameSettingsPage();
    world.bindPlayerPages();
    world.bindMultiplayerPages();
    bindTargetActions(world);
    world.subtitleLine = lookupPage("subtitle_line");
    bindSubtitleLine(world, openSubtitles());
    bindQuitConfirmation(world);
    world.bindOptionsPages();
    world.bindHelpPage();
    UI::JUIObject::goMenu("page_startmenu_empty");

    // The first choices of the game settings: cue and game type with their handlers (the game
    // type sets pendingGame), room and table quietly (the room is loaded next).
    world.cueTypeGroup->selectFirstEnabled(true);
    world.gameTypeGroup->selectFirstEnabled(true);
    world.roomTypeGroup->selectFirstEnabled(false);
    world.tableTypeGroup->selectFirstEnabled(false);
}

void JWorld::setupMenus()
{
    JPlayer::loadPlayers();
    JAIPlayer::loadAIPlayers();

    JPtr<UI::JUIRoot> root = UI::JUIRoot::load("all.ui", "ui");
    addChild(root.get());
    UI::installQuitMessage();

    bindMenuPages(*this, [] { return openScene("game_subtitles.psd", "ui"); });
    loadRoom();
}

} // namespace Tk3D
