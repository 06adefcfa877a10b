// Where a session search without a host address looks, and which of its replies it reports.
// It asks the broadcast address of every IPv4 network this computer is on, and 127.0.0.1 for
// copies on this computer, each on every session port. A session that answers on several of
// them (the same instance, heard over the loopback and a network, or over two networks) is
// reported once per search, with the address of its first reply: that reply came from an
// address of the host that this computer reaches. Portable and host-tested.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/dplay8/Endpoint.h"
#include "platform/dplay8/Wire.h"

namespace Tk3D::Net {

// Networks asked at most: further interfaces are left out.
inline constexpr size_t kMaxSearchNetworks = 32;

// One IPv4 address of one of this computer's network interfaces.
struct InterfaceAddress {
    uint32_t ip = 0;          // network byte order
    uint8_t prefixLength = 0; // the network's prefix: 24 for a.b.c.0/24
    bool up = false;          // the interface can send
    bool loopback = false;    // the loopback interface
};

// The broadcast address of the network of `ip`/`prefixLength` (every host bit set); 0 when that
// network has none: prefixes 0, 31 (two hosts, no broadcast) and 32.
uint32_t broadcastOf(uint32_t ip, uint8_t prefixLength);

// The broadcast addresses of the networks of the interfaces that are up and not the loopback
// (127.0.0.0/8 and 0.0.0.0 count as loopback too), each once, in the interfaces' order, at most
// kMaxSearchNetworks of them.
std::vector<uint32_t> broadcastAddresses(std::span<const InterfaceAddress> interfaces);

// Where a search asks: each host (127.0.0.1 first when `withLoopback`, then `hosts`) on each
// port, ports in order within a host.
std::vector<Endpoint> searchTargets(std::span<const uint32_t> hosts, bool withLoopback, uint16_t firstPort,
                                    uint16_t portCount);

// Whether every target lies on 127.0.0.0/8: such a search goes out from the loopback address.
bool onlyLoopback(std::span<const Endpoint> targets);

// The sessions one search has reported: one report per session instance, at most `limit`.
class CSessionSightings {
public:
    explicit CSessionSightings(size_t limit) : m_limit(limit) {}
    // True for the first reply of an instance while fewer than `limit` were reported; then the
    // instance counts as reported.
    bool firstSighting(const Guid& instance);
    size_t size() const { return m_seen.size(); }

private:
    size_t m_limit;
    std::vector<Guid> m_seen;
};

} // namespace Tk3D::Net
