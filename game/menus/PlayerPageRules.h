// The rules of the player pages that need no device: which of "play", "add" and "remove" are
// enabled for a match being put together, and which typed names make a new profile.
//
//   CPlayerPageButtons b = playerPageButtons(&limits, false, false, players.size());
//   if (auto name = newProfileName(typed, JPlayer::getProfiles())) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "game/pool/Player.h"

namespace Tk3D {

// How many players a game type takes.
struct CPlayerLimits {
    int32_t minPlayers = 0;
    int32_t maxPlayers = 0;
};

struct CPlayerPageButtons {
    bool play = false;
    bool add = false;
    bool remove = false;
    bool operator==(const CPlayerPageButtons&) const = default;
};

// The buttons for a match of `players` players. `game`: the pending game's limits, null without
// one (then "play" is never enabled and "add" always). `joining`: the page lists sessions to join,
// and "play" then also needs `sessionChosen` and at least one player. "remove" needs a player.
CPlayerPageButtons playerPageButtons(const CPlayerLimits* game, bool joining, bool sessionChosen, std::size_t players);

// The text without the blanks (" " only) at its end; leading blanks stay.
std::string withoutTrailingBlanks(std::string text);

// The name a new profile takes from the typed text: the text without its trailing blanks, when
// that is not empty and no profile has it, whatever its case; else none.
std::optional<std::string> newProfileName(const std::string& typed, const JPlayer::ProfileMap& profiles);

} // namespace Tk3D
