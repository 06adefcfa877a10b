// The peer log's lines left out of their second (PeerLog_win.h), counted by the address of the peer
// each was about, for the one line that sums them up. Portable and host-tested.
//
// The summing line names up to kMaxSummedAddresses addresses with how many of their lines it sums,
// those with the fewest first (in the order their first line came), then how many lines the
// other addresses had and which of them had the most: a flood's addresses each have many, and the
// one line of a copy refused amid the flood is named with its address. Lines of at most
// kMaxTalliedAddresses addresses are counted one by one; those of further addresses, and lines
// about no address, are counted apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace Tk3D::Net {

inline constexpr size_t kMaxSummedAddresses = 8;
inline constexpr size_t kMaxTalliedAddresses = 1024;

class CPeerLineTally {
public:
    // A line left out about a peer at `ip` (0: a line about no address).
    void add(uint32_t ip);
    uint64_t total() const { return m_total; }
    // The line that sums up what was counted, and the count starts afresh; "" when none was left out.
    std::string take();

private:
    struct Count {
        uint64_t lines = 0;
        uint64_t first = 0; // the order of its first line
    };
    std::unordered_map<uint32_t, Count> m_byAddress;
    uint64_t m_total = 0;
    uint64_t m_untallied = 0;      // of addresses beyond kMaxTalliedAddresses
    uint64_t m_withoutAddress = 0; // about no address
};

} // namespace Tk3D::Net
