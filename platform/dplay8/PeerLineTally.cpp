/*
 * Counts left-out lines in `add` and turns the counts into one sentence in `take`, which also
 * clears them for the next round. Each line raises the total and then lands in one of three
 * places, so the total is the sum of the address counts, the untallied lines and those about no
 * address. No lock is taken here: the caller must keep calls from overlapping.
 */
#include "platform/dplay8/PeerLineTally.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/dplay8/Endpoint.h"

namespace Tk3D::Net {

void CPeerLineTally::add(uint32_t ip)
{
    ++m_total;
    if (ip == 0) {
        ++m_withoutAddress;
        return;
    }
    auto it = m_byAddress.find(ip);
    if (it == m_byAddress.end()) {
        if (m_byAddress.size() >= kMaxTalliedAddresses) {
            ++m_untallied;
            return;
        }
        // The total already includes this line, so it doubles as an order number: an address first
        // seen in the third line gets 3. The count starts at 0 because the line is added below, as
        // for a known address.
        it = m_byAddress.emplace(ip, Count{0, m_total}).first;
    }
    ++it->second.lines;
}

std::string CPeerLineTally::take()
{
    if (m_total == 0)
        return {};
    std::vector<std::pair<uint32_t, Count>> counts(m_byAddress.begin(), m_byAddress.end());
    // No two addresses share a `first`, so the order is fully determined.
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second.lines != b.second.lines ? a.second.lines < b.second.lines : a.second.first < b.second.first;
    });
    std::string text = std::to_string(m_total) + " more lines of peers not listed";
    const size_t named = std::min(counts.size(), kMaxSummedAddresses);
    for (size_t i = 0; i < named; ++i)
        text += (i == 0 ? ": " : ", ") + std::to_string(counts[i].second.lines) + " from " +
                ipDottedText(counts[i].first);
    if (counts.size() > named) {
        uint64_t rest = 0;
        for (size_t i = named; i < counts.size(); ++i)
            rest += counts[i].second.lines;
        // The one with the most (of those as many, the first to come).
        const auto most = std::max_element(counts.begin() + std::ptrdiff_t(named), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second.lines < b.second.lines; });
        text += ", and " + std::to_string(rest) + " from " + std::to_string(counts.size() - named) +
                " other addresses (at most " + std::to_string(most->second.lines) + " from " +
                ipDottedText(most->first) + ")";
    }
    if (m_untallied > 0)
        text += "; " + std::to_string(m_untallied) + " from further addresses";
    if (m_withoutAddress > 0)
        text += "; " + std::to_string(m_withoutAddress) + " about no address";
    m_byAddress.clear();
    m_total = m_untallied = m_withoutAddress = 0;
    return text;
}

} // namespace Tk3D::Net
