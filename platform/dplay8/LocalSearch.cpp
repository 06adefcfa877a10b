/*
 * Turns a list of network interfaces into the broadcast addresses to ask, pairs hosts with ports
 * to get the endpoints of a search, and filters repeated replies by session instance. The address
 * functions keep no state; CSessionSightings holds the instances it has let through. Addresses are
 * kept in network byte order and turned to host order for the arithmetic on their bits.
 */
#include "platform/dplay8/LocalSearch.h"

#include <algorithm>

namespace Tk3D::Net {

namespace {

bool isLoopbackIp(uint32_t ip)
{
    return (hostOrderOf(ip) >> 24) == 127;
}

} // namespace

uint32_t broadcastOf(uint32_t ip, uint8_t prefixLength)
{
    if (prefixLength == 0 || prefixLength >= 31)
        return 0;
    // The check above leaves prefixes 1 to 30, so the shift is 31 down to 2 and stays within 32
    // bits. A /24 shifts by 8: hostBits is 255 and the last byte of the address becomes 255.
    const uint32_t hostBits = (uint32_t(1) << (32 - prefixLength)) - 1;
    return ipOfHostOrder(hostOrderOf(ip) | hostBits);
}

std::vector<uint32_t> broadcastAddresses(std::span<const InterfaceAddress> interfaces)
{
    std::vector<uint32_t> out;
    for (const InterfaceAddress& a : interfaces) {
        if (out.size() == kMaxSearchNetworks)
            break;
        if (!a.up || a.loopback || a.ip == 0 || isLoopbackIp(a.ip))
            continue;
        const uint32_t broadcast = broadcastOf(a.ip, a.prefixLength);
        if (broadcast != 0 && std::find(out.begin(), out.end(), broadcast) == out.end())
            out.push_back(broadcast);
    }
    return out;
}

std::vector<Endpoint> searchTargets(std::span<const uint32_t> hosts, bool withLoopback, uint16_t firstPort,
                                    uint16_t portCount)
{
    std::vector<uint32_t> all;
    if (withLoopback)
        all.push_back(ipOf(127, 0, 0, 1));
    all.insert(all.end(), hosts.begin(), hosts.end());
    std::vector<Endpoint> targets;
    targets.reserve(all.size() * portCount);
    for (const uint32_t host : all)
        for (uint16_t i = 0; i < portCount; ++i)
            targets.push_back(Endpoint{host, static_cast<uint16_t>(firstPort + i)});
    return targets;
}

bool onlyLoopback(std::span<const Endpoint> targets)
{
    return !targets.empty() &&
           std::all_of(targets.begin(), targets.end(), [](const Endpoint& e) { return isLoopbackIp(e.ip); });
}

bool CSessionSightings::firstSighting(const Guid& instance)
{
    if (m_seen.size() >= m_limit || std::find(m_seen.begin(), m_seen.end(), instance) != m_seen.end())
        return false;
    m_seen.push_back(instance);
    return true;
}

} // namespace Tk3D::Net
