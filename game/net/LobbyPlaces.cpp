/*
 * Counts the places joining machines hold on top of the players already in the match, so that both
 * together stay within the most allowed at the time of a hold.
 */
#include "game/net/LobbyPlaces.h"

#include <algorithm>

namespace Tk3D {

std::string lobbyFullText(size_t taken, size_t most)
{
    return "no place for its players: the lobby holds " + std::to_string(taken) + " of " + std::to_string(most);
}

void CLobbyPlaces::count(size_t taken, size_t most)
{
    m_open = true;
    m_taken = taken;
    m_most = most;
}

void CLobbyPlaces::close()
{
    m_open = false;
    m_held.clear();
}

std::string CLobbyPlaces::hold(int32_t machine, size_t names)
{
    if (!m_open)
        return {};
    // A repeated knock replaces the machine's earlier hold instead of adding to it.
    release(machine);
    const size_t taken = m_taken + held();
    if (taken >= m_most)
        return lobbyFullText(taken, m_most);
    // With 6 of 8 taken, a machine with 3 names gets 2 places.
    m_held.emplace_back(machine, std::min(names, m_most - taken));
    return {};
}

void CLobbyPlaces::release(int32_t machine)
{
    std::erase_if(m_held, [machine](const auto& h) { return h.first == machine; });
}

size_t CLobbyPlaces::held() const
{
    size_t places = 0;
    for (const auto& h : m_held)
        places += h.second;
    return places;
}

} // namespace Tk3D
