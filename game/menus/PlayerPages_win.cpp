// The player pages: the match put together from profiles and computer players, the profiles
// created and deleted through their pop-ups, and "play".
#include "game/menus/PlayerPages_win.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/Random.h"
#include "engine/ui/UIRoot.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/PlayerPageRules.h"
#include "game/net/NetMsg.h"
#include "game/net/Session_win.h"
#include "game/pool/Game.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

constexpr const char* kPlayerPages[] = {"common_game_players", "page_multiplayer_join"};

// The selected row of a table when it is one of `count` rows; -1 otherwise.
int32_t selectedRowBelow(const UI::JScrollTable* table, std::size_t count)
{
    if (!table || table->selectedRow < 0 || std::size_t(table->selectedRow) >= count)
        return -1;
    return table->selectedRow;
}

// The row whose player is `player` among `rows` (`playerOf` gives a row's player); -1 when none is.
template <class Rows, class PlayerOf>
int32_t rowOf(const Rows& rows, const JPlayer* player, PlayerOf playerOf)
{
    for (std::size_t i = 0; i < rows.size() && player; ++i)
        if (playerOf(rows[i]) == player)
            return int32_t(i);
    return -1;
}

} // namespace

void JWorld::bindPlayerPages()
{
    if (!playerPage)
        playerPage = std::make_shared<CPlayerPageControls>();
    CPlayerPageControls& c = *playerPage;

    lookupPage("common_game_players")->onShow.hook(this, &JWorld::setupPlayerSelectPage);

    const JPtr<UI::JUIObject> edit = lookupPage("popup_player_edit");
    edit->onShow.hook(this, &JWorld::onShowPlayerEdit);
    edit->getNamedControl("name", c.playerNameInput);
    c.playerNameInput->onChangeText.hook(this, &JWorld::checkPlayerName);
    edit->getNamedControl("ok", c.playerNameOk);
    c.playerNameOk->onClick.hook(this, &JWorld::onCreateProfile);

    JPtr<UI::JButton> yes;
    getPageControl("popup_query_delete_player", "yes", yes);
    yes->onClick.hook(this, &JWorld::onConfirmDeleteProfile);

    for (const char* name : kPlayerPages) {
        const JPtr<UI::JUIObject> page = lookupPage(name);
        JPtr<UI::JButton> button;
        page->getNamedControl("play", button);
        button->onClick.hook(this, &JWorld::onPlay);
        JPtr<UI::JScrollTable> table;
        if (page->findNamedControl("table0", table)) {
            if (table->columns == 2) {
                table->onClickSelected.hook(this, &JWorld::onAddPlayer);
                table->onChangeSelected.hook(this, &JWorld::onPlayerTableSelect);
            } else {
                table->onChangeSelected.hook(this, &JWorld::refreshPlayerTables);
            }
        }
        page->getNamedControl("add", button);
        button->onClick.hook(this, &JWorld::onAddPlayer);
        page->getNamedControl("table1", table);
        table->onClickSelected.hook(this, &JWorld::onAddPlayer);
        table->onChangeSelected.hook(this, &JWorld::onPlayerTableSelect);
        page->getNamedControl("delete", button);
        button->onClick.hook(this, &JWorld::onDeleteProfile);
        page->getNamedControl("remove", button);
        button->onClick.hook(this, &JWorld::onRemovePlayer);
        page->getNamedControl("table2", table);
        table->onClickSelected.hook(this, &JWorld::onRemovePlayer);
    }
}

void JWorld::setupPlayerSelectPage(JNode* shown)
{
    auto* page = dynamic_cast<UI::JUIObject*>(shown);
    if (!page)
        throw UI::exception("The player page to set up is no page");
    if (!playerPage)
        playerPage = std::make_shared<CPlayerPageControls>();
    CPlayerPageControls& c = *playerPage;

    page->getNamedControl("play", c.playButton);
    JPtr<UI::JScrollTable> table0;
    page->findNamedControl("table0", table0);
    // A page without "table0" offers profiles only.
    c.computerTable = table0 && table0->columns == 2 ? table0 : nullptr;
    c.sessionTable = table0 && table0->columns != 2 ? table0 : nullptr;
    page->getNamedControl("add", c.addButton);
    page->getNamedControl("table1", c.profileTable);
    page->getNamedControl("delete", c.deleteButton);
    page->getNamedControl("remove", c.removeButton);
    page->getNamedControl("table2", c.matchTable);

    // A hosted session's players who joined while the host went through its pages stay. The join
    // page, which lists sessions, starts empty, unless it shows again after a join that failed:
    // its players then stay for the next try.
    const bool keepMatch = std::exchange(c.keepMatch, false);
    if (peer && sessionHost && !c.sessionTable)
        std::erase_if(JPlayer::getPlayers(), [](const JPtr<JPlayer>& player) { return !player->isRemote(); });
    else if (!keepMatch || !c.sessionTable)
        JPlayer::getPlayers().clear();

    refreshPlayerTables();
}

void JWorld::refreshPlayerTables(JNode*)
{
    if (!playerPage || !playerPage->matchTable)
        return;
    CPlayerPageControls& c = *playerPage;

    // The tables are rebuilt whenever the session's players or the chosen session change; a row
    // the player selected stays selected while its entry is still listed, so that such a change
    // between the player's click on a row and "add" or "remove" does not lose the click.
    const int32_t computerRow = selectedRowBelow(c.computerTable, computerRows.size());
    const JPlayer* keptComputer = computerRow >= 0 ? computerRows[std::size_t(computerRow)].get() : nullptr;
    const int32_t profileRow = selectedRowBelow(c.profileTable, profileRows.size());
    const JPlayer* keptProfile = profileRow >= 0 ? profileRows[std::size_t(profileRow)].second.get() : nullptr;
    const int32_t matchRow = selectedRowBelow(c.matchTable, matchRows.size());
    const JPtr<JPlayer> keptMatch = matchRow >= 0 ? matchRows[std::size_t(matchRow)] : nullptr;

    computerRows.clear();
    if (c.computerTable) {
        c.computerTable->clear();
        for (const JPtr<JAIPlayer>& player : getAIPlayerList()) {
            if (player->isInMatch())
                continue;
            const auto row = int32_t(computerRows.size());
            c.computerTable->setCellText(row, 0, player->getName());
            c.computerTable->setCellText(row, 1, std::to_string(int64_t(player->level) + 1));
            computerRows.push_back(player);
        }
        c.computerTable->setSelectedRow(
            rowOf(computerRows, keptComputer, [](const JPtr<JAIPlayer>& row) { return row.get(); }));
    }

    profileRows.clear();
    c.profileTable->clear();
    for (const auto& [name, player] : JPlayer::getProfiles()) {
        if (player->isInMatch())
            continue;
        c.profileTable->setCellText(int32_t(profileRows.size()), 0, name);
        profileRows.emplace_back(name, player);
    }
    c.profileTable->setSelectedRow(rowOf(profileRows, keptProfile, [](const auto& row) { return row.second.get(); }));

    const JPlayer::PlayerList& players = JPlayer::getPlayers();
    matchRows.assign(players.begin(), players.end());
    c.matchTable->clear();
    for (std::size_t i = 0; i < players.size(); ++i) {
        c.matchTable->setCellText(int32_t(i), 0, players[i]->getName());
        c.matchTable->setCellText(int32_t(i), 1, effects().getText(players[i]->getTypeName()));
    }
    c.matchTable->setSelectedRow(
        rowOf(matchRows, keptMatch.get(), [](const JPtr<JPlayer>& row) { return row.get(); }));

    std::optional<CPlayerLimits> limits;
    if (pendingGame)
        limits = CPlayerLimits{pendingGame->minPlayers, pendingGame->maxPlayers};
    const bool sessionChosen = c.sessionTable && c.sessionTable->selectedRow >= 0;
    const CPlayerPageButtons enabled = playerPageButtons(limits ? &*limits : nullptr, c.sessionTable != nullptr,
                                                         sessionChosen, players.size());
    c.playButton->setEnabled(enabled.play);
    c.addButton->setEnabled(enabled.add);
    c.removeButton->setEnabled(enabled.remove);
}

void JWorld::onPlayerTableSelect(JNode* table)
{
    if (!playerPage || !playerPage->computerTable)
        return;
    CPlayerPageControls& c = *playerPage;
    if (table != c.profileTable.get() && c.computerTable->selectedRow >= 0 && c.profileTable)
        c.profileTable->setSelectedRow(-1);
    if (table != c.computerTable.get() && c.profileTable && c.profileTable->selectedRow >= 0)
        c.computerTable->setSelectedRow(-1);
}

void JWorld::onAddPlayer(JNode*)
{
    // Without a pending game there is no limit to add players against.
    if (!playerPage || !pendingGame)
        return;
    CPlayerPageControls& c = *playerPage;
    JPlayer::PlayerList& players = JPlayer::getPlayers();
    if (int64_t(players.size()) >= pendingGame->maxPlayers)
        return;
    if (const int32_t row = selectedRowBelow(c.profileTable, profileRows.size()); row >= 0)
        players.push_back(profileRows[std::size_t(row)].second);
    else if (const int32_t row = selectedRowBelow(c.computerTable, computerRows.size()); row >= 0)
        players.push_back(computerRows[std::size_t(row)]);
    else
        return;
    refreshPlayerTables();
}

void JWorld::onRemovePlayer(JNode*)
{
    if (!playerPage)
        return;
    const int32_t row = selectedRowBelow(playerPage->matchTable, matchRows.size());
    if (row < 0)
        return;
    // The player that the selected row shows, wherever the match has it now: players who joined
    // or left the host's lobby since the table was written have moved the others. A machine that
    // joined the host's session goes with its last player.
    const JPlayer::PlayerList& players = JPlayer::getPlayers();
    const auto shown = std::find(players.begin(), players.end(), matchRows[std::size_t(row)]);
    if (shown != players.end())
        JNMsg::removeLobbyPlayer(*this, size_t(shown - players.begin()));
    refreshPlayerTables();
}

void JWorld::onPlay(JNode*)
{
    if (peer && !sessionHost) {
        JNMsg::startJoin(*this);
        return;
    }
    JPlayer::PlayerList& players = JPlayer::getPlayers();
    randomShuffle(players.begin(), players.end());
    startGame();
    if (peer && sessionHost) {
        // From the start on the session takes no more players: queries and connections are
        // refused, a leaving machine's players leave the match, and the lobby leave is off.
        sessionState().acceptingPlayers = false;
        JNMsg::sendGameStart(*this);
    }
    setState(kStateAiming);
}

void JWorld::onDeleteProfile(JNode*)
{
    if (playerPage && selectedRowBelow(playerPage->profileTable, profileRows.size()) >= 0)
        UI::JUIObject::showModal("popup_query_delete_player");
}

void JWorld::onConfirmDeleteProfile(JNode*)
{
    if (!playerPage)
        return;
    const int32_t row = selectedRowBelow(playerPage->profileTable, profileRows.size());
    if (row < 0)
        return;
    profileRows[std::size_t(row)].second->deleteProfile();
    JPlayer::savePlayers();
    refreshPlayerTables();
}

void JWorld::onShowPlayerEdit(JNode* page)
{
    checkPlayerName(page);
}

namespace {

// The typed text of the profile pop-up's name line.
std::string typedPlayerName(const CPlayerPageControls& c)
{
    return c.playerNameInput && c.playerNameInput->text ? c.playerNameInput->text->getValue() : std::string();
}

} // namespace

void JWorld::checkPlayerName(JNode*)
{
    if (!playerPage || !playerPage->playerNameOk)
        return;
    CPlayerPageControls& c = *playerPage;
    // The line's own rule (more than blanks) runs now, so that it cannot enable "ok" again after
    // this stricter one.
    if (c.playerNameInput)
        c.playerNameInput->updateOkButton();
    c.playerNameOk->setEnabled(newProfileName(typedPlayerName(c), JPlayer::getProfiles()).has_value());
}

void JWorld::onCreateProfile(JNode*)
{
    if (!playerPage)
        return;
    const std::optional<std::string> name = newProfileName(typedPlayerName(*playerPage), JPlayer::getProfiles());
    if (!name)
        return;
    makeJ<JLocalPlayer>(*name)->storeProfile();
    JPlayer::savePlayers();
    refreshPlayerTables();
}

} // namespace Tk3D
