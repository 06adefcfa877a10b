#include "platform/dplay8/HostLimits.h"

#include <algorithm>
#include <map>
#include <utility>

namespace Tk3D::Net {

namespace {

// Whether a connection from `from` may take one of `places` beside `held` (their addresses, oldest
// first), at most `perAddress` of them from one address. When all are taken, the address holding
// the most gives up its oldest, when it holds more than `from` does.
JoiningAdmission admitPlace(std::span<const uint32_t> held, uint32_t from, size_t places, size_t perAddress)
{
    const auto countOf = [&](uint32_t ip) { return size_t(std::count(held.begin(), held.end(), ip)); };
    const size_t mine = countOf(from);
    if (mine >= perAddress)
        return {};
    if (held.size() < places)
        return {true, std::nullopt};
    std::map<uint32_t, size_t> counts;
    for (const uint32_t ip : held)
        ++counts[ip];
    uint32_t most = from;
    size_t mostHeld = 0;
    for (const uint32_t ip : held) // in age order: the tie goes to the oldest connection's address
        if (counts[ip] > mostHeld) {
            most = ip;
            mostHeld = counts[ip];
        }
    if (mostHeld <= mine)
        return {};
    const size_t oldest = size_t(std::find(held.begin(), held.end(), most) - held.begin());
    return {true, oldest};
}

} // namespace

JoiningAdmission admitGreeting(std::span<const uint32_t> greeting, uint32_t from)
{
    return admitPlace(greeting, from, kMaxGreetingConnections, kMaxGreetingPerAddress);
}

JoiningAdmission admitJoining(std::span<const uint32_t> joining, size_t ending, uint32_t from)
{
    // No place is made while enough others close.
    if (joining.size() >= kMaxJoiningConnections && ending >= kMaxJoiningEnding)
        return {};
    return admitPlace(joining, from, kMaxJoiningConnections, kMaxJoiningPerAddress);
}

void CRemovedAddresses::add(uint32_t ip)
{
    if (contains(ip))
        return;
    if (m_ips.size() >= kMaxRemovedAddresses)
        m_ips.pop_front();
    m_ips.push_back(ip);
}

bool CRemovedAddresses::contains(uint32_t ip) const
{
    return std::find(m_ips.begin(), m_ips.end(), ip) != m_ips.end();
}

void CSearchReplyLimits::roll(uint64_t second)
{
    if (second == m_window)
        return;
    if (m_refusedNow.queries > 0) {
        m_refusedNow.askers = m_askersNow;
        if (m_untold) {
            m_untold->queries += m_refusedNow.queries;
            m_untold->addresses = std::max(m_untold->addresses, m_refusedNow.addresses);
        } else {
            m_untold = m_refusedNow;
        }
    }
    m_refusedNow = {};
    m_askersBefore = second == m_window + 1 ? m_askersNow : 0;
    m_askersNow = 0;
    m_knownNow = 0;
    m_window = second;
}

uint32_t CSearchReplyLimits::share() const
{
    // A flood's first second counts its askers as they come.
    const uint32_t askers = std::max({1u, m_askersBefore, m_askersNow});
    return std::min(kMaxRepliesPerAddress * kUnit, kSharedRepliesPerSecond * kUnit / askers);
}

bool CSearchReplyLimits::makeRoom(uint64_t second)
{
    if (m_askers.size() < kMaxCountedAskers)
        return true;
    std::erase_if(m_askers,
                  [second](const auto& entry) { return entry.second.lastSecond + kAskerMemorySeconds < second; });
    // Still full: those of earlier seconds are forgotten sooner.
    if (m_askers.size() >= kMaxCountedAskers)
        std::erase_if(m_askers, [second](const auto& entry) { return entry.second.lastSecond != second; });
    return m_askers.size() < kMaxCountedAskers;
}

CSearchReplyLimits::Decision CSearchReplyLimits::refuse(Asker* asker, Verdict verdict, uint64_t second)
{
    const Decision d{verdict, m_refusedNow.queries == 0};
    if (d.firstRefusal)
        m_refusedNow.first = verdict;
    ++m_refusedNow.queries;
    if (asker && asker->refusedSecond != second + 1) {
        asker->refusedSecond = second + 1;
        ++m_refusedNow.addresses;
    }
    return d;
}

CSearchReplyLimits::Decision CSearchReplyLimits::admitAt(uint32_t ip, uint64_t ms)
{
    const uint64_t second = ms / 1000;
    roll(second);
    auto it = m_askers.find(ip);
    if (it == m_askers.end() && !makeRoom(second))
        return refuse(nullptr, Verdict::OverTotalLimit, second);
    const bool counted = it != m_askers.end();
    if (!counted)
        it = m_askers.emplace(ip, Asker{}).first;
    Asker& asker = it->second;
    const bool newcomer = !counted || asker.lastSecond + kAskerMemorySeconds < second;
    const uint32_t fair = share();
    if (newcomer) {
        asker.credit = std::max(kUnit, fair);
    } else {
        // Its share for the time since it last asked, earned as the time goes (so that the askers
        // of a flood do not all have a reply's worth at the same moment), but no more than one
        // second's worth, or one reply: what it left unspent is not saved up for a burst.
        asker.credit = uint32_t(std::min<uint64_t>(std::max(kUnit, fair), asker.credit + fair * (ms - asker.lastMs) / 1000));
    }
    if (newcomer || asker.lastSecond != second)
        ++m_askersNow;
    asker.lastSecond = second;
    asker.lastMs = ms;
    if (!asker.own.admit(second).allowed)
        return refuse(&asker, Verdict::OverAddressLimit, second);
    if (!newcomer) {
        // The shares bind only while the known askers' replies keep at least half the pace of
        // kFairRepliesPerSecond this second: when they fall behind it, the replies are not
        // contended and one beyond an asker's share is given too.
        const bool contended = m_knownNow >= 1 + kFairRepliesPerSecond / 2 * (ms % 1000) / 1000;
        if ((asker.credit < kUnit && contended) || m_knownNow >= kFairRepliesPerSecond)
            return refuse(&asker, Verdict::OverShare, second);
    }
    // A newcomer's first query is answered from what the askers known here leave of the total.
    if (!m_total.admit(second).allowed)
        return refuse(&asker, Verdict::OverTotalLimit, second);
    asker.credit -= std::min(asker.credit, kUnit);
    m_knownNow += newcomer ? 0 : 1;
    return {};
}

std::optional<CSearchReplyLimits::Refusals> CSearchReplyLimits::takeRefusals(uint64_t second)
{
    roll(second);
    return std::exchange(m_untold, std::nullopt);
}

} // namespace Tk3D::Net
