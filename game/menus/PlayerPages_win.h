// The player pages' controls as the world keeps them: the tables and buttons of the player page
// shown last ("common_game_players" or "page_multiplayer_join") and the name line and "ok" of the
// profile pop-up "popup_player_edit". The handlers are JWorld's (game/pool/World.h, "Player
// pages"); JWorld::bindPlayerPages makes this holder as JWorld::playerPage.
#pragma once

#include "engine/ui/Button.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/ScrollTable_win.h"

namespace Tk3D {

struct CPlayerPageControls {
    // "table0": the computer players when it has 2 columns (sessionTable null), else the sessions
    // to join (computerTable null).
    JPtr<UI::JScrollTable> computerTable;
    JPtr<UI::JScrollTable> sessionTable;
    JPtr<UI::JScrollTable> profileTable; // "table1"
    JPtr<UI::JScrollTable> matchTable;   // "table2": the match's players in the order of play
    JPtr<UI::JButton> playButton;
    JPtr<UI::JButton> addButton;
    JPtr<UI::JButton> removeButton;
    JPtr<UI::JButton> deleteButton;
    // "name" and "ok" of "popup_player_edit".
    JPtr<UI::JInputLine> playerNameInput;
    JPtr<UI::JButton> playerNameOk;
    // The match stays when a page is set up next (taken by that set-up): the join page shown again
    // after a join that failed, whose players try again without adding themselves anew.
    bool keepMatch = false;
};

} // namespace Tk3D
