#include "platform/dplay8/HostLimits.h"

#include <algorithm>
#include <map>

namespace Tk3D::Net {

JoiningAdmission admitJoining(std::span<const uint32_t> joining, size_t ending, uint32_t from)
{
    const auto countOf = [&](uint32_t ip) { return size_t(std::count(joining.begin(), joining.end(), ip)); };
    const size_t mine = countOf(from);
    if (mine >= kMaxJoiningPerAddress)
        return {};
    if (joining.size() < kMaxJoiningConnections)
        return {true, std::nullopt};
    if (ending >= kMaxJoiningEnding)
        return {};
    // All places are taken: the address holding the most gives up its oldest, when it holds more
    // than this one will once it has joined.
    std::map<uint32_t, size_t> held;
    for (const uint32_t ip : joining)
        ++held[ip];
    uint32_t most = from;
    size_t mostHeld = 0;
    for (const uint32_t ip : joining) // in age order: the tie goes to the oldest connection's address
        if (held[ip] > mostHeld) {
            most = ip;
            mostHeld = held[ip];
        }
    if (mostHeld <= mine + 1)
        return {};
    const size_t oldest = size_t(std::find(joining.begin(), joining.end(), most) - joining.begin());
    return {true, oldest};
}

CSearchReplyLimits::Decision CSearchReplyLimits::admit(uint32_t ip, uint64_t second)
{
    auto it = m_perAddress.find(ip);
    if (it == m_perAddress.end()) {
        if (m_perAddress.size() >= kMaxCountedAskers)
            std::erase_if(m_perAddress, [second](const auto& entry) { return !entry.second.counts(second); });
        if (m_perAddress.size() >= kMaxCountedAskers)
            return {Verdict::OverTotalLimit, false};
        it = m_perAddress.emplace(ip, CPerSecondLimit(kMaxRepliesPerAddress)).first;
    }
    const CPerSecondLimit::Verdict own = it->second.admit(second);
    if (!own.allowed)
        return {Verdict::OverAddressLimit, own.firstRefusal};
    const CPerSecondLimit::Verdict all = m_total.admit(second);
    if (!all.allowed)
        return {Verdict::OverTotalLimit, all.firstRefusal};
    return {};
}

} // namespace Tk3D::Net
