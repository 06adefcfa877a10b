#include "platform/dplay8/JoinLine.h"

#include <algorithm>

namespace Tk3D::Net {

void CJoinAllowance::earn(uint64_t ms)
{
    if (m_lastMs != 0)
        m_units = std::min<uint64_t>(uint64_t(m_burst) * kUnit, m_units + (ms - m_lastMs) * m_perSecond);
    m_lastMs = ms;
}

uint64_t CJoinAllowance::hasAt(uint64_t ms) const
{
    if (has())
        return ms;
    return ms + (kUnit - m_units + m_perSecond - 1) / m_perSecond;
}

CJoinLine::CJoinLine() : m_seen(kSeenAddressBits / 64, 0) {}

std::pair<size_t, size_t> CJoinLine::bitsOf(uint32_t ip)
{
    // Two bits from one mix of the address (splitmix64's), so that addresses that differ in a bit
    // or two land far apart.
    uint64_t z = uint64_t(ip) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return {size_t(z % kSeenAddressBits), size_t((z >> 32) % kSeenAddressBits)};
}

bool CJoinLine::heardFrom(uint32_t ip) const
{
    const auto [a, b] = bitsOf(ip);
    return ((m_seen[a / 64] >> (a % 64)) & 1) && ((m_seen[b / 64] >> (b % 64)) & 1);
}

void CJoinLine::earn(uint64_t ms)
{
    m_all.earn(ms);
    m_returningJoins.earn(ms);
}

CJoinLine::Line CJoinLine::knock(uint32_t ip)
{
    const Line line = heardFrom(ip) ? Line::Returning : Line::Newcomers;
    const auto [first, second] = bitsOf(ip);
    m_seen[first / 64] |= uint64_t(1) << (first % 64);
    m_seen[second / 64] |= uint64_t(1) << (second % 64);
    return line;
}

CJoinLine::Arrival CJoinLine::arrive(uint32_t ip, Line line, uint64_t ms)
{
    earn(ms);
    Arrival a;
    a.line = line;
    std::deque<Place>& waiting = line == Line::Newcomers ? m_newcomers : m_returning;
    const size_t places = line == Line::Newcomers ? kNewcomerLinePlaces : kReturningLinePlaces;
    // A full line refuses at once, without a look at who waits: what a flood's further hellos cost.
    if (waiting.size() >= places) {
        a.refusal = Refusal::LineFull;
        return a;
    }
    const auto fromIp = [ip](const Place& p) { return p.ip == ip; };
    const size_t mine = size_t(std::count_if(m_newcomers.begin(), m_newcomers.end(), fromIp) +
                               std::count_if(m_returning.begin(), m_returning.end(), fromIp));
    if (mine >= kLinePlacesPerAddress) {
        a.refusal = Refusal::AddressFull;
        return a;
    }
    a.ticket = m_nextTicket++;
    waiting.push_back(Place{a.ticket, ip});
    return a;
}

std::vector<uint64_t> CJoinLine::offers(uint64_t ms)
{
    earn(ms);
    std::vector<uint64_t> out;
    if (!m_all.has())
        return out;
    for (const Place& p : m_newcomers)
        out.push_back(p.ticket);
    if (m_returningJoins.has())
        for (const Place& p : m_returning)
            out.push_back(p.ticket);
    return out;
}

void CJoinLine::taken(uint64_t ticket, uint64_t ms)
{
    earn(ms);
    const auto isIt = [ticket](const Place& p) { return p.ticket == ticket; };
    if (const auto it = std::find_if(m_newcomers.begin(), m_newcomers.end(), isIt); it != m_newcomers.end()) {
        m_newcomers.erase(it);
        m_all.spend();
    } else if (const auto r = std::find_if(m_returning.begin(), m_returning.end(), isIt); r != m_returning.end()) {
        m_returning.erase(r);
        m_all.spend();
        m_returningJoins.spend();
    }
}

void CJoinLine::leave(uint64_t ticket)
{
    const auto isIt = [ticket](const Place& p) { return p.ticket == ticket; };
    std::erase_if(m_newcomers, isIt);
    std::erase_if(m_returning, isIt);
}

std::optional<uint64_t> CJoinLine::nextOfferAt(uint64_t ms)
{
    earn(ms);
    std::optional<uint64_t> at;
    if (!m_newcomers.empty())
        at = m_all.hasAt(ms);
    if (!m_returning.empty()) {
        const uint64_t returning = std::max(m_all.hasAt(ms), m_returningJoins.hasAt(ms));
        at = at ? std::min(*at, returning) : returning;
    }
    return at;
}

} // namespace Tk3D::Net
