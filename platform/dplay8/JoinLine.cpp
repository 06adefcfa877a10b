/*
 * Decides which waiting hello may join next, and how soon. An address is sorted by knock into
 * newcomers or returning, arrive gives its hello a numbered ticket or refuses it, offers lists the
 * tickets that may go now, and each ends with taken or leave. Newcomers go in order of arrival,
 * returning addresses by how long ago they last joined. All joins spend one allowance and
 * returning ones a second as well, so returning addresses cannot use up what newcomers need.
 */
#include "platform/dplay8/JoinLine.h"

#include <algorithm>

namespace Tk3D::Net {

// The first call only starts the clock. Times must not run backwards: the difference is unsigned
// and would wrap to a huge gain.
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
    // Rounded up, so that the wait is never a millisecond short: 250 units lacking at 4 a
    // millisecond take 63 ms, as 62 would bring only 248.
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

// An address once marked is always recognised, but a new one can pass for known when others have
// set both its bits; it then merely waits among the returning.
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
    // Looked up before the bits are set, or every address would count as returning.
    const Line line = heardFrom(ip) ? Line::Returning : Line::Newcomers;
    const auto [first, second] = bitsOf(ip);
    m_seen[first / 64] |= uint64_t(1) << (first % 64);
    m_seen[second / 64] |= uint64_t(1) << (second % 64);
    return line;
}

size_t CJoinLine::newcomersFrom(uint32_t ip) const
{
    return size_t(std::count_if(m_newcomers.begin(), m_newcomers.end(), [ip](const Place& p) { return p.ip == ip; }));
}

// Both indexes are keyed by the turn and the number of tickets, so an entry is unlisted before
// either changes or it is erased, and listed again afterwards.
void CJoinLine::unlist(const Returning& r)
{
    m_turns.erase(r.turn);
    if (r.tickets.size() > 1)
        m_holding[r.tickets.size()].erase(r.turn);
}

void CJoinLine::list(Returning& r)
{
    if (r.tickets.empty())
        return;
    m_turns.emplace(r.turn, &r);
    if (r.tickets.size() > 1)
        m_holding[r.tickets.size()].insert(r.turn);
}

void CJoinLine::remember(uint32_t ip, uint64_t join)
{
    m_takes.emplace_back(ip, join);
    m_lastJoin[ip] = join;
    if (m_takes.size() > kRememberedTakes) {
        const auto [oldIp, oldJoin] = m_takes.front();
        m_takes.pop_front();
        // An address that joined again since keeps its newer number: after joins 5 and 9, dropping
        // 5 leaves 9 in place.
        if (const auto it = m_lastJoin.find(oldIp); it != m_lastJoin.end() && it->second == oldJoin)
            m_lastJoin.erase(it);
    }
}

// Needs an address holding at least two tickets, which arrive checks first; without one the search
// would run past the start.
uint64_t CJoinLine::displaced() const
{
    size_t held = kLinePlacesPerAddress;
    while (m_holding[held].empty())
        --held;
    // Of the addresses holding the most, the one whose turn comes last gives up its newest.
    return m_turns.at(*m_holding[held].rbegin())->tickets.back();
}

CJoinLine::Arrival CJoinLine::arrive(uint32_t ip, Line line, uint64_t ms)
{
    earn(ms);
    Arrival a;
    a.line = line;
    if (line == Line::Newcomers) {
        // A full line refuses at once, without a look at who waits: what a flood's further hellos cost.
        if (m_newcomers.size() >= kNewcomerLinePlaces) {
            a.refusal = Refusal::LineFull;
            return a;
        }
        const auto r = m_returning.find(ip);
        if (newcomersFrom(ip) + (r == m_returning.end() ? 0 : r->second.tickets.size()) >= kLinePlacesPerAddress) {
            a.refusal = Refusal::AddressFull;
            return a;
        }
        a.ticket = m_nextTicket++;
        m_newcomers.push_back(Place{a.ticket, ip});
        return a;
    }

    if (m_returningCount >= kReturningLinePlaces) {
        // A full line refuses at once any hello while every address holds one, and one of an
        // address with a hello waiting; another takes the newest place of the one holding the most.
        const bool anyHoldsMore =
            std::any_of(m_holding.begin() + 2, m_holding.end(), [](const auto& h) { return !h.empty(); });
        if (!anyHoldsMore || m_returning.contains(ip) || newcomersFrom(ip) > 0) {
            a.refusal = Refusal::LineFull;
            return a;
        }
        // The newcomer to this line holds no hello in either line here, so the address limit below
        // cannot refuse it after another's hello was put out.
        a.displaced = displaced();
        leaveReturning(a.displaced, std::nullopt);
    }
    auto it = m_returning.find(ip);
    if ((it == m_returning.end() ? 0 : it->second.tickets.size()) + newcomersFrom(ip) >= kLinePlacesPerAddress) {
        a.refusal = Refusal::AddressFull;
        return a;
    }
    a.ticket = m_nextTicket++;
    if (it == m_returning.end()) {
        const auto last = m_lastJoin.find(ip);
        // Turns sort by last join, then by ticket: an address with no remembered join gets 0 and
        // goes before one that last joined as 3, which goes before 7.
        it = m_returning.emplace(ip, Returning{ip, {}, {last == m_lastJoin.end() ? 0 : last->second, a.ticket}}).first;
    }
    Returning& r = it->second;
    unlist(r);
    r.tickets.push_back(a.ticket);
    list(r);
    m_returningIp.emplace(a.ticket, ip);
    ++m_returningCount;
    return a;
}

void CJoinLine::leaveReturning(uint64_t ticket, std::optional<uint64_t> join)
{
    const auto where = m_returningIp.find(ticket);
    if (where == m_returningIp.end())
        return;
    const uint32_t ip = where->second;
    m_returningIp.erase(where);
    Returning& r = m_returning.at(ip);
    unlist(r);
    r.tickets.erase(std::find(r.tickets.begin(), r.tickets.end(), ticket));
    --m_returningCount;
    // After a join the address's other hellos go behind; a hello that merely left does not cost
    // them their turn.
    if (join)
        r.turn.first = *join;
    if (r.tickets.empty())
        m_returning.erase(ip);
    else
        list(r);
}

// Only the oldest hello of each returning address is offered, so holding several brings no extra
// chance. With newcomers 7 and 9, an address holding 3 and 5 that last joined as 2, and one
// holding 4 that never joined, the order is 7, 9, 4, 3.
std::vector<uint64_t> CJoinLine::offers(uint64_t ms)
{
    earn(ms);
    std::vector<uint64_t> out;
    if (!m_all.has())
        return out;
    for (const Place& p : m_newcomers)
        out.push_back(p.ticket);
    if (m_returningJoins.has())
        for (const auto& [turn, r] : m_turns)
            out.push_back(r->tickets.front());
    return out;
}

void CJoinLine::taken(uint64_t ticket, uint64_t ms)
{
    earn(ms);
    const auto isIt = [ticket](const Place& p) { return p.ticket == ticket; };
    if (const auto it = std::find_if(m_newcomers.begin(), m_newcomers.end(), isIt); it != m_newcomers.end()) {
        const uint32_t ip = it->ip;
        remember(ip, ++m_joins);
        m_newcomers.erase(it);
        // Its address's hellos among the returning wait for their turn behind the others.
        if (const auto r = m_returning.find(ip); r != m_returning.end()) {
            unlist(r->second);
            r->second.turn.first = m_joins;
            list(r->second);
        }
        m_all.spend();
    } else if (const auto r = m_returningIp.find(ticket); r != m_returningIp.end()) {
        remember(r->second, ++m_joins);
        leaveReturning(ticket, m_joins);
        m_all.spend();
        m_returningJoins.spend();
    }
}

void CJoinLine::leave(uint64_t ticket)
{
    std::erase_if(m_newcomers, [ticket](const Place& p) { return p.ticket == ticket; });
    leaveReturning(ticket, std::nullopt);
}

std::optional<uint64_t> CJoinLine::nextOfferAt(uint64_t ms)
{
    earn(ms);
    std::optional<uint64_t> at;
    if (!m_newcomers.empty())
        at = m_all.hasAt(ms);
    if (m_returningCount > 0) {
        // A returning hello needs both allowances, so the later time counts: with 1000 and 1400 it
        // waits until 1400, but a waiting newcomer brings the answer back to 1000.
        const uint64_t returning = std::max(m_all.hasAt(ms), m_returningJoins.hasAt(ms));
        at = at ? std::min(*at, returning) : returning;
    }
    return at;
}

} // namespace Tk3D::Net
