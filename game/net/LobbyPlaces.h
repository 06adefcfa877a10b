// The places of a host's lobby as the session's network threads see them. The main thread counts
// the players of the match after each change it makes or sees; a joining machine's players hold
// places from its hello (the handler meets them on a network thread) until the main thread takes
// them into the match. So a machine for whose players no place is left is refused at its hello,
// and two machines that knock at once never get the same place. Not locked: the session's lock
// guards it. Portable.
//
//   places.count(players.size(), game.maxPlayers);           // main thread, under the lock
//   const std::string refusal = places.hold(machine, names); // network thread, under the lock
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tk3D {

// Why a machine's players found no place, for the log: "no place for its players: the lobby
// holds 8 of 8".
std::string lobbyFullText(size_t taken, size_t most);

class CLobbyPlaces {
public:
    // The match holds `taken` of its `most` players.
    void count(size_t taken, size_t most);
    // No lobby (no hosted session, or its match has begun): nothing is held, nobody refused.
    void close();
    // Machine `machine` knocks with `names` players: places are held for as many of them as are
    // free, and the answer is empty; with none free, nothing is held and the answer says why.
    std::string hold(int32_t machine, size_t names);
    // The machine's players were taken into the match, or it left: it holds no place any more.
    void release(int32_t machine);
    // Places held by machines whose players the match has not taken yet.
    size_t held() const;

private:
    bool m_open = false;
    size_t m_taken = 0;
    size_t m_most = 0;
    std::vector<std::pair<int32_t, size_t>> m_held; // machine, places
};

} // namespace Tk3D
