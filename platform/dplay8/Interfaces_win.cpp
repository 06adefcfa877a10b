/*
 * Asks Windows for its adapter list, which comes as linked structures inside one buffer, and
 * copies it into one flat entry per address, so nothing returned points into that buffer.
 */
#include "platform/dplay8/Interfaces_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After the Winsock headers.
#include <iphlpapi.h>

#include <cstdint>

namespace Tk3D::Net {

std::vector<InterfaceAddress> interfaceAddresses()
{
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER |
                             GAA_FLAG_SKIP_FRIENDLY_NAME;
    std::vector<uint8_t> buffer(16 * 1024);
    ULONG size = static_cast<ULONG>(buffer.size());
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list may grow between the two calls: a few tries.
    for (int attempt = 0; attempt < 4; ++attempt) {
        result = GetAdaptersAddresses(AF_INET, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                      &size);
        if (result != ERROR_BUFFER_OVERFLOW)
            break;
        // The refused call has written the size it needs into `size`. The pointer is taken from
        // the buffer anew in each try, since growing may move it; after a fourth refusal the
        // result is still an error and the list stays empty.
        buffer.assign(size, 0);
    }
    std::vector<InterfaceAddress> out;
    if (result != NO_ERROR)
        return out;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        for (const IP_ADAPTER_UNICAST_ADDRESS* u = adapter->FirstUnicastAddress; u; u = u->Next) {
            const SOCKET_ADDRESS& a = u->Address;
            if (!a.lpSockaddr || a.iSockaddrLength < static_cast<INT>(sizeof(sockaddr_in)) ||
                a.lpSockaddr->sa_family != AF_INET)
                continue;
            InterfaceAddress entry;
            // Kept in network byte order.
            entry.ip = reinterpret_cast<const sockaddr_in*>(a.lpSockaddr)->sin_addr.s_addr;
            entry.prefixLength = u->OnLinkPrefixLength;
            // Addresses of adapters that are down are listed too, only marked, so a caller has to
            // look at `up` itself.
            entry.up = adapter->OperStatus == IfOperStatusUp;
            entry.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            out.push_back(entry);
        }
    }
    return out;
}

} // namespace Tk3D::Net
