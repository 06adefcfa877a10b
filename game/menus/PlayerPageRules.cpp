/*
 * Decides the player page's buttons from plain counts and limits, and turns typed text into a
 * usable profile name, without keeping any state.
 */
#include "game/menus/PlayerPageRules.h"

namespace Tk3D {

CPlayerPageButtons playerPageButtons(const CPlayerLimits* game, bool joining, bool sessionChosen, std::size_t players)
{
    CPlayerPageButtons buttons;
    buttons.remove = players > 0;
    if (!game) {
        buttons.add = true;
        return buttons;
    }
    // Compared as 64-bit values: limits read from a game type script may be anything.
    const auto n = int64_t(players);
    buttons.add = n < game->maxPlayers;
    // With limits 2 to 4, one player may join a chosen session, but a match started here needs
    // two.
    if (joining)
        buttons.play = sessionChosen && n >= 1 && n <= game->maxPlayers;
    else
        buttons.play = n >= game->minPlayers && n <= game->maxPlayers;
    return buttons;
}

std::string withoutTrailingBlanks(std::string text)
{
    const std::size_t end = text.find_last_not_of(' ');
    // "Bob  " has its last non-blank at 2, so erasing starts at 3; blanks alone leave nothing.
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::optional<std::string> newProfileName(const std::string& typed, const JPlayer::ProfileMap& profiles)
{
    std::string name = withoutTrailingBlanks(typed);
    if (name.empty() || profiles.contains(name))
        return std::nullopt;
    return name;
}

} // namespace Tk3D
