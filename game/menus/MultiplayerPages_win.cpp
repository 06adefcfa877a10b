// The multiplayer pages: naming the session, hosting it, the join page's search, the waiting
// pop-up's leave and its end when the join fails. The pages only start and stop the session's
// operations (JNMsg, Session_win.h).
#include "game/menus/MultiplayerPages_win.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include "game/menus/PlayerPages_win.h"

#include "engine/core/Random.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/CheckedFormat.h"
#include "engine/text/TextTable.h"
#include "engine/ui/Button.h"
#include "engine/ui/GdiTextMeasurer_win.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/UIRoot.h"
#include "game/menus/MenuLookups_win.h"
#include "game/net/Session_win.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

// The pages a host goes on to from its host page to set up the match.
constexpr const char* kHostMatchPages[] = {"common_game_settings", "common_game_players"};

// The players a notice keeps by name: more than any notice's box shows. Those who leave after them
// are only counted, so that a flood of leaves costs no more.
constexpr size_t kMaxNamedPlayers = 32;

// The notice of the players named gone, in the words of the keys, as `info` shows it (its layer's
// box); empty without a text sheet.
std::string goneNotice(const JTextSheet* info, const char* oneKey, const char* severalKey)
{
    if (!info || !info->textImage())
        return {};
    const CSessionState& s = sessionState();
    const CMatrix& at = info->getTransform();
    return playersNotice(oneKey, severalKey, s.lostPlayers, s.lostUnlisted,
                         namesBoxOf(*info->textImage(), info->layerBox, at(3, 0), at(3, 1), UI::gdiTextMeasurer()));
}

// The line of the host's player page that names who left its lobby, when the page has one.
bool lobbyLeftLine(JPtr<JTextSheet>& line)
{
    UI::JUIObject* page = registeredPage("common_game_players");
    return page && page->findNamedControl("info", line);
}

// The line says nothing: a new session, or a match at this computer.
void clearLobbyLeftLine()
{
    JPtr<JTextSheet> line;
    if (lobbyLeftLine(line))
        JTextSheet::setText(line.get(), "", true);
}

void forgetGone()
{
    sessionState().lostPlayers.clear();
    sessionState().lostUnlisted = 0;
}

// The players a notice names as gone: those it names already while it shows, then `names`.
void nameGone(bool shown, const std::vector<std::string>& names)
{
    CSessionState& s = sessionState();
    if (!shown)
        forgetGone();
    for (const std::string& name : names) {
        if (s.lostPlayers.size() < kMaxNamedPlayers)
            s.lostPlayers.push_back(name);
        else
            ++s.lostUnlisted;
    }
}

// What the session asks of the menus, carried out by the world's pages.
class CWorldSessionPages final : public ISessionPages {
public:
    explicit CWorldSessionPages(JWorld& world) : m_world(world)
    {
        // The pop-up's own heading, which a failed join replaces while the pop-up tells of it.
        JPtr<JTextSheet> heading;
        if (lostHeading(heading) && heading->textImage())
            m_lostTitle = heading->textImage()->text;
        // The host page's own words while nobody has joined.
        JPtr<JTextSheet> info;
        if (hostInfo(info) && info->textImage())
            m_waitingText = info->textImage()->text;
    }
    void setupPlayerSelectPage(UI::JUIObject* page) override
    {
        m_world.setupPlayerSelectPage(page);
        sessionState().sessionTable = m_world.playerPage ? m_world.playerPage->sessionTable : nullptr;
    }
    void refreshPlayerTables() override
    {
        m_world.refreshPlayerTables();
        showJoined();
    }
    void showIngameMenu() override { m_world.showIngameMenu(); }
    void showPartnerLeftNote(const std::vector<std::string>& names) override
    {
        UI::JUIObject* note = registeredPage("ingame_net_note");
        if (!note)
            return;
        nameGone(note->isVisible(), names);
        JPtr<JTextSheet> info;
        note->findNamedControl("info", info);
        const std::string text = goneNotice(info.get(), "net_note_left", "net_note_left_players");
        if (info)
            JTextSheet::setText(info.get(), text, false);
        note->setVisible(true);
        sessionState().lostNotice = text;
    }
    void showSessionLost(const std::string& text) override
    {
        showLostPopup(m_lostTitle, text);
        forgetGone();
    }
    // The line beside "remove" names those who left at this showing of the lobby's changes (the
    // names that fit it, and how many more). It takes no input and lies over no control, so that
    // however often players leave, the host goes on with its list, "remove" and "play"; the page
    // it is on goes with the lobby.
    void showPlayersLeft(const std::vector<std::string>& names) override
    {
        nameGone(false, names);
        JPtr<JTextSheet> line;
        if (lobbyLeftLine(line))
            JTextSheet::setText(line.get(), goneNotice(line.get(), "net_lost_player", "net_lost_players"), true);
    }
    // A join that never connected: nothing was lost, so the pop-up is headed by the failure the
    // session reports (the commentary's "net_connfailed") and says that the session could not be
    // joined; or, when the host refused it because it had put this computer out of the session
    // (DPNERR_NOTALLOWED, which a host gives for nothing else), that it did, and that only a new
    // session lets this computer back.
    void showJoinFailed()
    {
        const bool removed = sessionState().joinFailure == DPNERR_NOTALLOWED;
        showLostPopup(getText("comm_net_connfailed"), getText(removed ? "net_join_removed" : "net_join_failed"));
        forgetGone();
    }
    bool hostLobbyShown() override { return m_world.hostLobbyShown(); }
    void showJoinProgress(bool connected) override
    {
        JPtr<JTextSheet> info;
        if (lookupPage("popup_net_wait")->findNamedControl("info", info))
            JTextSheet::setText(info.get(), getText(connected ? "net_wait_host" : "net_wait_joining"), true);
    }
    // The host page says who has joined the hosted session (the names that fit its line), or,
    // while nobody has, that it waits for a player.
    void showJoined()
    {
        JPtr<JTextSheet> info;
        if (!hostInfo(info) || !info->textImage())
            return;
        std::vector<std::string> joined;
        for (const JPtr<JPlayer>& player : JPlayer::getPlayers())
            if (player->isRemote())
                joined.push_back(player->getName());
        const CMatrix& at = info->getTransform();
        const std::string text =
            joined.empty() ? m_waitingText
                           : playersNotice("net_joined_player", "net_joined_players", joined, 0,
                                           namesBoxOf(*info->textImage(), info->layerBox, at(3, 0), at(3, 1),
                                                      UI::gdiTextMeasurer()));
        JTextSheet::setText(info.get(), text, true);
    }

private:
    static bool lostHeading(JPtr<JTextSheet>& heading)
    {
        UI::JUIObject* popup = registeredPage("popup_net_lost");
        return popup && popup->findNamedControl("heading", heading);
    }
    static bool hostInfo(JPtr<JTextSheet>& info)
    {
        UI::JUIObject* page = registeredPage("page_multiplayer_host");
        return page && page->findNamedControl("info", info);
    }
    void showLostPopup(const std::string& title, const std::string& text)
    {
        UI::JUIObject* popup = registeredPage("popup_net_lost");
        if (!popup)
            return;
        JPtr<JTextSheet> heading;
        if (lostHeading(heading))
            JTextSheet::setText(heading.get(), title, true);
        JPtr<JTextSheet> info;
        if (popup->findNamedControl("info", info))
            JTextSheet::setText(info.get(), text, true);
        if (!popup->isVisible())
            UI::JUIObject::showModal("popup_net_lost");
        sessionState().lostNotice = text;
    }

    JWorld& m_world;
    std::string m_lostTitle;
    std::string m_waitingText;
};

// The pages of the world bound last (one world at a time binds them; the session forgets them
// when it closes).
std::unique_ptr<CWorldSessionPages>& boundPages()
{
    static std::unique_ptr<CWorldSessionPages> pages;
    return pages;
}

// A node of the waiting pop-up that follows the join while the pop-up shows. A failed attempt
// leaves the session (the poll does, JNMsg::pollNetwork), so the world has no peer any more while
// the pop-up still says that it joins: the pop-up then gives way to the join page, which searches
// again with the match its player had put together, and "popup_net_lost" says that the session
// could not be joined. (Its "leave" and the host's end of the session close the pop-up
// themselves.)
class JJoinWatch final : public JNode {
public:
    JJoinWatch(JWorld& world, CWorldSessionPages& pages) : m_world(world), m_pages(pages) {}

    void update() override
    {
        JNode* popup = getParent();
        if (m_world.peer || !popup || !popup->isVisible() || !UI::isModalTop(popup))
            return;
        UI::JUIObject::modalReturn();
        if (m_world.playerPage)
            m_world.playerPage->keepMatch = true;
        UI::JUIObject::goMenu("page_multiplayer_join");
        m_pages.showJoinFailed();
    }

private:
    JWorld& m_world;
    CWorldSessionPages& m_pages;
};

} // namespace

CNamesBox namesBoxOf(const CTextContent& font, const CTextRect& box, float anchorX, float anchorY,
                     UI::ITextMeasurer& measurer)
{
    if (!box.hasArea())
        return CNamesBox{0, SIZE_MAX, font, measurer};
    const int32_t lineHeight = std::max(measurer.lineHeight(font), 1);
    const float size = font.styles.empty() ? 0.0f : font.styles.front().size;
    // Below its baseline a line's ink reaches down by about a quarter of its size.
    const auto room = int32_t(std::floor(float(box.bottom) - anchorY - std::ceil(size * 0.25f)));
    return CNamesBox{std::max(int32_t(std::floor(float(box.right) - anchorX)), 1),
                     size_t(std::max(room, 0) / lineHeight) + 1, font, measurer};
}

std::string playersNotice(const char* oneKey, const char* severalKey, const std::vector<std::string>& names,
                          size_t unlisted, const CNamesBox& box)
{
    return namesNotice(names, unlisted,
                       CNamesTexts{getText(oneKey), getText(severalKey), getText("net_names_and"),
                                   getText("net_names_more")},
                       box);
}

UI::JUIObject* registeredPage(const std::string& name)
{
    auto& registry = UI::getControlMap();
    const auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second;
}

void hidePartnerLeftNote()
{
    if (UI::JUIObject* note = registeredPage("ingame_net_note"))
        note->setVisible(false);
    sessionState().lostNotice.clear();
    forgetGone();
}

std::string defaultSessionName(int32_t number)
{
    return formatChecked(getText("net_sessname_default"), {number});
}

void JWorld::bindMultiplayerPages()
{
    CSessionState& session = sessionState();
    std::unique_ptr<CWorldSessionPages>& pages = boundPages();
    pages = std::make_unique<CWorldSessionPages>(*this);
    session.pages = pages.get();
    JPtr<UI::JUIObject> set = lookupPage("page_multiplayer_set");
    set->onShow.hook(this, &JWorld::onCloseNetworkSession);
    set->getNamedControl("name", session.sessionNameInput);
    // A number of 1000 to 9999, so that two copies usually propose different names.
    const auto number = int32_t(randomIndexBelow(9000)) + 1000;
    UI::writeStringValue(*session.sessionNameInput->text, defaultSessionName(number));

    JPtr<UI::JUIObject> host = lookupPage("page_multiplayer_host");
    host->onShow.hook(this, &JWorld::onShowHostPage);
    host->onHide.hook(this, &JWorld::onLobbyPageHidden);

    JPtr<UI::JUIObject> join = lookupPage("page_multiplayer_join");
    join->onShow.hook(this, &JWorld::onShowJoinPage);
    join->onHide.hook(this, &JWorld::onLobbyPageHidden);
    JPtr<UI::JButton> refresh;
    join->getNamedControl("refresh", refresh);
    refresh->onClick.hook(this, &JWorld::onRefreshSessions);

    JPtr<UI::JButton> leave;
    getPageControl("popup_net_wait", "leave", leave);
    leave->onClick.hook(this, &JWorld::onCloseNetworkSession);
    // The pop-up follows this world's join (a world bound before gives up its watch).
    JPtr<UI::JUIObject> wait = lookupPage("popup_net_wait");
    for (size_t i = wait->getNumChildren(); i-- > 0;)
        if (dynamic_cast<JJoinWatch*>(wait->getChild(i)))
            wait->removeChildAt(i);
    wait->addChild(makeJ<JJoinWatch>(*this, *pages).get());

    for (const char* page : kHostMatchPages)
        lookupPage(page)->onHide.hook(this, &JWorld::onHostMatchPageHidden);
    lookupPage("common_game_players")->onShow.hook(this, &JWorld::onShowMatchPlayers);

    // The host's game start at a joined machine: the waiting pop-up closes (only that one: with
    // no pop-up shown a modal return would end the program) and the game starts with the
    // settings the join copied from the host.
    onNetworkGameStart = [this] {
        if (lookupPage("popup_net_wait")->isVisible())
            UI::JUIObject::modalReturn();
        startGame();
    };
    // A game start without this machine's players: the session is left, and the waiting pop-up's
    // watch gives way to the join page, which says that the session could not be joined.
    onLeftOutOfMatch = [this] { JNMsg::leaveSession(*this); };
}

void JWorld::onHostMatchPageHidden(JNode*)
{
    if (peer && sessionHost)
        JNMsg::onLobbyPageHidden(*this);
}

bool JWorld::hostLobbyShown() const
{
    return lookupPage("page_multiplayer_host")->isVisible() ||
           std::ranges::any_of(kHostMatchPages, [](const char* page) { return lookupPage(page)->isVisible(); });
}

void JWorld::onCloseNetworkSession(JNode*)
{
    JNMsg::leaveSession(*this);
}

void JWorld::onShowHostPage(JNode*)
{
    JNMsg::hostSession(*this);
    // A new session: nobody has joined it yet, nor left it.
    clearLobbyLeftLine();
    if (boundPages())
        boundPages()->showJoined();
}

void JWorld::onShowMatchPlayers(JNode*)
{
    // Only a hosted session's lobby names those who left it.
    if (!(peer && sessionHost))
        clearLobbyLeftLine();
}

void JWorld::onShowJoinPage(JNode* page)
{
    JNMsg::prepareJoin(*this, dynamic_cast<UI::JUIObject*>(page));
}

void JWorld::onLobbyPageHidden(JNode*)
{
    JNMsg::onLobbyPageHidden(*this);
}

void JWorld::onRefreshSessions(JNode*)
{
    JNMsg::enumerateHosts(*this, true);
}

} // namespace Tk3D
