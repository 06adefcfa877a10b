/*
 * Carries out the world's requests on the engine and the user interface: error log, cue, menu
 * pages, input capture, on-screen text. The methods look up the world or the application afresh at
 * each call, so nothing here goes stale when the world is torn down. Where a needed control, the
 * device or the font is absent, the request is dropped without an error.
 */
#include "game/world/WorldEffects_win.h"

#include "engine/app/Application_win.h"
#include "engine/app/ErrorLog_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/TextTable.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIRoot.h"
#include "game/input/ActionMap_win.h"
#include "game/pool/Ball.h"
#include "game/world/StatsPage_win.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D {

namespace {

// The kind of the world's notes in the error log (a strike or a network message refused, a machine
// that joined as the match began).
constexpr const char* kNoteKind = "JWorld";

constexpr const char* kCueTipMapName = "cueTipMap";
// The aim spot's texture transform, as the ball effect's "Aimed" techniques read it.
constexpr const char* kCueTipMatrixName = "cueTipMatrix";

// The in-game menu's title: a match at this computer pauses behind it, a network match goes on.
void showIngameTitle(bool networkMatch)
{
    auto& registry = UI::getControlMap();
    const auto page = registry.find("ingamemenu_background");
    JPtr<JTextSheet> title;
    if (page != registry.end() && page->second && page->second->findNamedControl("title", title))
        JTextSheet::setText(title.get(), getText(networkMatch ? "ingame_title_net" : "ingame_title_paused"), true);
}

} // namespace

CDeviceWorldEffects& deviceWorldEffects()
{
    // Built on the first call and kept until the program exits, so the pointer that startWorld
    // gives the world stays valid throughout.
    static CDeviceWorldEffects effects;
    return effects;
}

void CDeviceWorldEffects::writeLog(const std::string& line)
{
    appendErrorLogLine(kNoteKind, line);
}

void CDeviceWorldEffects::setCueVisible(bool visible)
{
    if (JScene* cue = JWorld::instance().cue.get())
        cue->setVisible(visible);
}

// Compares the wish with what the material has bound, so repeating a call changes nothing. Map and
// matrix are bound and removed as a pair; the matrix is the world's shared object, not one per
// ball.
void CDeviceWorldEffects::setCueTipMap(JBall& ball, bool shown)
{
    JWorld& world = JWorld::instance();
    auto* material = dynamic_cast<JMaterial2*>(ball.getMaterial());
    if (!material || !world.device)
        return;
    const bool bound = material->getTextureMap(kCueTipMapName) != nullptr;
    if (shown && !bound) {
        material->setTextureMap(kCueTipMapName, world.device->cueTipAimMap.get());
        material->setMatrixValue(kCueTipMatrixName, world.cueTipAimMatrix.get());
    } else if (!shown && bound) {
        material->invalidate();
        material->setTextureMap(kCueTipMapName, nullptr);
        material->setMatrixValue(kCueTipMatrixName, nullptr);
    }
}

void CDeviceWorldEffects::showPage(const std::string& name)
{
    if (!UI::JUIRoot::getRoot())
        return;
    // A non-null peer counts as a network match; the title is chosen anew at each opening, before
    // the page is shown.
    if (name == "page_ingame_menu")
        showIngameTitle(JWorld::instance().peer != nullptr);
    UI::JUIObject::goMenu(name);
}

void CDeviceWorldEffects::setSaveGameEnabled(bool enabled)
{
    if (UI::JButton* button = JWorld::instance().saveGameButton.get())
        button->setEnabled(enabled);
}

void CDeviceWorldEffects::captureInput(bool captured)
{
    // Tested before setInputCaptured changes the state: the devices are set up only on the step
    // from released to captured, not on a repeated capture.
    if (captured && !isInputCaptured())
        setUpInputDevices(true);
    setInputCaptured(captured);
    application().showCursor(!captured);
}

void CDeviceWorldEffects::showCursor(bool shown)
{
    application().showCursor(shown);
}

void CDeviceWorldEffects::loadRoom()
{
    JWorld::instance().loadRoom();
}

void CDeviceWorldEffects::drawText(int32_t x, int32_t y, uint32_t colour, const char* text)
{
    JWorld& world = JWorld::instance();
    if (!world.device || !world.device->font || !text)
        return;
    ID3DXFont* font = world.device->font->getInterface();
    if (!font)
        return;
    // The empty rectangle only gives the top-left corner; DT_NOCLIP lets the text be drawn beyond
    // it.
    RECT at{x, y, x, y};
    font->DrawTextA(nullptr, text, -1, &at, DT_NOCLIP, colour);
}

std::string CDeviceWorldEffects::frameTimesText()
{
    return application().formatFrameTimes();
}

IScoreTable* CDeviceWorldEffects::statsTable()
{
    return statsScoreTable(JWorld::instance());
}

void CDeviceWorldEffects::releaseStatsTable()
{
    // The qualifier is needed: the bare name would find this member, which takes no argument, and
    // not the namespace's function.
    Tk3D::releaseStatsTable(JWorld::instance());
}

void CDeviceWorldEffects::showStatsPage(const std::string& gameType)
{
    Tk3D::showStatsPage(JWorld::instance(), gameType);
}

} // namespace Tk3D
