// An IPv4 endpoint of the peer layer and the ports on which sessions are hosted. Portable.
#pragma once

#include <cstdint>
#include <string>

namespace Tk3D::Net {

// Sessions are hosted on the first free port of kSessionPortFirst .. + kSessionPortCount - 1,
// the same number for the connection (TCP) and the session search (UDP).
inline constexpr uint16_t kSessionPortFirst = 2302;
inline constexpr uint16_t kSessionPortCount = 16;

// An IPv4 endpoint. The address is in network byte order (its four bytes in memory are a.b.c.d),
// the port in host byte order.
struct Endpoint {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

// The address a.b.c.d in network byte order, and the bytes of one in host order (a in the top byte).
uint32_t ipOf(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
uint32_t hostOrderOf(uint32_t ip);
uint32_t ipOfHostOrder(uint32_t value);
// "a.b.c.d"
std::string ipDottedText(uint32_t ip);

} // namespace Tk3D::Net
